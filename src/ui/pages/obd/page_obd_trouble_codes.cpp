/*
 * Shows the OBD module's trouble-code data: two lists (stored and pending codes), a status grid of
 * the four read/clear steps with the code count, and a twelve-field freeze frame. The constructor
 * builds the widgets, translates them and fills the lists once, then binds every code, frame and
 * state variable of the UI state. Code variables and the frame's code call RebuildLists, so they
 * get full text with explanations; the other frame fields and the count are bound as formatted
 * captions. The state variables call ShowStates. Outside the bindings, UpdateCyclicValues and
 * UpdateUI refresh the page, and Connected() decides whether any data is shown at all.
 */
#include "ui/pages/obd/page_obd_trouble_codes.h"

#include "devices/obd/module.h"
#include "text/format.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"
#include "ui/pages/obd/obd_views.h"
#include "variables/variable_list.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace w5 {

namespace {

// Creates a widget of type T under `Parent` with the object name given, so bound controls can be
// found by name.
template <class T> T* Named(QWidget* Parent, const QString& Name) {
    auto* w = new T(Parent);
    w->setObjectName(Name);
    return w;
}

// The device's steps of reading and clearing, as the page lists them.
const char* const StateVariables[] = {"OBDstateReadTroubleCodes", "OBDstateReadPendingTroubleCodes",
                                      "OBDstateReadFreezeFrame", "OBDstateClearErrors"};

// The UI-state name of a freeze-frame field, e.g. "RPM" gives "OBDFreezeFrame_0_RPM"; only frame 0
// is shown.
QString FrameName(const char* Field) { return QStringLiteral("OBDFreezeFrame_0_") + QString::fromLatin1(Field); }

} // namespace

const std::vector<const char*>& TPageOBDTroubleCodes::FreezeFrameFields() {
    // Twelve fields; RetranslateUI's caption table follows this order entry by entry, and field 0
    // is the code, which the constructor and RebuildLists treat on their own.
    static const std::vector<const char*> fields = {"ErrorCode", "FuelSysStatB1", "FuelSysStatB2", "Load",
                                                    "CoolantTemp", "StFtB1", "LtFtB1", "StFtB2",
                                                    "LtFtB2", "MAP", "RPM", "Speed"};
    return fields;
}

