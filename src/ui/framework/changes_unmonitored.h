#pragma once
// Changes of the UI state that are no settings edit (a selection, readings cleared before a test,
// a model the program computed and writes itself) must neither mark the settings modified nor
// start an auto-save write. The worker reads the flag, so it is switched under the variable lock;
// the old value comes back on every way out.

#include "variables/variable_list.h"

#include <mutex>

namespace w5 {

class TChangesUnmonitored {
public:
    explicit TChangesUnmonitored(TGlobalUIState* UI) : FUI(UI) {
        if (!FUI) return;
        std::lock_guard lock(TVariable::AtomicSection());
        FWas = FUI->MonitorChanges.exchange(false);
    }
    ~TChangesUnmonitored() {
        if (!FUI) return;
        std::lock_guard lock(TVariable::AtomicSection());
        FUI->MonitorChanges = FWas;
    }
    TChangesUnmonitored(const TChangesUnmonitored&) = delete;
    TChangesUnmonitored& operator=(const TChangesUnmonitored&) = delete;

private:
    TGlobalUIState* FUI;
    bool FWas = true;
};

} // namespace w5
