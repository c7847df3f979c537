#include "cli/headless_logic.h"

#include "framework/manager.h"

namespace w5 {

void THeadlessLogic::InitPort(uint32_t Num, bool AutoOpen) {
    if (Manager) Manager->ChangePort(Num, AutoOpen);
}

void THeadlessLogic::SetStandardSettings(const TSectionNames& Sections) {
    // Everything goes back to its default first; the modules then put their standard tables in
    // place, so a value the device does not send is never left over from another device.
    if (Sections.Empty()) {
        FUIState.ResetDefaultValues(QString());
    } else {
        for (int s = 0; s < SectionNameCount; ++s)
            if (Sections.Contains(TSectionName(s))) FUIState.ResetDefaultValues(SectionNameText(TSectionName(s)));
    }
    if (Manager) Manager->SetStandardSettings(Sections);
}

} // namespace w5
