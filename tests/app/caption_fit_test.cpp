// Captions that fit in every language and on every screen: the main window and the task windows
// at their designed size and maximised on a 1366 x 768 and a 1600 x 1000 screen, switched to each
// language the program offers, with every caption of the launcher's task buttons, the language
// button and the readings column measured against the room its widget leaves for text. The
// language list's flags are checked here too: each menu entry has one and the button shows the
// current language's.

#include "main_window_fixture.h"
#include "support/back_to_english.h"

#include "app/dialogs/dlg_banks_config.h"
#include "app/dialogs/dlg_diagnostic_settings.h"
#include "app/dialogs/dlg_help_about.h"
#include "app/dialogs/dlg_panel_config.h"
#include "app/custom.h"
#include "sim/adapter_device.h"
#include "sim/obd_device.h"
#include "devices/obd/module.h"
#include "ui/dialogs/dlg_connection.h"
#include "ui/pages/readings_panel.h"
#include "ui/widgets/indicators.h"
#include "support/screenshots.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTableWidget>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QToolButton>

namespace w5::test {
namespace {

struct TLanguage {
    const char* Action;
    const char* Code;
};

const TLanguage Languages[] = {{"ActLanguageEnglish", "en"}, {"ActLanguagePolish", "pl"},
                               {"ActLanguageGerman", "de"},  {"ActLanguageCzech", "cz"},
                               {"ActLanguageItalian", "it"}, {"ActLanguageLithuanian", "lt"},
                               {"ActLanguageRussian", "ru"}};

void PrintTo(const TLanguage& l, std::ostream* os) { *os << l.Code; }

// The room a window has: as it opens (its designed size), and maximised on the two screens
// installers work at (a workshop laptop's 1366 x 768, a desktop's 1600 x 1000), less the
// window's title bar and the desktop's task bar.
struct TScreen {
    const char* Name;
    int Width = 0, Height = 0;
    QSize Room() const { return {Width, Height - 64}; }
    bool Designed() const { return Width == 0; }
};

const TScreen Screens[] = {{"designed"}, {"1366x768", 1366, 768}, {"1600x1000", 1600, 1000}};

void PrintTo(const TScreen& s, std::ostream* os) { *os << s.Name; }

using TLanguageOnScreen = std::tuple<TLanguage, TScreen>;

QImage IconImage(const QIcon& Icon, int Size) { return Icon.pixmap(Size, Size).toImage().convertToFormat(QImage::Format_ARGB32); }

// One caption line that does not fit, or a caption whose lines do not fit the widget's height.
struct TMisfit {
    QString Widget, Text;
    int Needed = 0, Room = 0;
};

QString Describe(const QList<TMisfit>& misfits) {
    QStringList out;
    for (const TMisfit& m : misfits)
        out << QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(m.Widget, m.Text).arg(m.Needed).arg(m.Room);
    return out.join(QLatin1Char('\n'));
}

// The room a push button's label gets: the style's contents rectangle (style sheets' borders and
// padding included), less the icon.
QSize PushButtonRoom(QPushButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (b->isFlat()) opt.features |= QStyleOptionButton::Flat;
    if (b->autoDefault() || b->isDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
    QSize room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).size();
    if (!b->icon().isNull()) room.rwidth() -= b->iconSize().width() + 4;
    return room;
}

// Checks one widget's caption line by line; labels without word wrap keep each line on one line,
// word-wrapped labels must show all their lines within their height.
void CheckCaption(QWidget* w, QList<TMisfit>& misfits) {
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    const QFontMetrics fm = w->fontMetrics();
    QString text;
    QSize room;
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        text = b->text();
        room = PushButtonRoom(b);
    } else if (auto* t = qobject_cast<QToolButton*>(w)) {
        if (t->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
        text = t->text();
        // What the button needs besides its text (icon, margins, menu arrow) comes off its width.
        const int decoration = t->sizeHint().width() - fm.size(Qt::TextShowMnemonic, text).width();
        room = QSize(t->width() - decoration, t->height());
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(c);
        opt.text = c->text();
        text = c->text();
        room = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c).size();
    } else if (auto* h = qobject_cast<QHeaderView*>(w)) {
        // A table's headings, each within its column (the sort arrow and the margins aside).
        if (!h->model()) return;
        const int margins = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i) || h->sectionSize(i) <= 0) continue;
            const QString heading = h->model()->headerData(i, h->orientation(), Qt::DisplayRole).toString();
            const int needed = h->fontMetrics().horizontalAdvance(heading) + margins;
            if (h->orientation() == Qt::Horizontal && needed > h->sectionSize(i))
                misfits.append({name, heading, needed, h->sectionSize(i)});
        }
        return;
    } else if (auto* t = qobject_cast<QTableWidget*>(w)) {
        // Each cell's text within its column; a text the column cuts must be whole in the cell's
        // hint, so that the installer can still read it.
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c) {
                const QTableWidgetItem* item = t->item(r, c);
                if (!item || item->text().isEmpty() || t->isColumnHidden(c) || t->isRowHidden(r)) continue;
                const int margins = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
                const int needed = QFontMetrics(item->font()).horizontalAdvance(item->text()) + margins;
                if (needed > t->columnWidth(c) && item->toolTip() != item->text())
                    misfits.append({QStringLiteral("%1[%2,%3]").arg(name).arg(r).arg(c), item->text(), needed, t->columnWidth(c)});
            }
        return;
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        // A group's title is drawn on its frame from the style's label position on.
        if (g->title().isEmpty()) return;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        if (g->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        const int needed = fm.size(Qt::TextShowMnemonic, g->title()).width();
        const int room = g->width() - label.x();
        if (needed > room) misfits.append({name, g->title(), needed, room});
        return;
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Any item may be the one chosen: each must fit the closed list's text field.
        if (c->isEditable()) return;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        // The label is drawn a pixel in from each side of the edit field.
        const int field =
            c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width() - 2;
        for (int i = 0; i < c->count(); ++i) {
            const int needed = fm.horizontalAdvance(c->itemText(i));
            if (needed > field) misfits.append({name, c->itemText(i), needed, field});
        }
        return;
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (!l->pixmap().isNull() || Qt::mightBeRichText(l->text())) return;
        text = l->text();
        // Cut with an ellipsis where the whole text is the hint: the installer can still read it.
        if (text.endsWith(QChar(0x2026)) && l->toolTip().startsWith(text.chopped(1))) return;
        room = l->contentsRect().size() - QSize(2 * l->margin() + std::max(0, l->indent()), 2 * l->margin());
        if (l->wordWrap()) {
            const int needed = l->heightForWidth(l->width());
            if (needed > l->height()) misfits.append({name + QStringLiteral(" (height)"), text, needed, l->height()});
            for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                if (fm.horizontalAdvance(word) > room.width())
                    misfits.append({name, word, fm.horizontalAdvance(word), room.width()});
            return;
        }
    } else {
        return;
    }
    if (text.isEmpty()) return;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const int needed = fm.size(Qt::TextShowMnemonic, line).width();
        if (needed > room.width()) misfits.append({name, line, needed, room.width()});
    }
    const int height = int(lines.size()) * fm.lineSpacing() - fm.leading();
    if (height > room.height()) misfits.append({name + QStringLiteral(" (height)"), text, height, room.height()});
}

