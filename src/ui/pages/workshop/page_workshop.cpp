#include "ui/pages/workshop/page_workshop.h"

#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "platform/pc_identity.h"
#include "services/common.h"
#include "text/conversions.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"
#include "ui/framework/common_ui.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <mutex>

namespace w5 {

namespace {

// The text a grid cell holds when its entry of the ring is empty.
const QString BlankCell = QStringLiteral(" ");
// The grid's text is this many pixels smaller than its rows are high.
constexpr int GridFontDelta = 10;

QLabel* NewLabel(QWidget* Parent, const char* Name, const QString& Text) {
    auto* l = new QLabel(Text, Parent);
    if (Name) l->setObjectName(QString::fromLatin1(Name));
    return l;
}

// A value label keeps its size whatever it shows: a label that grew with its text would make
// its whole column lay out again on every new value.
QLabel* NewValueLabel(QWidget* Parent, const char* Name, const QString& DesignText, int Width) {
    QLabel* l = NewLabel(Parent, Name, DesignText);
    l->setFixedWidth(Width);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    return l;
}

QGroupBox* NewGroup(QWidget* Parent, const char* Name, const QString& Title) {
    auto* g = new QGroupBox(Title, Parent);
    g->setObjectName(QString::fromLatin1(Name));
    return g;
}

} // namespace

TPageWorkshop::TPageWorkshop(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module)
    : TBasePage(AOwner), FLogic(Logic), FModule(Module) {
    setObjectName(QStringLiteral("PageWorkshop"));
    setWindowTitle(QStringLiteral("PageWorkshop"));
    QWidget* page = PnlPage();
    auto* root = new QHBoxLayout(page);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(8);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    root->addLayout(left, 5);

    // This computer.
    QGroupBox* code = NewGroup(page, "GrBComputerCode", Gettext("This computer code"));
    auto* codeLayout = new QHBoxLayout(code);
    FLblComputerCodeCaption = NewLabel(code, "LblComputerCodeCaption", QStringLiteral("FFFF-FFFF"));
    FLblComputerCodeCaption->setAlignment(Qt::AlignCenter);
    QFont big = FLblComputerCodeCaption->font();
    big.setBold(true);
    big.setPixelSize(22);
    FLblComputerCodeCaption->setFont(big);
    codeLayout->addWidget(FLblComputerCodeCaption);
    left->addWidget(code);

    // Periodic inspection.
    QGroupBox* inspection = NewGroup(page, "GrBInspectionInfo", Gettext("Inspection Info"));
    auto* il = new QGridLayout(inspection);
    il->setHorizontalSpacing(6);
    il->addWidget(NewLabel(inspection, "LblInspectionRatio", Gettext("Time/distance ratio")), 0, 0);
    il->addWidget(NewLabel(inspection, "LblInspectionRatioHour", QStringLiteral("1h = ")), 0, 1, Qt::AlignRight);
    FCmBInspectionRatio = new QComboBox(inspection);
    FCmBInspectionRatio->setObjectName(QStringLiteral("CmBInspectionRatio"));
    for (int km = 20; km <= 100; km += 5) FCmBInspectionRatio->addItem(QString::number(km));
    FCmBInspectionRatio->setMaxVisibleItems(17);
    il->addWidget(FCmBInspectionRatio, 0, 2);
    il->addWidget(NewLabel(inspection, "LblInspectionRatioUnit", QStringLiteral("[km]")), 0, 3);
    il->addWidget(NewLabel(inspection, "LblNextInspection", Gettext("Next inspection in")), 1, 0, 1, 2);
    FCmBNextInspection = new QComboBox(inspection);
    FCmBNextInspection->setObjectName(QStringLiteral("CmBNextInspection"));
    FCmBNextInspection->addItem(Gettext("Disabled"));
    for (const char* km : {"1000", "2000", "5000", "7000", "10000", "15000", "20000"})
        FCmBNextInspection->addItem(QString::fromLatin1(km));
    // Its column is as wide as the longest item: measured again when a larger window scales the
    // font, not only once at the first show.
    FCmBNextInspection->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    il->addWidget(FCmBNextInspection, 1, 2);
    il->addWidget(NewLabel(inspection, "LblNextInspectionUnit", QStringLiteral("[km]")), 1, 3);
    il->addWidget(NewLabel(inspection, "LblNextInspectionIn", Gettext("Distance left")), 2, 0, 1, 2);
    QLabel* distance = NewValueLabel(inspection, "LblNextInspectionInValue", QStringLiteral("0"), 80);
    il->addWidget(distance, 2, 2);
    il->addWidget(NewLabel(inspection, "LblNextInspectionInUnit", QStringLiteral("[km]")), 2, 3);
    FBtBSetNextInspection = new QPushButton(Gettext("Set"), inspection);
    FBtBSetNextInspection->setObjectName(QStringLiteral("BtBSetNextInspection"));
    FBtBSetNextInspection->setMinimumWidth(90);
    connect(FBtBSetNextInspection, &QPushButton::clicked, this, [this] { BtBSetNextInspectionClick(); });
    il->addWidget(FBtBSetNextInspection, 3, 2, 1, 2, Qt::AlignRight);
    il->setColumnStretch(0, 1);
    left->addWidget(inspection);

    // Working time.
    QGroupBox* work = NewGroup(page, "GrBWorkTime", Gettext("Gas ECU working time [days:hrs:min:sec]"));
    auto* wl = new QGridLayout(work);
    const QString zero = QStringLiteral("000:00:00:00");
    wl->addWidget(NewLabel(work, "LblDeviceWorkTimeOnPetrol", Gettext("On petrol:")), 0, 0);
    QLabel* petrol = NewValueLabel(work, "LblDeviceWorkTimeOnPetrolVal", zero, 120);
    wl->addWidget(petrol, 0, 1);
    wl->addWidget(NewLabel(work, "LblDeviceWorkTimeOnGas", Gettext("On gas:")), 1, 0);
    QLabel* gas = NewValueLabel(work, "LblDeviceWorkTimeOnGasVal", zero, 120);
    wl->addWidget(gas, 1, 1);
    wl->addWidget(NewLabel(work, "LblDeviceWorkTimeTotal", Gettext("Total:")), 2, 0);
    QLabel* total = NewValueLabel(work, "LblDeviceWorkTimeTotalVal", zero, 120);
    wl->addWidget(total, 2, 1);
    wl->setColumnStretch(0, 1);
    left->addWidget(work);
    left->addStretch(1);

    // The ECU's record of changes.
    QGroupBox* changes = NewGroup(page, "GrBChangesList", Gettext("Changes list"));
    auto* cl = new QVBoxLayout(changes);
    QGroupBox* first = NewGroup(changes, "GrBFirstModification", Gettext("First settings modification"));
    auto* fl = new QGridLayout(first);
    fl->addWidget(NewLabel(first, "LblFirstPCTimeAndDateCaption", Gettext("Date:")), 0, 0);
    QLabel* firstDate = NewValueLabel(first, "LblFirstPCTimeAndDate", QStringLiteral("YYYY-MM-DD"), 140);
    fl->addWidget(firstDate, 0, 1);
    fl->addWidget(NewLabel(first, "LblFirstPCComputerCodeCaption", Gettext("Computer code:")), 1, 0);
    QLabel* firstCode = NewValueLabel(first, "LblFirstPCComputerCode", QStringLiteral("FFFF-FFFF"), 140);
    fl->addWidget(firstCode, 1, 1);
    fl->setColumnStretch(0, 1);
    cl->addWidget(first);
    QGroupBox* last = NewGroup(changes, "GrBLastChangesList", Gettext("Last changes list"));
    auto* ll = new QVBoxLayout(last);
    FStGLastChangesList = new QTableWidget(1 + ChangeSlots, 2, last);
    QTableWidget* grid = FStGLastChangesList;
    grid->setObjectName(QStringLiteral("StGLastChangesList"));
    // The header is the grid's first row, as in a string grid with one fixed row: no header
    // views, no scroll bars, nothing to edit or select.
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    for (int r = 0; r <= ChangeSlots; ++r) {
        for (int c = 0; c < 2; ++c) {
            auto* item = new QTableWidgetItem(r == 0 ? QString() : BlankCell);
            item->setFlags(Qt::ItemIsEnabled);
            if (r == 0) {
                item->setBackground(grid->palette().brush(QPalette::Button));
                item->setTextAlignment(Qt::AlignCenter);
            }
            grid->setItem(r, c, item);
        }
    }
    // The scroll area lays its viewport out in its own resize handler, after a filter on the
    // grid would have run: the viewport's resize is when the grid's new size is known.
    FGridViewport = grid->viewport();
    FGridViewport->installEventFilter(this);
    ll->addWidget(grid, 1);
    cl->addWidget(last, 1);
    root->addWidget(changes, 6);

    FGated = {code, inspection, changes, work};
    // The design text gives way to the code this PC sends with every readings request.
    FLblComputerCodeCaption->setText(GetSystemVolumeSerialNumberStr());
    RetranslateUI();

    // Bindings: every value the page shows is a UI variable of the ECU module.
    if (!FLogic || !FModule) return;
    TBindingEngine& b = FLogic->Bindings();
    const TBindOptions shown{boReadOnly, boFormatted};
    const QString caption = QStringLiteral("Caption");
    auto bind = [&](const char* Name, QWidget* Control, const QString& Property, TBindOptions Options,
                    const QString& Event = {}) {
        if (TVariable* v = U(QString::fromLatin1(Name))) b.Bind(v, Control, Property, Options, Event);
    };
    bind("FirstPCtimeAndDate", firstDate, caption, shown);
    bind("FirstPCcomputerCode", firstCode, caption, shown);
    FLastModificationIdx = U(QStringLiteral("LastModificationIdx"));
    for (int i = 0; i < ChangeSlots; ++i) {
        FChangeDates[size_t(i)] = U(QStringLiteral("LastChangesPCtimeAndDate_%1_").arg(i));
        FChangeCodes[size_t(i)] = U(QStringLiteral("LastChangesPCcomputerCode_%1_").arg(i));
    }
    if (FLastModificationIdx)
        b.BindReadOnly(FLastModificationIdx, grid, [this](const TVariableChange&) { RebuildLastChanges(); });
    const QString itemIndex = QStringLiteral("ItemIndex"), onChange = QStringLiteral("OnChange");
    bind("InspectionTimeDistRatio", FCmBInspectionRatio, itemIndex, {boReadWrite, boFormatted, boOneBased}, onChange);
    bind("NextInspectionDistance", FCmBNextInspection, itemIndex, {boReadWrite, boFormatted, boDisabledItem}, onChange);
    bind("LeftInspectionDistance", distance, caption, shown);
    bind("RealWorkTimeOnPetrol", petrol, caption, shown);
    bind("RealWorkTimeOnGas", gas, caption, shown);
    bind("LocalTotalWorkTime", total, caption, shown);
}

TVariable* TPageWorkshop::U(const QString& Name) const { return FModule ? FModule->UIState().Var(Name) : nullptr; }

QString TPageWorkshop::ReleaseHint() { return Gettext("Available from version:") + QStringLiteral(" 4.0B"); }

bool TPageWorkshop::ReleaseFromB() const { return FModule && FModule->ReleaseFrom('B'); }

void TPageWorkshop::UpdateControlSize(QWidget* AControl) {
    if (AControl && AControl != FStGLastChangesList) return;
    QTableWidget* grid = FStGLastChangesList;
    TCommonUI::ResizeStringGridColumnsEqual(grid);
    TCommonUI::ResizeStringGridRowsEqualFont(grid, GridFontDelta);
    // Tall rows in narrow columns: the font is also kept small enough for a whole date to fit.
    QFont font = grid->font();
    const int room = grid->columnWidth(0) - 12; // the cell's margins and grid line
    const QString widest = QStringLiteral("0000-00-00 00:00");
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(widest) > room)
        font.setPixelSize(font.pixelSize() - 1);
    grid->setFont(font);
}

