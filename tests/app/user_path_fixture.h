#pragma once
// The installer's own path through the program: the launcher's task buttons and the windows' page
// buttons are clicked, controls get keys and clicks, and each check looks at three sides: what the
// screen shows, what the simulated ECU holds (read from the simulator, never from the program) and
// what a file the program wrote holds. Later pages get such tests cheaply by deriving from it.

#include "main_window_fixture.h"

#include "files/config_file.h"
#include "services/ini_file.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <functional>

namespace w5::test {

class UserPathFixture : public MainWindowFixture {
protected:
    UserPathFixture() { WithEngineConfiguration = true; }

    // Starts the program on a simulated ECU (with `EcuOptions`) and waits until it shows the
    // connection; the line's faults are set through Line().
    void ConnectToEcu() {
        StartProgram(AddPort(true));
        ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    }
    sim::TSimulator& Line() { return *Simulators.back(); }

    // What the simulated ECU holds now.
    sim::TSimEcuMemory EcuMemory() const { return Ecu->Memory(); }
    uint16_t EcuConfigWord(int Offset) const { return sim::Get16(Ecu->Memory().Config, Offset); }

    // Clicks the launcher's task button `TaskButton` (an AdvGwB... name), then, when given, the
    // window's page button `PageButton` (Btn + the page action's name without "Act"), and runs
    // `Body` while the page shows; the window then closes as the user closes it.
    void InWindow(const char* TaskButton, const char* PageButton, const std::function<void(TBaseWindow*)>& Body) {
        bool ran = false;
        Main->WhileShown = [&](TBaseWindow* Window) {
            Activate(Window);
            if (PageButton) {
                // The page's button in the window's row of page buttons: a button of the same
                // name in a hidden group of the page-actions bar is not what the user clicks.
                QAbstractButton* page = nullptr;
                for (auto* b : Window->findChildren<QAbstractButton*>(QString::fromLatin1(PageButton)))
                    if (!page || (b->isVisible() && !page->isVisible())) page = b;
                ASSERT_NE(page, nullptr) << PageButton;
                ASSERT_TRUE(page->isVisible()) << PageButton;
                ClickOn(page);
            }
            Body(Window);
            ran = true;
        };
        auto* task = Main->findChild<QAbstractButton*>(QString::fromLatin1(TaskButton));
        ASSERT_NE(task, nullptr) << TaskButton;
        ClickOn(task);
        Main->WhileShown = nullptr;
        EXPECT_TRUE(ran) << TaskButton;
    }

    // The control `Name` under `Root`; fails the test when there is none.
    template <class W = QWidget> static W* Find(QWidget* Root, const char* Name) {
        W* w = Root ? Root->findChild<W*>(QString::fromLatin1(Name)) : nullptr;
        EXPECT_NE(w, nullptr) << Name;
        return w;
    }

    // A left click in the middle of the widget, as the mouse gives it.
    static void ClickOn(QWidget* Widget) {
        if (!Widget) return;
        // A check box or radio button wider than its caption ignores a click in its empty
        // middle: the installer clicks the box itself, at its left end.
        const bool box = qobject_cast<QCheckBox*>(Widget) || qobject_cast<QRadioButton*>(Widget);
        const QPoint at = box ? QPoint(std::min(Widget->height(), Widget->width()) / 2, Widget->height() / 2)
                              : Widget->rect().center();
        QTest::mouseClick(Widget, Qt::LeftButton, {}, at);
    }

    // Focus on the spin box and `Steps` presses of the up (or, when negative, down) arrow key:
    // quick clicks of its arrows.
    static void StepBy(QAbstractSpinBox* Box, int Steps) {
        if (!Box) return;
        Box->setFocus();
        for (int i = 0; i < std::abs(Steps); ++i) QTest::keyClick(Box, Steps > 0 ? Qt::Key_Up : Qt::Key_Down);
    }

    // Types `Text` over the spin box's contents and presses Enter.
    static void TypeInto(QAbstractSpinBox* Box, const QString& Text) {
        if (!Box) return;
        Box->setFocus();
        QLineEdit* edit = Box->findChild<QLineEdit*>();
        if (edit) edit->selectAll();
        QTest::keyClicks(Box, Text);
        QTest::keyClick(Box, Qt::Key_Enter);
    }

    // Auto-save (or the write command) has written everything and nothing shows as unsaved.
    bool AllWritten(int TimeoutMs = 15000) {
        return EventsUntil([&] { return !Mgr.PendingSettingsWrite() && !Logic.UIState()->Modified(); }, TimeoutMs);
    }

    // The value `Key` of section `Section` in the configuration file `Path`.
    static QString FileValue(const QString& Path, const QString& Section, const QString& Key) {
        TIniFile ini;
        QString error;
        EXPECT_TRUE(ini.LoadFromFile(Path, &error)) << error.toStdString();
        return ini.ReadString(Section, Key);
    }

    // Every file dialog answers with the next of `Paths` (empty: Cancel).
    void AnswerFileDialogs(QStringList Paths) {
        Ctl->OnFileDialog = [Paths](const TFileDialogRequest&) mutable {
            return Paths.isEmpty() ? QString() : Paths.takeFirst();
        };
    }

    // A double click at `Pos` as the mouse gives it: a click, then the second press that the
    // system reports as a double click (QTest's double click alone lacks the first press, and
    // item views ignore a double click on a cell that was not pressed first).
    static void DoubleClickOn(QWidget* Widget, QPoint Pos) {
        if (!Widget) return;
        QTest::mouseClick(Widget, Qt::LeftButton, {}, Pos);
        QTest::mouseDClick(Widget, Qt::LeftButton, {}, Pos);
    }

    // A configuration write that takes this long to be answered, as on a slow cable.
    // The program's own port time-outs (the fixture's short ones would give the slow answer up).
    void SlowConfigurationWrites(int DelayMs) {
        auto& t = Mgr.ComPort().Timeouts();
        t.SetIntervalTimeout(100);
        t.SetReadMultiplier(50);
        t.SetReadConstant(200 + DelayMs);
        sim::TSimFaults slow;
        slow.AnswerDelayMs = DelayMs;
        slow.OnlyCommand = TModuleW5::cmdWriteConfiguration;
        Line().SetFaults(slow);
    }
};

} // namespace w5::test
