#pragma once
// What the pages call a setting: the page that shows it, the group box around it and the caption
// beside its control, in English (the program's texts, translated where they are shown). The
// difference report and `w5-cli diff` name settings by them, not by their keys.

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace w5 {

struct TSettingCaption {
    QString Page;    // the page's name, as its window's page button names it
    QString Group;   // the group box around the control; may be empty
    QString Caption; // the text beside the control (or a check box's own text)
};

// The caption of the setting or table `Key` ("Section:Name", or "Section:Prefix" of a table's
// members); null when no page shows it.
const TSettingCaption* FindSettingCaption(const QString& Key);

// The bits of the option word `Key` that a check box shows, each with its caption ("Key#mask" in
// the table), lowest mask first.
std::vector<std::pair<uint16_t, const TSettingCaption*>> FindBitCaptions(const QString& Key);

} // namespace w5