bool TPageWorkshop::eventFilter(QObject* Watched, QEvent* Event) {
    // Compared by address: the grid may be half destroyed when its viewport's last events come.
    if (Event->type() == QEvent::Resize && Watched == FGridViewport) UpdateControlSize(FStGLastChangesList);
    return TBasePage::eventFilter(Watched, Event);
}

void TPageWorkshop::RetranslateUI() {
    FStGLastChangesList->item(0, 0)->setText(Gettext("Date"));
    FStGLastChangesList->item(0, 1)->setText(Gettext("Computer code"));
}

void TPageWorkshop::SetThreadOptions(bool PageActive) {
    if (!FLogic) return;
    TManager& m = FLogic->Mgr();
    const TThreadOptions options = m.ThreadOptions();
    // After each settings write the worker reads the changes list again, while this page shows.
    m.SetThreadOptions(PageActive ? options + TThreadOptions{optGetChangesList}
                                  : options - TThreadOptions{optGetChangesList});
}

void TPageWorkshop::UpdateUI(bool PageActive) {
    if (PageActive && FLogic) FLogic->CopyFromDevState(snAppChanges, {vcopyReadOnly, vcopyWriteOnly});
    RebuildLastChanges();
}

void TPageWorkshop::RebuildLastChanges() {
    if (!ReleaseFromB() || !FLastModificationIdx) return;
    struct TRow {
        QString Date, Code;
    };
    std::array<TRow, ChangeSlots> rows;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        // The index comes from the device: a value past the ring is taken round it rather than
        // read beyond the five entries.
        int i = FLastModificationIdx->IntValue() % ChangeSlots;
        if (i < 0) i += ChangeSlots;
        for (TRow& row : rows) {
            TVariable* date = FChangeDates[size_t(i)];
            TVariable* code = FChangeCodes[size_t(i)];
            const int32_t packed = date ? date->IntValue() : 0;
            if (packed < 1 || !code) {
                row = {BlankCell, BlankCell};
            } else {
                row = {DecodeTimeAndDateStr(uint32_t(packed)), ComputerCodeText(uint32_t(code->IntValue()))};
            }
            i = i <= 0 ? ChangeSlots - 1 : i - 1;
        }
    }
    // This PC's own modifications stand out in red.
    const QString own = FLblComputerCodeCaption->text();
    const QColor normal = FStGLastChangesList->palette().color(QPalette::WindowText);
    for (int r = 1; r <= ChangeSlots; ++r) {
        const TRow& row = rows[size_t(r - 1)];
        FStGLastChangesList->item(r, 0)->setText(row.Date);
        QTableWidgetItem* codeItem = FStGLastChangesList->item(r, 1);
        codeItem->setText(row.Code);
        codeItem->setForeground(row.Code == own ? QColor(Qt::red) : normal);
    }
}

