/*
 * Copies sections between the device state and the UI state by their text names. It goes through
 * UIState() and does nothing when that returns null; the set versions test every section number
 * against the set.
 */
#include "framework/logic_interface.h"

#include "variables/variable_list.h"

namespace w5 {

void IApplicationLogic::CopyFromDevState(TSectionName Section, TVariableCopyOptions CopyOptions) {
    if (TGlobalUIState* ui = UIState()) ui->CopyFromDevState(SectionNameText(Section), CopyOptions);
}

void IApplicationLogic::CopyToDevState(TSectionName Section, TVariableCopyOptions CopyOptions) {
    if (TGlobalUIState* ui = UIState()) ui->CopyToDevState(SectionNameText(Section), CopyOptions);
}

void IApplicationLogic::CopySectionsFromDevState(const TSectionNames& Sections, TVariableCopyOptions CopyOptions) {
    for (int s = 0; s < SectionNameCount; ++s)
        if (Sections.Contains(TSectionName(s))) CopyFromDevState(TSectionName(s), CopyOptions);
}

void IApplicationLogic::CopySectionsToDevState(const TSectionNames& Sections, TVariableCopyOptions CopyOptions) {
    for (int s = 0; s < SectionNameCount; ++s)
        if (Sections.Contains(TSectionName(s))) CopyToDevState(TSectionName(s), CopyOptions);
}

} // namespace w5
