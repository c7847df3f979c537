// The commands' icons as the installer sees them: every command a menu, a tool bar, a task button
// or a page button shows has a picture, drawn sharp at the screen's own scale and at twice it, by
// the program's own copies when the desktop has no icon theme.

#include "user_path_fixture.h"

#include "app/action_icons.h"
#include "support/screenshots.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

namespace w5::test {
namespace {

// Pixels the icon covers (alpha above half): an icon that draws nothing has none.
int CoveredPixels(const QImage& Image) {
    const QImage argb = Image.convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) covered += qAlpha(argb.pixel(x, y)) > 128 ? 1 : 0;
    return covered;
}

QImage Drawn(const QIcon& Icon, int Size, qreal Scale) {
    return Icon.pixmap(QSize(Size, Size), Scale).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Where `Part` appears pixel for pixel in `Whole`.
bool Contains(const QImage& Whole, const QImage& Part) {
    const QImage w = Whole.convertToFormat(QImage::Format_ARGB32);
    const QImage p = Part.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y + p.height() <= w.height(); ++y)
        for (int x = 0; x + p.width() <= w.width(); ++x) {
            bool same = true;
            for (int py = 0; py < p.height() && same; ++py) {
                const auto* a = reinterpret_cast<const QRgb*>(w.constScanLine(y + py)) + x;
                const auto* b = reinterpret_cast<const QRgb*>(p.constScanLine(py));
                for (int px = 0; px < p.width() && same; ++px)
                    // The icon's transparent pixels show the button under them.
                    if (qAlpha(b[px]) == 255 && a[px] != b[px]) same = false;
            }
            if (same) return true;
        }
    return false;
}

// One place a command shows, and what it shows there.
struct TShown {
    QString Where;
    QString Action; // the action's name, when the place shows an action
    QIcon Icon;
};

class ActionIcons : public UserPathFixture {
protected:
    // A desktop without any icon theme: every icon the program shows must then be its own copy.
    void SetUp() override {
        ASSERT_TRUE(NoThemes.isValid());
        FSearchPaths = QIcon::themeSearchPaths();
        FFallbackPaths = QIcon::fallbackSearchPaths();
        FTheme = QIcon::themeName();
        FFallbackTheme = QIcon::fallbackThemeName();
        QIcon::setThemeSearchPaths({NoThemes.path()});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("w5-no-such-theme"));
        QIcon::setFallbackThemeName(QStringLiteral("w5-no-such-theme"));
        UserPathFixture::SetUp();
    }
    void TearDown() override {
        UserPathFixture::TearDown();
        QIcon::setThemeSearchPaths(FSearchPaths);
        QIcon::setFallbackSearchPaths(FFallbackPaths);
        QIcon::setThemeName(FTheme);
        QIcon::setFallbackThemeName(FFallbackTheme);
    }

    // Every command of a menu (submenus too, but not the list of serial ports, which are places
    // rather than commands) whose menu the menu bar shows.
    void CollectMenu(QMenu* Menu, const QString& Path, QList<TShown>& Out) {
        for (QAction* a : Menu->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            const QString where = Path + QStringLiteral(" > ") + a->objectName();
            Out.append({where, a->objectName(), a->icon()});
            if (a->menu() && a->menu()->objectName() != QLatin1String("MnuPorts")) CollectMenu(a->menu(), where, Out);
        }
    }

    QList<TShown> Shown() {
        QList<TShown> out;
        for (QAction* title : Main->menuBar()->actions())
            if (title->isVisible() && title->menu()) CollectMenu(title->menu(), title->menu()->objectName(), out);
        for (QAction* a : Main->MainToolBar()->actions())
            if (!a->isSeparator() && a->isVisible()) out.append({QStringLiteral("TbrMain"), a->objectName(), a->icon()});
        for (QPushButton* b : Main->findChild<QWidget*>(QStringLiteral("GdPActions"))->findChildren<QPushButton*>())
            out.append({b->objectName(), QString(), b->icon()});
        for (const auto& w : Windows) {
            // The page buttons, the buttons of the page-actions groups and the settings buttons.
            for (QToolButton* b : w->findChildren<QToolButton*>())
                if (b->objectName().startsWith(QLatin1String("Btn")) && b->defaultAction() &&
                    (w->GdPActions()->isAncestorOf(b) || w->PageActions()->isAncestorOf(b)))
                    out.append({w->objectName() + QStringLiteral(" > ") + b->objectName(), b->defaultAction()->objectName(),
                                b->icon()});
            if (auto* bar = w->findChild<QToolBar*>(QStringLiteral("TbrSettingsActions")))
                for (QAction* a : bar->actions())
                    out.append({w->objectName() + QStringLiteral(" > TbrSettingsActions"), a->objectName(), a->icon()});
        }
        return out;
    }

    QTemporaryDir NoThemes;

private:
    QStringList FSearchPaths, FFallbackPaths;
    QString FTheme, FFallbackTheme;
};

