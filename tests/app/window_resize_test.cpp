// Windows shown larger than designed, the way the installer makes them larger: a task window
// dragged bigger, the launcher maximised before a window or a settings dialog opens over it, a
// task window maximised while it shows. Each check looks at what the screen shows: sizes of the
// panels and pages, and the fonts of the texts in them.

#include "user_path_fixture.h"

#include "app/dialogs/dlg_diagnostic_settings.h"
#include "app/pages/page_recorder.h"
#include "ui/framework/base_page.h"
#include "ui/pages/recorder/recorder_view.h"
#include "support/screenshots.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace w5::test {
namespace {

int TextHeight(const QWidget* W) { return QFontInfo(W->font()).pixelSize(); }

// The largest text anywhere in the window.
int LargestText(QWidget* Window) {
    int largest = TextHeight(Window);
    for (const QWidget* w : Window->findChildren<QWidget*>()) largest = std::max(largest, TextHeight(w));
    return largest;
}

bool Near(QSize Actual, QSize Expected, int Tolerance) {
    return std::abs(Actual.width() - Expected.width()) <= Tolerance &&
           std::abs(Actual.height() - Expected.height()) <= Tolerance;
}

QSize Scaled(QSize Size, double Factor) {
    return {int(std::lround(Size.width() * Factor)), int(std::lround(Size.height() * Factor))};
}

std::string Text(QSize Size) { return std::to_string(Size.width()) + " x " + std::to_string(Size.height()); }

class WindowResize : public UserPathFixture {
protected:
    // The launcher maximised as its title bar's button does it; true once the window has its
    // maximised size.
    bool MaximiseLauncher() {
        const QSize before = Main->size();
        Main->setWindowState(Main->windowState() | Qt::WindowMaximized);
        return EventsUntil([&] { return Main->isMaximized() && Main->size() != before; });
    }

    // Runs `InDialog` in the action-settings dialog that the Diagnostics menu's item opens, then
    // closes it with its Close button.
    void WithErrorSettingsDialog(const std::function<void(TDlgDiagnosticSettings*)>& InDialog) {
        bool shown = false;
        QTimer::singleShot(0, Main.get(), [&] {
            // The dialog may still be on its way to the screen when this runs.
            auto dialog = [] { return qobject_cast<TDlgDiagnosticSettings*>(QApplication::activeModalWidget()); };
            if (!EventsUntil([&] { return dialog() != nullptr; }, 5000)) return ADD_FAILURE() << "no dialog";
            TDlgDiagnosticSettings* d = dialog();
            shown = true;
            InDialog(d);
            ClickOn(d->findChild<QPushButton*>(QStringLiteral("BtnClose")));
            if (d->isVisible()) d->QDialog::done(QDialog::Rejected);
        });
        Ctl->Action(QStringLiteral("ActDiagnosticErrorSettings"))->trigger();
        EXPECT_TRUE(shown);
        // The user's next click goes to the launcher again, which the offscreen platform does not
        // activate by itself once the dialog has gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::setActiveWindow(Main.get());
    }
};

// What the installer sees of the configuration window's basic page.
struct TLook {
    QSize Window, Column, Page, PageButtons;
    int Caption = 0;      // a caption on the page (the page's small, dense lettering)
    int PageButton = 0;   // the page buttons on top
    int Largest = 0;      // the largest text in the window
};

// Dragged to half as large again, the window shows its designed look half as large again:
// the readings column, the page and the row of page buttons grow by half, their texts too and
// none beyond that. Dragged back, it is the designed window again.
TEST_F(WindowResize, ATaskWindowDraggedHalfAsLargeAgainShowsItsDesignHalfAsLargeAgain) {
    ConnectToEcu();
    InWindow("AdvGwBConfiguration", "BtnConfigBasic", [&](TBaseWindow* Window) {
        TBasePage* page = Logic.ActivePage();
        ASSERT_NE(page, nullptr);
        QLabel* caption = nullptr;
        for (auto* l : page->PnlPage()->findChildren<QLabel*>())
            if (!caption && l->isVisible() && !l->text().isEmpty()) caption = l;
        ASSERT_NE(caption, nullptr);
        auto* pageButton = Find<QToolButton>(Window->GdPActions(), "BtnConfigBasic");
        ASSERT_NE(pageButton, nullptr);
        auto look = [&] {
            // What the screen shows once the layouts have taken the new sizes.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return TLook{Window->size(),           Window->MainPanelReadings()->size(), page->PnlPage()->size(),
                         Window->GdPActions()->size(), TextHeight(caption),             TextHeight(pageButton),
                         LargestText(Window)};
        };
        const TLook designed = look();
        ASSERT_EQ(designed.Column.width(), 220);

        Window->resize(Scaled(designed.Window, 1.5));
        EXPECT_TRUE(EventsUntil([&] { return Window->MainPanelReadings()->width() == 330; }, 3000))
            << "the readings column keeps its share: " << Window->MainPanelReadings()->width();
        const TLook large = look();
        EXPECT_TRUE(Near(large.Page, Scaled(designed.Page, 1.5), 2)) << Text(large.Page);
        EXPECT_TRUE(Near(large.PageButtons, Scaled(designed.PageButtons, 1.5), 2)) << Text(large.PageButtons);
        EXPECT_NEAR(large.Caption, designed.Caption * 1.5, 1) << "designed " << designed.Caption;
        EXPECT_NEAR(large.PageButton, designed.PageButton * 1.5, 1) << "designed " << designed.PageButton;
        EXPECT_LE(large.Largest, std::lround(designed.Largest * 1.5) + 1) << "designed " << designed.Largest;
        EXPECT_TRUE(Window->grab().save(ScreenshotPath(QStringLiteral("configuration_window_larger.png"))));

        Window->resize(designed.Window);
        EXPECT_TRUE(EventsUntil([&] { return Window->MainPanelReadings()->width() == 220; }, 3000));
        const TLook back = look();
        EXPECT_EQ(Text(back.Window), Text(designed.Window)) << "the window shrinks back";
        EXPECT_EQ(Text(back.Page), Text(designed.Page));
        EXPECT_EQ(Text(back.PageButtons), Text(designed.PageButtons));
        EXPECT_EQ(back.Caption, designed.Caption);
        EXPECT_EQ(back.PageButton, designed.PageButton);
        EXPECT_EQ(back.Largest, designed.Largest);
    });
}