void CheckCaptionsUnder(QWidget* root, QWidget* top, QList<TMisfit>& misfits) {
    QList<QWidget*> widgets{root};
    widgets += root->findChildren<QWidget*>();
    for (QWidget* w : widgets)
        if (w->isVisibleTo(top) && w->width() > 0) CheckCaption(w, misfits);
}

class CaptionFit : public MainWindowFixture, public ::testing::WithParamInterface<TLanguageOnScreen> {
protected:
    static const TLanguage& Lang() { return std::get<0>(GetParam()); }
    static const TScreen& Screen() { return std::get<1>(GetParam()); }
    // A picture's name: the designed size keeps the plain name.
    static QString PictureName(const QString& What) {
        return Screen().Designed() ? QStringLiteral("%1_%2.png").arg(What, QString::fromLatin1(Lang().Code))
                                   : QStringLiteral("%1_%2_%3.png").arg(What, QString::fromLatin1(Lang().Code),
                                                                        QString::fromLatin1(Screen().Name));
    }
    // A task window as the installer has it on the screen: maximised, once the resize is over
    // (its readings column and fonts follow in a deferred step).
    void FitToScreen(TBaseWindow* Window) {
        if (Screen().Designed()) return;
        Window->resize(Screen().Room());
        QCoreApplication::processEvents();
        Window->ActInvLaterFixControlsSize();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    // The program started in the language (the settings' language is in force before the windows
    // are built, so every text is made in it), then chosen again from the menu as the user would.
    void SetUp() override {
        LogicApp();
        Com.SetLanguage(QString::fromLatin1(Lang().Code));
        Config.SetLanguage(QString::fromLatin1(Lang().Code));
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        if (Common) Common->SetLanguage(QStringLiteral("en"));
    }
    // The main window at its designed size, laid out as the user sees it.
    void ShowAtDefaultSize() {
        Main->resize(Screen().Designed() ? QSize(1016, 640) : Screen().Room());
        Main->show();
        Ctl->Action(QString::fromLatin1(Lang().Action))->trigger();
        ASSERT_EQ(Config.Language(), QString::fromLatin1(Lang().Code));
        // The column takes its width once the resize is over (a deferred call), then lays out.
        QCoreApplication::processEvents();
        Main->ActInvLaterFixControlsSize();
        Main->UpdateCyclicValues();
        QCoreApplication::processEvents();
    }
};

TEST_P(CaptionFit, EveryCaptionOfTheLauncherAndTheReadingsColumnFitsItsWidget) {
    // Started in the language (from the settings), before any choice from the menu, the language
    // button shows its flag.
    auto* button = Main->findChild<QToolButton*>(QStringLiteral("AdvGwBLanguage"));
    ASSERT_TRUE(button);
    EXPECT_EQ(IconImage(button->icon(), 16), IconImage(Ctl->Action(QString::fromLatin1(Lang().Action))->icon(), 16))
        << Lang().Code;
    ShowAtDefaultSize();
    QWidget* tasks = Main->findChild<QWidget*>(QStringLiteral("GdPActions"));
    QWidget* language = Main->findChild<QToolButton*>(QStringLiteral("AdvGwBLanguage"));
    QWidget* statusBar = Main->findChild<QWidget*>(QStringLiteral("PnlMainBottom"));
    ASSERT_TRUE(tasks && language && statusBar);
    QList<TMisfit> misfits;
    CheckCaptionsUnder(tasks, Main.get(), misfits);
    CheckCaptionsUnder(language, Main.get(), misfits);
    CheckCaptionsUnder(statusBar, Main.get(), misfits);
    CheckCaptionsUnder(Main->MainPanelReadings(), Main.get(), misfits);
    EXPECT_TRUE(misfits.isEmpty()) << "in " << Lang().Code << " at " << Screen().Name << ":\n" << Describe(misfits).toStdString();

    // A picture of the window in the language, kept for looking at (never compared).
    EXPECT_TRUE(Main->grab().save(ScreenshotPath(PictureName(QStringLiteral("main_window")))));

    // The check itself sees what it should: the feature buttons and the readings are there.
    ASSERT_FALSE(Main->ReadingsPanel()->FeatureButtons().empty());
    int shownFeatures = 0;
    for (const auto& f : Main->ReadingsPanel()->FeatureButtons()) shownFeatures += f->Button->isVisibleTo(Main.get());
    EXPECT_GT(shownFeatures, 0);
}

// Connected to the simulated ECU over a pseudo-terminal: the status texts, the ECU's version and
// the live readings are the longest the launcher shows.
// The connection takes a few seconds: the languages whose texts run longest, and English.
class CaptionFitConnected : public CaptionFit {};

TEST_P(CaptionFitConnected, ConnectedCaptionsFitToo) {
    const int port = AddPort(true);
    StartProgram(port);
    ASSERT_TRUE(ConnectedAndShown());
    ShowAtDefaultSize();
    TVariable* volts = Logic.ModuleW5()->UIState().Var(QStringLiteral("RealSupplyVoltage"));
    ASSERT_TRUE(EventsUntil([&] { return volts->LockedDoubleValue() > 5; }));
    ASSERT_TRUE(EventsUntil([&] {
        Main->UpdateCyclicValues();
        return Main->ReadingsPanel()->StatusKind() == TCtlReadingsPanel::skDeviceConnected;
    }));
    // The groups fill the column: one straight right edge, whatever rows the ECU's cylinder count hides.
    QWidget* readings = Main->findChild<QWidget*>(QStringLiteral("PnlReadings"));
    ASSERT_TRUE(readings);
    for (const TReadingsPanelGroupInfo& g : Main->ReadingsPanel()->Groups()) {
        if (!g.BackPanel->isVisibleTo(Main.get())) continue;
        EXPECT_EQ(g.BackPanel->width(), readings->width()) << g.BackPanel->objectName().toStdString();
    }
    QList<TMisfit> misfits;
    CheckCaptionsUnder(Main->findChild<QWidget*>(QStringLiteral("PnlMainBottom")), Main.get(), misfits);
    CheckCaptionsUnder(Main->MainPanelReadings(), Main.get(), misfits);
    EXPECT_TRUE(misfits.isEmpty()) << "in " << Lang().Code << " at " << Screen().Name << ":\n" << Describe(misfits).toStdString();
    EXPECT_TRUE(Main->grab().save(
        ScreenshotPath(PictureName(QStringLiteral("main_window_connected")))));
}

// Each task window as its task button opens it: the buttons of its button bar and of the page it
// shows first.
TEST_P(CaptionFit, EveryButtonOfEachTaskWindowFitsItsCaption) {
    ShowAtDefaultSize();
    const char* windows[] = {"TWndAutoCalibration", "TWndConfiguration", "TWndDisplay", "TWndDiagnostics",
                             "TWndFirmwareUpgrade", "TWndRecorder",      "TWndInOut",   "TWndOBD"};
    QList<TMisfit> misfits;
    int checked = 0;
    for (const char* name : windows) {
        Main->WhileShown = [&](TBaseWindow* w) {
            FitToScreen(w);
            QCoreApplication::processEvents();
            for (QWidget* b : w->findChildren<QWidget*>()) {
                if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QToolButton*>(b)) continue;
                if (!b->isVisibleTo(w) || b->width() <= 0) continue;
                QList<TMisfit> found;
                CheckCaption(b, found);
                for (TMisfit& m : found) m.Widget = QString::fromLatin1(name) + QLatin1Char('/') + m.Widget;
                misfits += found;
                ++checked;
            }
        };
        Main->ShowTaskWindow(QString::fromLatin1(name));
    }
    Main->WhileShown = nullptr;
    EXPECT_GT(checked, 0);
    EXPECT_TRUE(misfits.isEmpty()) << "in " << Lang().Code << " at " << Screen().Name << ":\n" << Describe(misfits).toStdString();
}

