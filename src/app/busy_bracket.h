#pragma once
// The bracket around a user command that talks to the device: the main timer and the worker are
// stopped while it runs and the wait cursor shows, and both are restored on every way out of the
// command, an exception included.

#include "app/logic.h"
#include "framework/manager.h"

#include <QString>
#include <functional>

namespace w5 {

// Runs the main timer and the worker again when the bracket ends, as each was running before.
class TBusyBracket {
public:
    TBusyBracket(TLogic& Logic, const QString& Sender, bool Cursor) : FLogic(Logic), FSender(Sender), FCursor(Cursor) {
        FLogic.StopTimers(FMain, FThread, FSender);
        if (FCursor) FLogic.ShowWaitCursor(FDepth);
    }
    ~TBusyBracket() {
        if (FCursor) FLogic.RestoreCursor(FDepth);
        FLogic.RestoreTimers(FMain, FThread, FSender);
    }

private:
    TLogic& FLogic;
    QString FSender;
    bool FCursor;
    bool FMain = false, FThread = false;
    int FDepth = 0;
};

// Raises one of the manager's activity flags (factory settings, reading or writing a settings
// file), which the wait-status panel names, for its lifetime. `Refresh` shows the panel after the
// flag went up and hides it again after it went down.
class TManagerActivity {
public:
    using TSetter = void (TManager::*)(bool);
    TManagerActivity(TManager& Manager, TSetter Set, std::function<void()> Refresh = {})
        : FManager(Manager), FSet(Set), FRefresh(std::move(Refresh)) {
        (FManager.*FSet)(true);
        if (FRefresh) FRefresh();
    }
    ~TManagerActivity() {
        (FManager.*FSet)(false);
        if (FRefresh) FRefresh();
    }
    TManagerActivity(const TManagerActivity&) = delete;
    TManagerActivity& operator=(const TManagerActivity&) = delete;

private:
    TManager& FManager;
    TSetter FSet;
    std::function<void()> FRefresh;
};

} // namespace w5