// The recorder letters each value for its panel's height. Maximised, the panels are taller:
// once the window has its maximised size the page lays its values out again, so that the values
// show in the size the page gives them for the taller panels (laying the page out once more then
// changes nothing), which is not the size they had in the designed window.
struct TMaximiseCase {
    const char* Name;
    bool LauncherFirst; // the launcher maximised before the window opens, else the window itself
    friend void PrintTo(const TMaximiseCase& c, std::ostream* os) { *os << c.Name; }
};
class MaximisedTaskWindow : public WindowResize, public ::testing::WithParamInterface<TMaximiseCase> {};

TEST_P(MaximisedTaskWindow, LaysItsPageOutAgainForTheMaximisedSize) {
    ConnectToEcu();
    TBaseWindow* window = Windows[5].get();
    const TCtlRecorderView* view = rPageRecorder->View();
    auto valueSizes = [&] {
        QList<int> sizes;
        for (int slot = 0; slot < 8; ++slot) sizes << TextHeight(view->Slot(slot).AValue);
        return sizes;
    };
    QList<int> designed;
    WhilePageShows("ActRecorder", window, rPageRecorder, [&] {
        ASSERT_TRUE(EventsUntil([&] { return !window->UpdateControlsAfterResize(); }));
        designed = valueSizes();
    });
    if (GetParam().LauncherFirst) {
        ASSERT_TRUE(MaximiseLauncher());
    }
    WhilePageShows("ActRecorder", window, rPageRecorder, [&] {
        const int designedHeight = window->height();
        if (!GetParam().LauncherFirst) window->setWindowState(window->windowState() | Qt::WindowMaximized);
        const QSize screen = window->screen()->availableGeometry().size();
        ASSERT_TRUE(EventsUntil([&] {
            return window->isMaximized() && std::abs(window->width() - screen.width()) < 10 &&
                   std::abs(window->height() - screen.height()) < 10;
        })) << Text(window->size()) << " on " << Text(screen);
        ASSERT_GT(window->height(), designedHeight + 100);
        // The page lays out once the resize is over.
        EventsUntil([&] { return !window->UpdateControlsAfterResize(); }, 3000);
        const QList<int> shown = valueSizes();
        EXPECT_NE(shown, designed) << "the values keep the designed window's size: " << designed.front() << " px";
        rPageRecorder->UpdateControlSize(nullptr);
        EXPECT_EQ(shown, valueSizes()) << "the page had not laid out for the maximised size";
    });
}

INSTANTIATE_TEST_SUITE_P(Ways, MaximisedTaskWindow,
                         ::testing::Values(TMaximiseCase{"LauncherMaximisedFirst", true},
                                           TMaximiseCase{"WindowMaximisedWhileShown", false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A settings dialog opens maximised over the maximised launcher, and its texts grow with it by
// the smaller of its two growths, as they would in the designed dialog shown that large.
TEST_F(WindowResize, ASettingsDialogOverTheMaximisedLauncherOpensMaximisedWithItsTextsScaled) {
    ConnectToEcu();
    QSize designed;
    int designedText = 0;
    WithErrorSettingsDialog([&](TDlgDiagnosticSettings* Dialog) {
        EXPECT_FALSE(Dialog->isMaximized());
        designed = Dialog->size();
        designedText = TextHeight(Find<QLabel>(Dialog, "LblError17"));
    });
    ASSERT_TRUE(MaximiseLauncher());
    WithErrorSettingsDialog([&](TDlgDiagnosticSettings* Dialog) {
        EXPECT_TRUE(Dialog->isMaximized());
        ASSERT_TRUE(EventsUntil([&] { return Dialog->height() > designed.height() + 100; })) << Text(Dialog->size());
        const double factor = std::min(double(Dialog->width()) / designed.width(),
                                       double(Dialog->height()) / designed.height());
        ASSERT_GT(factor, 1.2) << Text(Dialog->size()) << " designed " << Text(designed);
        auto* label = Find<QLabel>(Dialog, "LblError17");
        EXPECT_TRUE(EventsUntil([&] { return std::abs(TextHeight(label) - designedText * factor) <= 1; }, 3000))
            << TextHeight(label) << " px, designed " << designedText << " px, factor " << factor;
    });
}

} // namespace
} // namespace w5::test