TPageOBDTroubleCodes::TPageOBDTroubleCodes(QWidget* AOwner, TBaseLogic* Logic, TModuleOBD* Module)
    : TBasePage(AOwner), FLogic(Logic), FModule(Module) {
    setObjectName(QStringLiteral("PageOBDTroubleCodes"));
    setWindowTitle(QStringLiteral("PageOBDTroubleCodes"));
    QWidget* page = PnlPage();
    // The page is split 3 : 2 between the lists on the left and the status and freeze frame on the
    // right (the stretch factors at 160 and 203).
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(8, 8, 8, 8);

    auto* left = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    FBtnRead = Named<QToolButton>(page, QStringLiteral("BtnOBDReadErrors"));
    FBtnClear = Named<QToolButton>(page, QStringLiteral("BtnOBDClearErrors"));
    for (QToolButton* b : {FBtnRead, FBtnClear}) {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumSize(90, 28);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    left->addLayout(buttons);
    // Builds one titled group holding a single-selection list with word wrap. Both lists take
    // equal shares of the left column's height.
    auto list = [&](QGroupBox*& Group, const char* GroupName, QListWidget*& List, const char* ListName) {
        Group = Named<QGroupBox>(page, QString::fromLatin1(GroupName));
        auto* l = new QVBoxLayout(Group);
        List = Named<QListWidget>(Group, QString::fromLatin1(ListName));
        List->setSelectionMode(QAbstractItemView::SingleSelection);
        List->setWordWrap(true);
        l->addWidget(List);
        left->addWidget(Group, 1);
    };
    list(FGrBStored, "GrBOBDStoredCodes", FLsBStored, "LsBOBDStoredCodes");
    list(FGrBPending, "GrBOBDPendingCodes", FLsBPending, "LsBOBDPendingCodes");
    root->addLayout(left, 3);

    auto* right = new QVBoxLayout;
    FGrBState = Named<QGroupBox>(page, QStringLiteral("GrBOBDCodesState"));
    auto* sl = new QGridLayout(FGrBState);
    sl->setVerticalSpacing(2);
    FLblNumber = new QLabel(FGrBState);
    FLblNumberValue = Named<QLabel>(FGrBState, QStringLiteral("LblOBDNumberOfCodes"));
    sl->addWidget(FLblNumber, 0, 0);
    sl->addWidget(FLblNumberValue, 0, 1);
    // One caption/value row per entry of StateVariables, below the code-count row; the value
    // labels are named "Lbl_" plus the variable, and ShowStates updates them by index.
    for (int i = 0; i < 4; ++i) {
        FStateCaptions.push_back(new QLabel(FGrBState));
        FStateValues.push_back(Named<QLabel>(FGrBState, QStringLiteral("Lbl_") + QString::fromLatin1(StateVariables[i])));
        sl->addWidget(FStateCaptions.back(), i + 1, 0);
        sl->addWidget(FStateValues.back(), i + 1, 1);
    }
    sl->setColumnStretch(1, 1);
    right->addWidget(FGrBState);

    FGrBFreezeFrame = Named<QGroupBox>(page, QStringLiteral("GrBOBDFreezeFrame"));
    auto* fl = new QGridLayout(FGrBFreezeFrame);
    fl->setVerticalSpacing(1);
    int row = 0;
    for (const char* f : FreezeFrameFields()) {
        FFrameCaptions.push_back(new QLabel(FGrBFreezeFrame));
        auto* value = Named<QLabel>(FGrBFreezeFrame, QStringLiteral("LblFF_") + QString::fromLatin1(f));
        // Each value starts as the no-value text until its binding or RebuildLists fills it.
        value->setText(NoValueText());
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        // Only the code row wraps, since its explanation can be long.
        value->setWordWrap(row == 0);
        FFrameValues.push_back(value);
        FFrameUnits.push_back(new QLabel(FGrBFreezeFrame));
        fl->addWidget(FFrameCaptions.back(), row, 0);
        // The code comes with its explanation, the longest text of the frame and without a unit:
        // it takes the unit's column too.
        if (row == 0) fl->addWidget(value, row, 1, 1, 2);
        else fl->addWidget(value, row, 1);
        // The unit label is added on every row; on row 0 it shares the cell the code value already
        // spans.
        fl->addWidget(FFrameUnits.back(), row, 2);
        ++row;
    }
    fl->setColumnStretch(1, 1);
    right->addWidget(FGrBFreezeFrame, 1);
    root->addLayout(right, 2);

    // Translation comes first so the captions and units exist before the first RebuildLists; the
    // lists are filled even without a module, showing the empty-list placeholder.
    RetranslateUI();
    RebuildLists();
    // Without logic or module the page stays static: no bindings, and Connected() is false, so
    // nothing but placeholders is ever shown.
    if (!FLogic || !FModule) return;
    TBindingEngine& b = FLogic->Bindings();
    // A change to any one code slot rebuilds both lists, the frame's code and the states, since
    // each line's text is computed from all slots together.
    const auto rebuild = [this](const TVariableChange&) { RebuildLists(); };
    for (int i = 0; i < CodeCount; ++i) {
        // Slots 0 … CodeCount-1; a slot missing from the UI state is simply left unbound.
        if (TVariable* v = U(QStringLiteral("OBDRecordedError_%1").arg(i))) b.BindReadOnly(v, FLsBStored, rebuild);
        if (TVariable* v = U(QStringLiteral("OBDPendingError_%1").arg(i))) b.BindReadOnly(v, FLsBPending, rebuild);
    }
    // The frame's code is bound for notification only and written by RebuildLists, because it
    // needs the code's explanation rather than the variable's formatted value.
    if (TVariable* v = U(FrameName("ErrorCode"))) b.BindReadOnly(v, FFrameValues[0], rebuild);
    for (size_t i = 1; i < FreezeFrameFields().size(); ++i)
        if (TVariable* v = U(FrameName(FreezeFrameFields()[i])))
            b.Bind(v, FFrameValues[i], QStringLiteral("Caption"), {boReadOnly, boFormatted});
    if (TVariable* v = U(QStringLiteral("OBDnumberOfTroubleCodes")))
        b.Bind(v, FLblNumberValue, QStringLiteral("Caption"), {boReadOnly, boFormatted});
    const auto states = [this](const TVariableChange&) { ShowStates(); };
    // Any state change redraws all four state rows, because the two list rows also depend on the
    // listed-code counts.
    for (int i = 0; i < 4; ++i)
        if (TVariable* v = U(QString::fromLatin1(StateVariables[i]))) b.BindReadOnly(v, FStateValues[size_t(i)], states);
}

TVariable* TPageOBDTroubleCodes::U(const QString& Name) const {
    // Looks a name up in the OBD module's UI state; null without a module or for an unknown name.
    return FModule ? FModule->UIState().Variable(Name) : nullptr;
}

// Whether the module currently reports a compatible device; it gates every displayed value on this
// page.
bool TPageOBDTroubleCodes::Connected() const { return FModule && FModule->ModuleCompatible(); }

void TPageOBDTroubleCodes::SetCodeActions(QAction* Read, QAction* Clear) {
    // A null action leaves that button unchanged.
    if (Read) FBtnRead->setDefaultAction(Read);
    if (Clear) FBtnClear->setDefaultAction(Clear);
}

void TPageOBDTroubleCodes::RetranslateUI() {
    FGrBStored->setTitle(Gettext("Trouble codes"));
    FGrBPending->setTitle(Gettext("Pending trouble codes"));
    FGrBFreezeFrame->setTitle(Gettext("Freeze frame"));
    FGrBState->setTitle(Gettext("OBD Status"));
    FLblNumber->setText(Gettext("Number of trouble codes:"));
    const char* const states[] = {N_("Trouble codes:"), N_("Pending trouble codes:"), N_("Freeze frame:"),
                                  N_("Clearing:")};
    // The captions come from the English source texts, marked with N_ and translated here, so
    // calling this again after a language change retitles everything.
    for (size_t i = 0; i < FStateCaptions.size(); ++i) FStateCaptions[i]->setText(Gettext(states[i]));
    const char* const captions[] = {N_("Trouble code"), N_("Fuel status B1"), N_("Fuel status B2"),
                                    N_("Load"),         N_("Coolant Temperature"), N_("STFT B1"),
                                    N_("LTFT B1"),      N_("STFT B2"),        N_("LTFT B2"),
                                    N_("MAP"),          N_("RPM"),            N_("Speed")};
    for (size_t i = 0; i < FFrameCaptions.size(); ++i) {
        FFrameCaptions[i]->setText(Gettext(captions[i]));
        TVariable* v = U(FrameName(FreezeFrameFields()[i]));
        // Units come from the frame variables themselves; a missing variable leaves its unit
        // blank.
        FFrameUnits[i]->setText(v ? Gettext(v->VarUnit()) : QString());
    }
    // The placeholder "No trouble codes" and the state texts are translated too, so the lists are
    // rebuilt.
    RebuildLists();
}

QString TPageOBDTroubleCodes::CodeText(TVariable* Variable) const {
    if (!Variable) return {};
    // The variable's integer is read under its lock and turned into the code's text; a value that
    // gives no text counts as an empty slot.
    const QString code = OBDTroubleCodeText(uint16_t(Variable->LockedIntValue()));
    if (code.isEmpty()) return {};
    // Without ExplainCode the bare code is listed.
    return ExplainCode ? ExplainCode(code) : code;
}

QStringList TPageOBDTroubleCodes::CodeLines(bool Pending) const {
    QStringList lines;
    // While disconnected the list is empty, so FillList shows the placeholder rather than stale
    // codes.
    if (!Connected()) return lines;
    const QString prefix = Pending ? QStringLiteral("OBDPendingError_") : QStringLiteral("OBDRecordedError_");
    // Lines keep slot order and skip empty slots, e.g. codes only in slots 0 and 3 give two lines.
    for (int i = 0; i < CodeCount; ++i) {
        const QString text = CodeText(U(prefix + QString::number(i)));
        if (!text.isEmpty()) lines << text;
    }
    return lines;
}

// Rewrites the list only when its texts differ from the wanted ones, so a rebuild on every binding
// or tick keeps the user's selection and scroll position.
void TPageOBDTroubleCodes::FillList(QListWidget* List, const QStringList& Lines) {
    QStringList shown;
    for (int i = 0; i < List->count(); ++i) shown << List->item(i)->text();
    // An empty `Lines` becomes the single placeholder line, shown grey.
    const QStringList wanted = Lines.isEmpty() ? QStringList{Gettext("No trouble codes")} : Lines;
    if (shown == wanted) return;
    List->clear();
    List->addItems(wanted);
    if (Lines.isEmpty()) List->item(0)->setForeground(Qt::gray);
}

void TPageOBDTroubleCodes::RebuildLists() {
    FillList(FLsBStored, CodeLines(false));
    FillList(FLsBPending, CodeLines(true));
    // The frame's code follows the same rules as the lists: disconnected or empty gives the
    // no-value text.
    const QString frameCode = Connected() ? CodeText(U(FrameName("ErrorCode"))) : QString();
    const QString shown = frameCode.isEmpty() ? NoValueText() : frameCode;
    if (FFrameValues[0]->text() != shown) FFrameValues[0]->setText(shown);
    ShowStates();
}

void TPageOBDTroubleCodes::ShowStates() {
    // Codes the adapter read by itself are listed before any read of ours has a state to report:
    // the rows of the two lists then count the codes listed rather than show "-----" beside them.
    const int listed[] = {int(CodeLines(false).size()), int(CodeLines(true).size())};
    for (int i = 0; i < int(FStateValues.size()); ++i) {
        // Disconnected rows always show the no-value text, whatever the state variables still
        // hold.
        TVariable* v = Connected() ? U(QString::fromLatin1(StateVariables[i])) : nullptr;
        QString text = v ? v->LockedFormatted() : NoValueText();
        // Example: connected, the stored-read state formatted empty, three stored codes listed,
        // gives "3" in row 0.
        if (i < 2 && Connected() && (text.isEmpty() || text == NoValueText()) && listed[i] > 0) text = QString::number(listed[i]);
        if (text.isEmpty()) text = NoValueText();
        if (FStateValues[size_t(i)]->text() != text) FStateValues[size_t(i)]->setText(text);
    }
}

void TPageOBDTroubleCodes::UpdateCyclicValues() {
    // New error data (a read, a clear, a connection resumed or broken) shows at once.
    if (FModule && FModule->GetMemOBDClearRequired()) RebuildLists();
}

void TPageOBDTroubleCodes::UpdateGUIToHardware() {
    // The lists stay enabled; only the frame and state groups are greyed while disconnected.
    const bool connected = Connected();
    FGrBFreezeFrame->setEnabled(connected);
    FGrBState->setEnabled(connected);
}

void TPageOBDTroubleCodes::UpdateUI(bool) {
    UpdateGUIToHardware();
    RebuildLists();
}

} // namespace w5
