#pragma once
// What differs between two sets of settings: the connected ECU, a configuration file, a backup or
// the factory settings of a fuel. Each set is a configuration file's text (the ECU's as a save
// would write it), so every source compares the same way.
//
// A single setting makes one row. The members of a table (model points, maps, corrections, the
// correction maps, the error settings) make one row per table, with the number of members that
// differ. Rows carry the page, group and caption the pages show, the setting's unit and both
// values; keys no page shows keep their key as caption.

#include "services/ini_file.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace w5 {

class TVariableList;

struct TSettingDifference {
    QString Key;          // "Section:Name" of a setting, "Section:Table" of a table
    QString Page;         // translated; "Other settings" where no page shows it
    QString Group;        // translated; may be empty
    QString Caption;      // translated caption, or the key
    QString Unit;
    QString Left, Right;  // the values; empty for a table or a value the side lacks
    int Points = 0;       // a table's members (0: a single setting)
    int PointsDiffering = 0;
    QStringList Keys;     // "Section:Name" of each member that differs (the setting itself for one)
    bool IsTable() const { return Points > 0; }
    // "Group: Caption", or the caption alone.
    QString FullCaption() const;
};

// The table a key belongs to ("Section:Table"), or the key itself when it is a single setting:
// a name with a "_<number>" part is a member of the table named by what comes before it.
QString SettingRowKey(const QString& Section, const QString& Name);

// The rows of what differs between `Left` and `Right`, in the order the left file lists its keys
// (keys only the right has come last). The Info section (the header) is not compared. `Units`
// (the UI state, when there is one) gives each setting its unit.
std::vector<TSettingDifference> CompareSettings(const TIniFile& Left, const TIniFile& Right,
                                                const TVariableList* Units = nullptr);

// `Left` with the members of the `Chosen` rows taken from `Right`: what the left side holds once
// the ticked differences are applied. The header stays the left one's.
TIniFile ApplyDifferences(const TIniFile& Left, const TIniFile& Right, const std::vector<TSettingDifference>& Chosen);

// The difference report as text, one line per row: caption, unit, both values (or the number of
// points that differ). `LeftName` and `RightName` head the value columns.
QString DifferencesText(const std::vector<TSettingDifference>& Rows, const QString& LeftName, const QString& RightName);
// The same as a JSON document: {"left":..,"right":..,"differences":[{key,page,group,caption,unit,
// left,right,points,pointsDiffering}]}.
QString DifferencesJson(const std::vector<TSettingDifference>& Rows, const QString& LeftName, const QString& RightName);

} // namespace w5