// Every page of every task window as its window shows it: captions, lists (every item), units,
// check boxes and buttons.
class CaptionFitPages : public CaptionFit {
protected:
    CaptionFitPages() { WithEngineConfiguration = true; }

    QList<TMisfit> PageMisfits() {
        QList<TMisfit> misfits;
        int lists = 0;
        QStringList measured;
        for (const auto& window : Windows) {
            Main->WhileShown = [&](TBaseWindow* w) {
                FitToScreen(w);
                for (const TBasePageInfo& info : Logic.BasePages()) {
                    if (info.ViewIndex != w->ViewIndex() || !info.Page) continue;
                    const QString page = info.PageName;
                    Main->ChangePage(page, Ctl->Action(QStringLiteral("Act") + page.mid(4)), true);
                    Logic.Bindings().ProcessBindingEvents(QString());
                    QCoreApplication::processEvents();
                    // A page shown for the first time in a resized window takes the window's
                    // scale in a deferred step, then lays out again.
                    QCoreApplication::processEvents();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    TBasePage* shown = Logic.ActivePage();
                    if (!shown || shown->PageName() != page) continue; // a page this variant does not offer
                    measured << page;
                    QList<TMisfit> found;
                    for (QWidget* c : shown->PnlPage()->findChildren<QWidget*>()) {
                        if (!c->isVisibleTo(w) || c->width() <= 0) continue;
                        CheckCaption(c, found);
                        lists += qobject_cast<QComboBox*>(c) != nullptr;
                    }
                    for (TMisfit& m : found) m.Widget = page + QLatin1Char('/') + m.Widget;
                    misfits += found;
                    // At its designed size the page alone; maximised, the whole window as it looks.
                    QWidget* picture = Screen().Designed() ? shown->PnlPage() : static_cast<QWidget*>(w);
                    EXPECT_TRUE(picture->grab().save(ScreenshotPath(PictureName(page))));
                }
            };
            Main->ShowTaskWindow(QString::fromLatin1(window->metaObject()->className()).section(QStringLiteral("::"), -1));
        }
        Main->WhileShown = nullptr;
        // The check sees what it should: the configuration pages and their lists among the rest.
        for (const char* page : {"PageConfigBasic", "PageConfigSwitch", "PageConfigStrategies"})
            EXPECT_TRUE(measured.contains(QString::fromLatin1(page))) << page << " in " << measured.join(',').toStdString();
        EXPECT_GT(lists, 10) << "the lists were not measured";
        return misfits;
    }
};

