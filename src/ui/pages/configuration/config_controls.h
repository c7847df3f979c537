#pragma once
// The engine-configuration controls, built the same way wherever they appear: on the events
// module's two tabs (where their bindings and handlers are recorded) and on the two pages (which
// hold the controls the user sees). Sharing the builder keeps the names, classes and items of the
// module's controls and the pages' controls equal, which is what the event engine matches on.
//
// Every control is named (objectName) as the design names it: lists CmBConf..., check boxes
// ChBConf..., track bars TrBConf... with their "-"/"+" buttons BtnConf...Less/More and value
// labels LblConf...Value, mode lamps LmpConf<variable>, group boxes GrBConf..., and each labelled
// list sits in a row Option... with its caption Lbl... so that a page variant can hide the row.

#include <QString>

class QWidget;

namespace w5 {

// The items of the fixed lists, in the order of the value tables bound to them.
namespace config_items {
QStringList Numbers(double From, double To, double Step, int Decimals = 0);
} // namespace config_items

// Builds the controls of the basic-configuration tab / page into `Parent` (796 x 407, laid out).
void BuildConfigBasicControls(QWidget* Parent);
// Builds the controls of the strategies tab / page into `Parent`.
void BuildConfigStrategiesControls(QWidget* Parent);

// The track bars with their "-"/"+" buttons: control names by group.
struct TTrackBarGroup {
    const char* TrackBar;
    const char* Less;
    const char* More;
    const char* Value;
};
extern const TTrackBarGroup ConfigTrackBars[5];

// The mode lamps: lamp name and the variable it shows.
struct TModeLamp {
    const char* Lamp;
    const char* Variable;
    const char* Hint; // what the lamp tells, in English (translated where shown)
};
extern const TModeLamp ConfigModeLamps[14];

} // namespace w5