void TPageWorkshop::UpdateGUIToHardware() {
    const bool compatible = FLogic && FLogic->Mgr().DeviceCompatible();
    const bool enable = !compatible || ReleaseFromB();
    // A disabled widget gets no tool-tip events: the hint goes on an overlay that still shows it.
    for (QGroupBox* group : FGated) {
        if (CommonUI) {
            CommonUI->EnableControls(group, enable, false, ReleaseHint());
        } else {
            group->setEnabled(enable);
            group->setToolTip(enable ? QString() : ReleaseHint());
        }
    }
}

bool TPageWorkshop::SettingsAction(TSettingsButton Action, bool Perform) {
    if (!ReleaseFromB()) return false;
    switch (Action) {
    case sbRead:
        if (Perform) {
            FModule->GetChangesList();
            RefreshAfterRequest();
        }
        return true;
    case sbWrite:
        if (Perform) {
            FModule->DoAction(doACT_APP_setNextInspection);
            FModule->GetChangesList();
            RefreshAfterRequest();
        }
        return true;
    case sbStandard: return false; // the page has no standard values
    }
    return false;
}

void TPageWorkshop::RefreshAfterRequest() {
    if (!FLogic) return;
    if (FLogic->IsMainThread()) {
        UpdateUI(true);
    } else {
        FLogic->Mgr().SetUpdateUIRequired(true);
    }
}

void TPageWorkshop::BtBSetNextInspectionClick() {
    if (!FLogic || !FModule || !FLogic->AuthorizedAction()) {
        Beep();
        return;
    }
    if (!Common || !Common->WarrantyYesNoQuestion(Gettext("Save inspection settings?"))) return;
    // The worker and the main timer stay stopped, and the hourglass shows, until the ECU has
    // taken the settings and the page shows what it now holds; both come back on every way out.
    TTimersStopped timers(*FLogic, FBtBSetNextInspection->objectName());
    TWaitCursor cursor(*FLogic);
    FModule->DoAction(doACT_APP_setNextInspection);
    FModule->GetChangesList();
    UpdateUI(true);
    if (FLogic->UIState()) FLogic->UIState()->SetModified(false);
}

void TPageWorkshop::Beep() {
    if (OnBeep) {
        OnBeep();
    } else {
        QApplication::beep();
    }
}

} // namespace w5