TEST_P(CaptionFitPages, EveryTextOfEveryPageFits) {
    ShowAtDefaultSize();
    const QList<TMisfit> misfits = PageMisfits();
    EXPECT_TRUE(misfits.isEmpty()) << "in " << Lang().Code << " at " << Screen().Name << ":\n" << Describe(misfits).toStdString();
}

// Connected, the pages show the rows and values the ECU's variant has.
class CaptionFitPagesConnected : public CaptionFitPages {};

TEST_P(CaptionFitPagesConnected, EveryTextOfEveryConnectedPageFits) {
    StartProgram(AddPort(true));
    ASSERT_TRUE(ConnectedAndShown());
    ShowAtDefaultSize();
    Ctl->TimerThreadStop();
    // The strategies' auto-return group shows only while they are active.
    Logic.ModuleW5()->UIState().Var(QStringLiteral("OptionStrategiesActive"))->SetIntValue(1);
    const QList<TMisfit> misfits = PageMisfits();
    EXPECT_TRUE(misfits.isEmpty()) << "in " << Lang().Code << " at " << Screen().Name << ":\n" << Describe(misfits).toStdString();
}

// With an ECU that remembers errors and an adapter whose car reports a trouble code: the longest
// texts the column and the pages show, the error descriptions in the diagnostic codes' list, the
// OBD groups of the column and the OBD freeze frame's code with its explanation.
class CaptionFitWithCar : public CaptionFit {
protected:
    void StartWithCar() {
        auto line = std::make_unique<sim::TSimulator>();
        sim::TSimEcuOptions ecu = EcuOptions;
        ecu.ErrorHistory = true;
        Ecu = std::make_shared<sim::TSimEcu>(ecu);
        line->Devices().Register(Ecu);
        sim::AddSimAdapter(line->Devices(), {}, Ecu);
        sim::TSimObdOptions car;
        car.StoredCodes = {0x0171};
        line->Devices().Register(std::make_shared<sim::TSimObd>(car, Ecu));
        int port = 0;
        StartListedSimulator(*line, port);
        Simulators.push_back(std::move(line));
        Customs = std::make_unique<TCustom>();
        Customs->LoadOBDErrorCodes();
        StartProgram(port);
    }
    // The misfits of `Page` (shown by `Action` in its window) once `Ready` holds.
    QList<TMisfit> PageMisfits(const char* Action, const std::function<bool()>& Ready) {
        QList<TMisfit> found;
        Main->WhileShown = [&](TBaseWindow* w) {
            FitToScreen(w);
            EXPECT_TRUE(EventsUntil(Ready, 15000)) << Action;
            QCoreApplication::processEvents();
            TBasePage* page = Logic.ActivePage();
            if (!page) return;
            for (QWidget* c : page->PnlPage()->findChildren<QWidget*>())
                if (c->isVisibleTo(w) && c->width() > 0) CheckCaption(c, found);
            for (TMisfit& m : found) m.Widget = page->PageName() + QLatin1Char('/') + m.Widget;
            EXPECT_TRUE(page->PnlPage()->grab().save(ScreenshotPath(PictureName(page->PageName() + QStringLiteral("_with_car")))));
        };
        Ctl->Action(QString::fromLatin1(Action))->trigger();
        Main->WhileShown = nullptr;
        return found;
    }
};

