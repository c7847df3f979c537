#pragma once
// The bracket around a user command that talks to the device: the main timer and the worker are
// stopped while it runs and the wait cursor shows, and both are restored on every way out of the
// command, an exception included.

#include "app/logic.h"

#include <QString>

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

} // namespace w5