TEST_F(ActionIcons, EveryIconTheTableNamesShipsWithTheProgram) {
    const QStringList names = ActionIconNames();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        const QString path = BundledIconPath(name);
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        const QIcon copy(path);
        for (const qreal scale : {1.0, 2.0}) {
            const QImage image = Drawn(copy, 16, scale);
            ASSERT_EQ(image.size(), QSize(16, 16) * scale) << name.toStdString() << " at " << scale;
            EXPECT_GT(CoveredPixels(image), int(12 * scale * scale)) << name.toStdString() << " at " << scale;
        }
        // Without a theme the program's own copy draws the icon.
        EXPECT_EQ(Drawn(ThemeIcon(name), 16, 1.0), Drawn(copy, 16, 1.0)) << name.toStdString();
    }
}

TEST_F(ActionIcons, EveryCommandOnTheScreenHasAnIconDrawnSharpAtOneAndTwiceTheScale) {
    ConnectToEcu();
    const QList<TShown> shown = Shown();
    // The launcher's ten task buttons, the tool bar, the menus and the windows' buttons.
    ASSERT_GT(shown.size(), 60);
    QStringList seen;
    for (const TShown& s : shown) {
        const std::string where = s.Where.toStdString();
        ASSERT_FALSE(s.Icon.isNull()) << where;
        for (const qreal scale : {1.0, 2.0}) {
            const QImage image = Drawn(s.Icon, 16, scale);
            // Drawn for the screen's own pixels, not a smaller picture stretched.
            EXPECT_EQ(image.size(), QSize(16, 16) * scale) << where << " at " << scale;
            EXPECT_GT(CoveredPixels(image), int(12 * scale * scale)) << where << " at " << scale;
        }
        // The program's own copy of the table's icon, since the desktop has no theme.
        if (const QString name = ActionIconName(s.Action); !name.isEmpty()) {
            EXPECT_EQ(Drawn(s.Icon, 16, 2.0), Drawn(QIcon(BundledIconPath(name)), 16, 2.0)) << where;
        }
        seen << s.Where;
    }
    // The places the test must have reached.
    for (const char* place : {"AdvGwBConfiguration", "AdvGwBOBD", "TbrMain", "MnuFile > ActFileExit",
                              "MnuHelp > ActMainHelpAbout", "MnuHelp > ActMenuInstallDocumentation > ActInstallManual",
                              "WndConfiguration > BtnCalibrationModel", "WndDiagnostics > BtnDiagnosticClearErrors",
                              "WndRecorder > BtnRecordStart", "WndOBD > TbrSettingsActions"})
        EXPECT_TRUE(seen.contains(QString::fromLatin1(place))) << place << " was not looked at";
}

TEST_F(ActionIcons, TheLauncherAndAWindowShowTheIconsBesideTheirCaptions) {
    ConnectToEcu();
    Main->resize(1016, 640);
    const QImage main = Main->grab().toImage();
    // The task buttons' pictures at their size, the tool bar's at the icons' own.
    auto* configuration = Find<QPushButton>(Main.get(), "AdvGwBConfiguration");
    EXPECT_TRUE(Contains(configuration->grab().toImage(), Drawn(configuration->icon(), 32, 1.0)));
    auto* load = Find<QPushButton>(Main.get(), "AdvGwBLoadConfig");
    EXPECT_TRUE(Contains(load->grab().toImage(), Drawn(Ctl->Action(QStringLiteral("ActFileLoadConfig"))->icon(), 32, 1.0)));
    auto* connect = qobject_cast<QToolButton*>(
        Main->MainToolBar()->widgetForAction(Ctl->Action(QStringLiteral("ActDeviceConnect"))));
    ASSERT_NE(connect, nullptr);
    EXPECT_TRUE(Contains(connect->grab().toImage(), Drawn(connect->icon(), 16, 1.0)));
    EXPECT_FALSE(connect->text().isEmpty());
    EXPECT_TRUE(main.save(ScreenshotPath(QStringLiteral("icons_main_window.png"))));

    QImage window, window2x;
    InWindow("AdvGwBDiagnostics", "BtnDiagnosticCodes", [&](TBaseWindow* w) {
        auto* page = Find<QToolButton>(w->GdPActions(), "BtnDiagnosticInjectorsTest");
        EXPECT_EQ(page->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_TRUE(Contains(page->grab().toImage(), Drawn(page->icon(), 32, 1.0)));
        window = w->grab().toImage();
        // The same window drawn for a screen of twice the pixel density.
        QPixmap twice(w->size() * 2);
        twice.setDevicePixelRatio(2);
        twice.fill(Qt::transparent);
        w->render(&twice);
        window2x = twice.toImage();
        EXPECT_TRUE(Contains(Find<QToolButton>(w->GdPActions(), "BtnDiagnosticWorkshop")->grab().toImage(),
                             Drawn(Ctl->Action(QStringLiteral("ActDiagnosticWorkshop"))->icon(), 32, 1.0)));
    });
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window.save(ScreenshotPath(QStringLiteral("icons_diagnostics_window.png"))));
    EXPECT_TRUE(window2x.save(ScreenshotPath(QStringLiteral("icons_diagnostics_window_2x.png"))));
}

} // namespace
} // namespace w5::test