TEST_P(CaptionFitWithCar, ErrorDescriptionsTheOBDGroupsAndTheFreezeFrameFit) {
    StartWithCar();
    ASSERT_TRUE(ConnectedAndShown());
    auto* obd = static_cast<TModuleOBD*>(Logic.Module(TLogic::midOBD));
    ASSERT_TRUE(EventsUntil([&] { return obd && obd->ModuleCompatible(); }));
    ShowAtDefaultSize();
    QWidget* rpm = Main->findChild<QWidget*>(QStringLiteral("PanelMainOBDRpm"));
    ASSERT_TRUE(rpm);
    ASSERT_TRUE(EventsUntil([&] {
        Main->UpdateCyclicValues();
        return rpm->isVisibleTo(Main.get());
    }));
    QCoreApplication::processEvents();
    QList<TMisfit> misfits;
    CheckCaptionsUnder(Main->MainPanelReadings(), Main.get(), misfits);
    EXPECT_TRUE(Main->grab().save(
        ScreenshotPath(PictureName(QStringLiteral("main_window_with_car")))));
    QTableWidget* errors = nullptr;
    misfits += PageMisfits("ActDiagnosticCodes", [&] {
        Ctl->Action(QStringLiteral("ActDiagnosticReadErrors"))->trigger();
        errors = Main->window()->findChild<QTableWidget*>(QStringLiteral("StGErrors"));
        for (const auto& w : Windows)
            if (!errors) errors = w->findChild<QTableWidget*>(QStringLiteral("StGErrors"));
        return errors && errors->rowCount() > 2;
    });
    misfits += PageMisfits("ActOBDTroubleCodes", [&] {
        auto* code = Main->window()->findChild<QLabel*>(QStringLiteral("LblFF_ErrorCode"));
        for (const auto& w : Windows)
            if (!code) code = w->findChild<QLabel*>(QStringLiteral("LblFF_ErrorCode"));
        return code && code->text().startsWith(QLatin1String("P0171 ("));
    });
    EXPECT_TRUE(misfits.isEmpty()) << "in " << Lang().Code << " at " << Screen().Name << ":\n" << Describe(misfits).toStdString();
}

