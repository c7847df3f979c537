/*
 * Checks TCommonUI::Wait and TWaitWindow. Wait processes events for at least its full time,
 * optionally in a wait window with or without progress, and returns false when the user cancels.
 * The assigned wait form cannot be swapped while in use, and assigning none cancels it. A Wait
 * started during another takes over the window and ends the outer one early, still returning true.
 * The last test covers the window's own cycle of Start, Update, Show, Cancel and a user reject,
 * which finishes the use but leaves the window visible.
 */
#include "services/common.h"
#include "support/qt_printers.h"
#include "ui/framework/common_ui.h"
#include "ui/test_app.h"
#include "ui/widgets/wait_window.h"
#include "platform/tick_counter.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace w5;
using w5::test::App;

namespace {

// FUI takes FCommon by reference, so FCommon is declared first and built before it.
class WaitTest : public ::testing::Test {
protected:
    // The application must exist before the members below.
    QApplication& FApp = App();
    TCommon FCommon;
    TCommonUI FUI{FCommon};
};

} // namespace

TEST_F(WaitTest, ReturnsAfterItsTimeWhileEventsRun) {
    struct Case { const char* name; bool window; bool progress; };
    for (const Case& c : {Case{"plain", false, false}, Case{"window", true, false}, Case{"progress", true, true}}) {
        SCOPED_TRACE(c.name);
        int ticks = 0;
        bool sawWindow = false;
        int bestProgress = -1;
        QPointer<TWaitWindow> used;
        QTimer timer;
        // Every 10 ms the timer samples the current wait form. The QPointer shows afterwards
        // whether that form was deleted.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            if (TWaitWindow* form = FUI.WaitForm()) {
                used = form;
                sawWindow = sawWindow || form->isVisible();
                if (form->ProgressBar()->isVisible()) bestProgress = std::max(bestProgress, form->ProgressBar()->value());
            }
        });
        timer.start(10);
        const uint32_t start = GetTickCount();
        EXPECT_TRUE(FUI.Wait(400, c.window, c.progress));
        // Even with events running, Wait must last at least the requested 400 ms.
        EXPECT_GE(TicksBetween(start, GetTickCount()), 400u);  // never returns early
        timer.stop();
        EXPECT_GT(ticks, 0) << "events must be processed while waiting";
        EXPECT_EQ(sawWindow, c.window);
        EXPECT_EQ(bestProgress >= 0, c.progress);
        // A window created for the wait is gone afterwards.
        EXPECT_EQ(FUI.WaitForm(), nullptr);
        EXPECT_TRUE(used.isNull());
    }
}

TEST_F(WaitTest, CancelButtonEndsTheWaitEarly) {
    for (bool progress : {false, true}) {
        SCOPED_TRACE(progress ? "progress" : "no progress");
        // The click comes 100 ms in, so Wait returns false long before its 60 s.
        QTimer::singleShot(100, [&] {
            ASSERT_NE(FUI.WaitForm(), nullptr);
            FUI.WaitForm()->CancelButton()->click();
        });
        EXPECT_FALSE(FUI.Wait(60000, true, progress));
    }
}

TEST_F(WaitTest, WaitFormCannotBeReplacedWhileInUse) {
    TWaitWindow a, b;
    FUI.SetWaitForm(&a);
    FUI.SetWaitForm(&b);  // a was idle: fine
    EXPECT_EQ(FUI.WaitForm(), &b);
    FUI.SetWaitForm(&a);

    // Start puts a in use, so the next assignment must throw and leave a assigned.
    a.Start();
    try {
        FUI.SetWaitForm(&b);
        ADD_FAILURE() << "no exception";
    } catch (const ECommonError& e) {
        EXPECT_STREQ(e.what(), "Cannot change WaitForm, while current one is still in use");
    }
    EXPECT_EQ(FUI.WaitForm(), &a);
    EXPECT_TRUE(a.InUse());
    EXPECT_NO_THROW(FUI.SetWaitForm(&a));  // the same one again

    // None cancels the one in use.
    FUI.SetWaitForm(nullptr);
    EXPECT_EQ(FUI.WaitForm(), nullptr);
    EXPECT_FALSE(a.InUse());
    EXPECT_FALSE(a.isVisible());
}

TEST_F(WaitTest, WaitUsesTheAssignedFormWhichCannotBeReplacedMeanwhile) {
    TWaitWindow a, b;
    a.SetMessage("Reading maps");
    FUI.SetWaitForm(&a);
    bool shown = false;
    QString error;
    // The timer fires during Wait while a is shown and in use, so the swap attempt fails there.
    QTimer::singleShot(50, [&] {
        shown = a.isVisible() && a.InUse();
        try {
            FUI.SetWaitForm(&b);
        } catch (const ECommonError& e) {
            error = e.what();
        }
    });
    EXPECT_TRUE(FUI.Wait(300, true, true));
    EXPECT_TRUE(shown);
    EXPECT_EQ(error, "Cannot change WaitForm, while current one is still in use");
    EXPECT_EQ(FUI.WaitForm(), &a);  // kept, not freed, no longer in use
    EXPECT_FALSE(a.InUse());
    EXPECT_FALSE(a.isVisible());
    EXPECT_EQ(a.Message(), "Reading maps");
    // Once the wait has ended, a is idle, so replacing it succeeds.
    FUI.SetWaitForm(&b);  // idle now
    EXPECT_EQ(FUI.WaitForm(), &b);
}

TEST_F(WaitTest, ASecondWaitTakesTheWindowOverAndEndsTheFirst) {
    bool innerResult = false;
    // The inner Wait starts 50 ms into the outer one. The outer returns true well under 30 s only
    // because the inner one ended it.
    QTimer::singleShot(50, [&] { innerResult = FUI.Wait(100, true, false); });
    // Without the takeover the outer wait would last a minute and then still return true.
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(FUI.Wait(60000, true, true));
    EXPECT_TRUE(innerResult);
    EXPECT_LT(clock.elapsed(), 30000);
}

TEST(WaitWindow, StartUpdateFinishedAndCancel) {
    App();
    TWaitWindow w;
    EXPECT_TRUE(w.Finished());  // not in use
    // A timeout of 0 makes Start finish at once, and Update then shows full progress.
    w.SetTimeout(0);
    w.Start();
    EXPECT_TRUE(w.InUse());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.ProgressBar()->isVisible());
    EXPECT_TRUE(w.Finished());
    w.Update();
    EXPECT_EQ(w.ProgressBar()->value(), 100);

    w.SetTimeout(60000);
    w.Show();  // without progress: runs until cancelled
    EXPECT_FALSE(w.ProgressBar()->isVisible());
    EXPECT_FALSE(w.Finished());
    w.Cancel();
    EXPECT_FALSE(w.InUse());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.Finished());

    // The user's Cancel (button, Escape or close) finishes the use but leaves ending it to the waiter.
    w.Start();
    EXPECT_EQ(w.ProgressBar()->value(), 0);
    int pressed = 0;
    QObject::connect(&w, &TWaitWindow::CancelPressed, [&] { ++pressed; });
    // reject emits CancelPressed once and marks the use finished and cancelled by the user, yet
    // the window stays visible.
    w.reject();
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(w.CancelledByUser());
    EXPECT_TRUE(w.Finished());
    EXPECT_TRUE(w.isVisible());
    // A new use starts afresh.
    w.Start();
    EXPECT_FALSE(w.CancelledByUser());
    EXPECT_FALSE(w.Finished());
    w.Cancel();
}