// The dialogs the menus open, each at the size it opens with.
class CaptionFitDialogs : public CaptionFitPages {};

TEST_P(CaptionFitDialogs, EveryTextOfEachDialogFits) {
    ShowAtDefaultSize();
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<TDlgPanelConfig>(Main.get()));
    dialogs.push_back(std::make_unique<TDlgBanksConfig>(Main.get()));
    dialogs.push_back(std::make_unique<TDlgDiagnosticSettings>(Main.get()));
    dialogs.push_back(std::make_unique<TDlgHelpAbout>(Main.get(), *Ctl));
    dialogs.push_back(std::make_unique<TDlgConnection>(Logic, Main.get()));
    QList<TMisfit> misfits;
    for (const auto& d : dialogs) {
        Common->Translate(d.get()); // as the logic does with every form it makes
        if (qobject_cast<TDlgConnection*>(d.get())) {
            // Shown, it would start a search for the device: laid out as it would show instead.
            d->ensurePolished();
            d->layout()->activate();
        } else {
            d->show();
        }
        QCoreApplication::processEvents();
        QList<TMisfit> found;
        CheckCaptionsUnder(d.get(), d.get(), found);
        for (TMisfit& m : found) m.Widget = d->objectName() + QLatin1Char('/') + m.Widget;
        misfits += found;
        EXPECT_TRUE(d->grab().save(
            ScreenshotPath(QStringLiteral("%1_%2.png").arg(d->objectName(), QString::fromLatin1(Lang().Code)))));
        d->hide();
        Common->UnTranslate(d.get());
    }
    EXPECT_TRUE(misfits.isEmpty()) << "in " << Lang().Code << " at " << Screen().Name << ":\n" << Describe(misfits).toStdString();
}

std::string LanguageName(const ::testing::TestParamInfo<TLanguageOnScreen>& info) {
    return std::string(std::get<0>(info.param).Code) + '_' + std::get<1>(info.param).Name;
}
const auto LongestLanguages = ::testing::Values(Languages[0], Languages[1], Languages[2]);
INSTANTIATE_TEST_SUITE_P(AllLanguages, CaptionFitPages,
                         ::testing::Combine(::testing::ValuesIn(Languages), ::testing::ValuesIn(Screens)), LanguageName);
INSTANTIATE_TEST_SUITE_P(AllLanguages, CaptionFitDialogs,
                         ::testing::Combine(::testing::ValuesIn(Languages), ::testing::Values(Screens[0])), LanguageName);
INSTANTIATE_TEST_SUITE_P(LongestLanguages, CaptionFitPagesConnected,
                         ::testing::Combine(LongestLanguages, ::testing::ValuesIn(Screens)), LanguageName);
INSTANTIATE_TEST_SUITE_P(AllLanguages, CaptionFit,
                         ::testing::Combine(::testing::ValuesIn(Languages), ::testing::ValuesIn(Screens)), LanguageName);
INSTANTIATE_TEST_SUITE_P(LongestLanguages, CaptionFitWithCar,
                         ::testing::Combine(LongestLanguages, ::testing::ValuesIn(Screens)), LanguageName);
INSTANTIATE_TEST_SUITE_P(LongestLanguages, CaptionFitConnected,
                         ::testing::Combine(LongestLanguages, ::testing::ValuesIn(Screens)), LanguageName);


// The colour at a point of the flag, given as fractions of the square icon (the flag is centred
// in it, its proportions kept).
QColor ColorAt(const QImage& Image, double X, double Y) {
    return Image.pixelColor(int(X * (Image.width() - 1)), int(Y * (Image.height() - 1)));
}

bool Near(const QColor& A, const QColor& B) {
    return std::abs(A.red() - B.red()) < 40 && std::abs(A.green() - B.green()) < 40 && std::abs(A.blue() - B.blue()) < 40;
}

TEST_F(MainWindowFixture, EveryListedLanguageShowsItsFlagAndTheButtonTheCurrentOne) {
    auto* button = Main->findChild<QToolButton*>(QStringLiteral("AdvGwBLanguage"));
    ASSERT_TRUE(button);
    QList<QImage> seen;
    for (const TLanguage& l : Languages) {
        QAction* a = Ctl->Action(QString::fromLatin1(l.Action));
        EXPECT_TRUE(Main->LanguageMenu()->actions().contains(a)) << l.Code;
        ASSERT_FALSE(a->icon().isNull()) << l.Code;
        const QImage image = IconImage(a->icon(), 16);
        ASSERT_FALSE(image.isNull()) << l.Code;
        EXPECT_FALSE(seen.contains(image)) << l.Code << " looks like another language's flag";
        seen << image;
    }
    // Drawn the right way up: the colour at the top and at the bottom (left and right for Italy)
    // of the flag's middle.
    struct TSample {
        const char* Action;
        double X1, Y1;
        QColor First;
        double X2, Y2;
        QColor Second;
    };
    const TSample samples[] = {
        {"ActLanguagePolish", 0.5, 0.3, Qt::white, 0.5, 0.7, QColor(0xDC, 0x14, 0x3C)},
        {"ActLanguageGerman", 0.5, 0.25, Qt::black, 0.5, 0.75, QColor(0xFF, 0xCE, 0x00)},
        {"ActLanguageRussian", 0.5, 0.25, Qt::white, 0.5, 0.75, QColor(0xD5, 0x2B, 0x1E)},
        {"ActLanguageLithuanian", 0.5, 0.25, QColor(0xFD, 0xB9, 0x13), 0.5, 0.75, QColor(0xC1, 0x27, 0x2D)},
        {"ActLanguageItalian", 0.1, 0.5, QColor(0x00, 0x92, 0x46), 0.9, 0.5, QColor(0xCE, 0x2B, 0x37)},
        {"ActLanguageCzech", 0.1, 0.5, QColor(0x11, 0x45, 0x7E), 0.9, 0.3, Qt::white},
        {"ActLanguageEnglish", 0.5, 0.5, QColor(0xC8, 0x10, 0x2E), 0.32, 0.715, QColor(0x01, 0x21, 0x69)},
    };
    for (const TSample& s : samples) {
        const QImage image = IconImage(Ctl->Action(QString::fromLatin1(s.Action))->icon(), 48);
        EXPECT_TRUE(Near(ColorAt(image, s.X1, s.Y1), s.First)) << s.Action << " " << ColorAt(image, s.X1, s.Y1).name().toStdString();
        EXPECT_TRUE(Near(ColorAt(image, s.X2, s.Y2), s.Second)) << s.Action << " " << ColorAt(image, s.X2, s.Y2).name().toStdString();
    }

    TBackToEnglish backToEnglish;
    for (const char* name : {"ActLanguageGerman", "ActLanguageCzech", "ActLanguageEnglish"}) {
        QAction* a = Ctl->Action(QString::fromLatin1(name));
        a->trigger();
        EXPECT_EQ(IconImage(button->icon(), 16), IconImage(a->icon(), 16)) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
    }
}

// The measure itself: a caption wider than its widget, a second line below a one-line height and
// a word-wrapped label cut at the bottom are reported; the same widgets made large enough pass.
TEST(CaptionMeasure, ReportsWhatIsCutAndPassesWhatFits) {
    LogicApp();
    QWidget top;
    auto* button = new QPushButton(QStringLiteral("Strategien"), &top);
    auto* twoLines = new QPushButton(QStringLiteral("Pcol\nKorr"), &top);
    auto* label = new QLabel(QStringLiteral("Motorlast"), &top);
    auto* wrapped = new QLabel(QStringLiteral("Verbindung wird hergestellt (COM1)"), &top);
    wrapped->setWordWrap(true);
    auto* check = new QCheckBox(QStringLiteral("Filter aktiviert"), &top);
    auto* list = new QComboBox(&top);
    list->addItems({QStringLiteral("1"), QStringLiteral("Deaktiviert")});
    auto* group = new QGroupBox(QStringLiteral("Schubabschaltung"), &top);
    auto* table = new QTableWidget(1, 1, &top);
    table->setHorizontalHeaderLabels({QStringLiteral("Verbindungsstatus")});
    top.show();
    const auto misfitsAt = [&](int Width, int Height) {
        for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(twoLines), static_cast<QWidget*>(label),
                           static_cast<QWidget*>(wrapped), static_cast<QWidget*>(check), static_cast<QWidget*>(list),
                           static_cast<QWidget*>(group)})
            w->setFixedSize(Width, Height);
        table->setFixedSize(Width + 200, Height + 60);
        table->setColumnWidth(0, Width);
        QList<TMisfit> misfits;
        CheckCaptionsUnder(&top, &top, misfits);
        QStringList names;
        for (const TMisfit& m : misfits) names << m.Widget.section(QLatin1Char(' '), 0, 0) + QLatin1Char(':') + m.Text;
        return names;
    };
    button->setObjectName(QStringLiteral("Button"));
    twoLines->setObjectName(QStringLiteral("TwoLines"));
    label->setObjectName(QStringLiteral("Label"));
    wrapped->setObjectName(QStringLiteral("Wrapped"));
    check->setObjectName(QStringLiteral("Check"));
    list->setObjectName(QStringLiteral("List"));
    group->setObjectName(QStringLiteral("Group"));
    table->horizontalHeader()->setObjectName(QStringLiteral("Headings"));
    const QStringList narrow = misfitsAt(30, 14);
    for (const char* expected : {"Button:Strategien", "TwoLines:Pcol\nKorr", "Label:Motorlast", "Wrapped:Verbindung",
                                 "Check:Filter aktiviert", "List:Deaktiviert", "Group:Schubabschaltung",
                                 "Headings:Verbindungsstatus"})
        EXPECT_TRUE(narrow.contains(QString::fromUtf8(expected))) << expected << " in " << narrow.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(misfitsAt(400, 60), QStringList());
}

} // namespace
} // namespace w5::test
