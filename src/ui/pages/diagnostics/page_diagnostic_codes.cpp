/*
 * The diagnostic-codes page lists the errors the ECU has recorded: one row for each error whose
 * occurrence count is not zero, with its lamp code, age, "present" box, freeze-frame mark and
 * action, and below the grid the freeze frame of the chosen row. UpdateUI copies the error and
 * freeze-frame state into the UI variables. RebuildGrid reads them under TVariable's atomic
 * section into rows and stores the error number, state and frame number in item roles.
 * TErrorCellDelegate paints from those roles, and ShowFreezeFrame reads them to fill the panel.
 * Column widths follow the viewport's size through the event filter. A double click or the context
 * menu leads to the action settings.
 */
#include "ui/pages/diagnostics/page_diagnostic_codes.h"

#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "text/format.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"
#include "ui/framework/common_ui.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <mutex>

namespace w5 {

namespace {

// Design widths of the eight columns, for a grid whose client area is their sum.
constexpr std::array<int, TPageDiagnosticCodes::ColumnCount> DesignWidths{40, 78, 240, 50, 64, 48, 90, 150};
// The sum of DesignWidths (760); UpdateControlSize scales each column by client width / 760.
constexpr int DesignClientWidth = 40 + 78 + 240 + 50 + 64 + 48 + 90 + 150;
constexpr int LampSize = 12;

const char* const Descriptions[TPageDiagnosticCodes::ErrorCount] = {
    N_("ERR_PETROL_INJ_NO_SIGNAL_CYL1"), N_("ERR_PETROL_INJ_NO_SIGNAL_CYL2"), N_("ERR_PETROL_INJ_NO_SIGNAL_CYL3"),
    N_("ERR_PETROL_INJ_NO_SIGNAL_CYL4"), N_("ERR_PETROL_INJ_NO_SIGNAL_CYL5"), N_("ERR_PETROL_INJ_NO_SIGNAL_CYL6"),
    N_("ERR_PETROL_INJ_NO_SIGNAL_CYL7"), N_("ERR_PETROL_INJ_NO_SIGNAL_CYL8"), N_("ERR_GAS_INJ_MALFUNCTION_CYL1"),
    N_("ERR_GAS_INJ_MALFUNCTION_CYL2"),  N_("ERR_GAS_INJ_MALFUNCTION_CYL3"),  N_("ERR_GAS_INJ_MALFUNCTION_CYL4"),
    N_("ERR_GAS_INJ_MALFUNCTION_CYL5"),  N_("ERR_GAS_INJ_MALFUNCTION_CYL6"),  N_("ERR_GAS_INJ_MALFUNCTION_CYL7"),
    N_("ERR_GAS_INJ_MALFUNCTION_CYL8"),  N_("ERR_T_RED_SENSOR_SHORT"),        N_("ERR_T_RED_SENSOR_OPEN"),
    N_("ERR_T_GAS_SENSOR_SHORT"),        N_("ERR_T_GAS_SENSOR_OPEN"),         N_("ERR_VALVE_SHORT"),
    N_("ERR_VALVE_OPEN"),                N_("ERR_LOW_GAS_PRESSURE"),          N_("ERR_REDUCER_TOO_COLD"),
    N_("ERR_PETROL_INJ_MERGED"),         N_("ERR_GAS_INJ_MERGED"),            N_("ERR_GAS_TOO_HOT"),
    N_("ERR_CONTROL_PANEL_MALFUNCTION"), N_("ERR_SENSORS_UNIT_MALFUNCTION"),  N_("ERR_HIGH_PCB_TEMPERATURE"),
    N_("ERR_LOW_VOLTAGE"),               N_("ERR_TOO_HIGH_PRESSURE"),
};

// What the "Action" column shows for the actions 0 … 2.
const char* const ActionTexts[] = {N_("Do not signal"), N_("Switch to petrol"), N_("Petrol with auto-return")};

// The freeze frame's fields in the order the panel shows them, with their captions and hints.
struct TFrameField {
    const char* Member;
    const char* Caption;
    const char* Hint;
};
const TFrameField FrameFields[TPageDiagnosticCodes::FreezeFrameFields] = {
    {"ErrorCode", N_("Error number"), N_("Error number")},
    {"Rpm", N_("RPM"), N_("Engine revolutions per minute")},
    {"Tb", N_("Petrol inj. time"), N_("Petrol injection time")},
    {"Tg", N_("Gas inj. time"), N_("Gas injection time")},
    {"Psys", N_("Pressure"), N_("Pressure")},
    {"Pcol", N_("Vacuum"), N_("Vacuum")},
    {"SupplyVolt", N_("Supply voltage"), N_("Supply voltage")},
    {"OccursCount", N_("Frame occurrence count"), N_("Frame occurrence count")},
    {"Tgas", N_(" Gas temp."), N_("Gas temperature")},
    // The name the ECU's error table gives this sensor ("Reducer temp. sensor: ..."), and the
    // readings' and the recorder's.
    {"Tred", N_("Reducer temp."), N_("Reducer temperature")},
    {"LoadTb", N_(" Load (petrol)"), N_("Load of petrol injectors")},
    {"LoadTg", N_(" Load (gas)"), N_("Load of gas injectors")},
};

// Each letter of a flash code picks a lamp: 'R' bright red, 'r' dark red, 'G' bright green, and
// any other letter dark green.
QPixmap LampImage(QChar Letter) {
    QColor colour;
    if (Letter == QLatin1Char('R')) colour = QColor(255, 0, 0);
    else if (Letter == QLatin1Char('r')) colour = QColor(96, 0, 0);
    else if (Letter == QLatin1Char('G')) colour = QColor(0, 230, 0);
    else colour = QColor(0, 80, 0);
    QPixmap p(LampSize, LampSize);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(40, 40, 40));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0.5, 0.5, LampSize - 1, LampSize - 1));
    return p;
}

// A sheet of paper with lines: the ECU kept a record of the engine's state.
QPixmap FrameImage() {
    QPixmap p(14, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setPen(QColor(30, 60, 140));
    painter.setBrush(QColor(225, 235, 255));
    painter.drawRect(0, 0, 13, 15);
    for (int y = 4; y <= 12; y += 4) painter.drawLine(3, y, 10, y);
    return p;
}

// Draws the lamps of the flash code, the "Present" check box and the freeze-frame mark; other
// cells draw as usual.
class TErrorCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QStyledItemDelegate::paint(Painter, Option, Index);
        // Row 0 is the header, so none of the custom marks is drawn there.
        if (Index.row() == 0) return;
        const QRect r = Option.rect;
        switch (Index.column()) {
        case TPageDiagnosticCodes::colFlashCode: {
            const QString code = TPageDiagnosticCodes::FlashCode(Index.data(TPageDiagnosticCodes::RoleErrorNumber).toInt());
            if (!Index.data(TPageDiagnosticCodes::RoleErrorNumber).toInt()) return;
            // The lamps sit LampSize + 2 pixels apart from the cell's left edge. A '-' leaves its
            // slot empty, so the lamps keep their places.
            int x = r.left() + 4;
            const int y = r.top() + (r.height() - LampSize) / 2;
            for (QChar c : code) {
                if (c != QLatin1Char('-')) Painter->drawPixmap(x, y, LampImage(c));
                x += LampSize + 2;
            }
            return;
        }
        case TPageDiagnosticCodes::colPresent: {
            // The page's states are 2 and 3: the boxes show greyed, as nothing here can be ticked.
            const int state = Index.data(TPageDiagnosticCodes::RoleState).toInt();
            QStyleOptionButton box;
            // This falls back to the application style when the option carries no widget.
            const QStyle* style = Option.widget ? Option.widget->style() : QApplication::style();
            const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth), style->pixelMetric(QStyle::PM_IndicatorHeight));
            box.rect = QRect(r.center() - QPoint(size.width() / 2, size.height() / 2), size);
            // Bit 0 of the state ticks the box. Only states below 2 are enabled, so state 3 is a
            // greyed tick and state 2 a greyed empty box.
            box.state = (state & 1 ? QStyle::State_On : QStyle::State_Off) | (state < 2 ? QStyle::State_Enabled : QStyle::State_None);
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, Painter, Option.widget);
            return;
        }
        case TPageDiagnosticCodes::colFreezeFrame: {
            if (!Index.data(TPageDiagnosticCodes::RoleFreezeFrame).toInt()) return;
            // The icon is painted once and then reused for every cell that has a frame.
            static const QPixmap image = FrameImage();
            Painter->drawPixmap(r.center() - QPoint(image.width() / 2, image.height() / 2), image);
            return;
        }
        default: return;
        }
    }
};

QLabel* NewLabel(QWidget* Parent, const QString& Name, const QString& Text) {
    auto* l = new QLabel(Text, Parent);
    l->setObjectName(Name);
    return l;
}

} // namespace

TPageDiagnosticCodes::TPageDiagnosticCodes(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module)
    : TBasePage(AOwner), FLogic(Logic), FModule(Module) {
    setObjectName(QStringLiteral("PageDiagnosticCodes"));
    setWindowTitle(QStringLiteral("PageDiagnosticCodes"));
    QWidget* page = PnlPage();
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(6);

    // The grid starts with two rows; RetranslateUI calls RebuildGrid, which sets the real row
    // count.
    FStGErrors = new QTableWidget(2, ColumnCount, page);
    QTableWidget* grid = FStGErrors;
    grid->setObjectName(QStringLiteral("StGErrors"));
    // The header is the grid's first row, as in a string grid with one fixed row.
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setItemDelegate(new TErrorCellDelegate(grid));
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The column widths depend on the viewport's width, so its resizes are watched rather than the
    // table's (see eventFilter).
    FGridViewport = grid->viewport();
    FGridViewport->installEventFilter(this);
    // Moving to another row shows that row's freeze frame. Row 0 or none clears the panel.
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int Row) { ShowFreezeFrame(Row); });
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ShowFreezeFrame(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { ActionSettings(); });
    root->addWidget(grid, 1);

    FActActionSettings = new QAction(this);
    FActActionSettings->setObjectName(QStringLiteral("ActActionSettings"));
    connect(FActActionSettings, &QAction::triggered, this, [this] { ActionSettings(); });
    FPopupSeparator = new QAction(this);
    FPopupSeparator->setSeparator(true);
    // Actions added later by SetPopupActions go in front of this separator, so "Action settings"
    // stays last in the menu.
    grid->addAction(FPopupSeparator);
    grid->addAction(FActActionSettings);

    FLblNoErrors = NewLabel(page, QStringLiteral("LblNoErrors"), QString());
    FLblNoErrors->setAlignment(Qt::AlignCenter);
    QFont bold = FLblNoErrors->font();
    bold.setBold(true);
    FLblNoErrors->setFont(bold);
    root->addWidget(FLblNoErrors);

    FPnlWarning = new QWidget(page);
    FPnlWarning->setObjectName(QStringLiteral("PnlWarning"));
    FPnlWarning->setAutoFillBackground(true);
    FPnlWarning->setStyleSheet(QStringLiteral("#PnlWarning { background: #FFFF00; } QLabel { color: #C00000; }"));
    auto* wl = new QHBoxLayout(FPnlWarning);
    FLblWarning = NewLabel(FPnlWarning, QStringLiteral("LblWarning"), QString());
    FLblWarning->setFont(bold);
    FLblWarning->setAlignment(Qt::AlignCenter);
    wl->addWidget(FLblWarning);
    root->addWidget(FPnlWarning);

    FGrBFreezeFrame = new QGroupBox(Gettext("No freeze frame"), page);
    FGrBFreezeFrame->setObjectName(QStringLiteral("GrBFreezeFrame"));
    auto* fl = new QHBoxLayout(FGrBFreezeFrame);
    // Three columns of four fields each; field f = 4c + r follows FrameFields' order, so the third
    // column holds the gas and reducer temperatures and both loads.
    for (int c = 0; c < 3; ++c) {
        auto* column = new QWidget(FGrBFreezeFrame);
        column->setObjectName(QStringLiteral("PnlFreezeFrame%1").arg(c + 1));
        auto* cl = new QGridLayout(column);
        cl->setContentsMargins(2, 0, 2, 0);
        for (int r = 0; r < 4; ++r) {
            const int f = 4 * c + r;
            QLabel* caption = NewLabel(column, QStringLiteral("LblFreezeFrameCaption%1").arg(f + 1), QString());
            QLabel* value = NewLabel(column, QStringLiteral("LblFreezeFrameValue%1").arg(f + 1), QStringLiteral("---"));
            FFreezeFrameCaptions[size_t(f)] = caption;
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setFont(bold);
            cl->addWidget(caption, r, 0);
            cl->addWidget(value, r, 1);
            FFreezeFrameValues[size_t(f)] = value;
        }
        cl->setColumnStretch(0, 1);
        cl->setColumnStretch(1, 1);
        fl->addWidget(column, 1);
        FFreezeFrameColumns[size_t(c)] = column;
    }
    root->addWidget(FGrBFreezeFrame);

    // Without a module no variable is looked up; RebuildGrid then lists nothing, because it checks
    // FModule first.
    if (FModule) {
        for (int i = 0; i < ErrorCount; ++i) {
            const QString p = Format("EepromError_%d_", {i});
            // Each error n (0-based here) has its own variable group "EepromError_n_…". The four
            // names are its action, its count, its overflow flag and its last-occurrence stamp.
            FErrors[size_t(i)] = {U(p + QStringLiteral("Action")), U(p + QStringLiteral("OccursCount")),
                                  U(p + QStringLiteral("TimeOfLastOccurOverflow")), U(p + QStringLiteral("TimeOfLastOccur"))};
        }
        for (int i = 0; i < 4; ++i) FActualErrorsByte[size_t(i)] = U(Format("ActualErrorsByte_%d_", {i}));
        // Each freeze frame k has one variable per FrameFields entry, named "FreezeFrame_k_" plus
        // the field's member name. Index 0 is always the frame's error number.
        for (int k = 0; k < FreezeFrameCount; ++k)
            for (int f = 0; f < FreezeFrameFields; ++f)
                FFrames[size_t(k)][size_t(f)] =
                    U(Format("FreezeFrame_%d_", {k}) + QString::fromLatin1(FrameFields[f].Member));
        FWorkTimeOnPetrol = U(QStringLiteral("RealWorkTimeOnPetrol"));
        FWorkTimeOnGas = U(QStringLiteral("RealWorkTimeOnGas"));
        FOptionEngineHemi = U(QStringLiteral("OptionEngineHemi"));
        FLocalEditErrorAction = U(QStringLiteral("LocalEditErrorAction"));
    }
    RetranslateUI();
}

TVariable* TPageDiagnosticCodes::U(const QString& Name) const { return FModule ? FModule->UIState().Var(Name) : nullptr; }

bool TPageDiagnosticCodes::ReleaseFromC() const { return FModule && FModule->ReleaseFrom('C'); }

QString TPageDiagnosticCodes::ErrorName(int Number) { return Format("E%.03d", {Number}); }

QString TPageDiagnosticCodes::ErrorDescription(int Number) {
    return Number >= 1 && Number <= ErrorCount ? Gettext(Descriptions[Number - 1]) : QString();
}

QString TPageDiagnosticCodes::FlashCode(int Number) {
    // Errors 1–8 share one code, and so do errors 9–16. Errors 17–26 have one code each. Any other
    // number gets "----", which paints no lamp.
    if (Number >= 1 && Number <= 8) return QStringLiteral("RGgg");
    if (Number >= 9 && Number <= 16) return QStringLiteral("RgGg");
    static const char* const Codes[] = {"rGGg", "RGGg", "rGgG", "RGgG", "rgGG", "RgGG", "Rggg", "rggG", "rGgg", "rgGg"};
    if (Number >= 17 && Number <= 26) return QString::fromLatin1(Codes[Number - 17]);
    return QStringLiteral("----");
}

QString TPageDiagnosticCodes::LastTimeText(int Overflow, int TimeOfLastOccur, int PetrolSeconds, int GasSeconds) {
    if (Overflow >= 1) return QStringLiteral(">255 ") + Gettext("h");
    // The ECU stamps an error with the low byte of its whole working hours (petrol plus gas);
    // without the overflow bit fewer than 256 hours have passed, so the difference is taken round
    // the byte: a stamp from before the counter wrapped is not a negative age.
    const int now = (PetrolSeconds / 3600 + GasSeconds / 3600) % 256;
    // Example: 100 h on petrol and 200 h on gas give now = 300 % 256 = 44. A stamp of 250 gives
    // (44 − 250) % 256 = −206, +256 = 50, so 50 h.
    const int hours = ((now - TimeOfLastOccur) % 256 + 256) % 256;
    return Format("%d ", {hours}) + Gettext("h");
}

void TPageDiagnosticCodes::UpdateControlSize(QWidget* AControl) {
    // The helper may be asked about other controls; null or the grid resizes it, anything else is
    // ignored.
    if (AControl && AControl != FStGErrors) return;
    QTableWidget* grid = FStGErrors;
    const int client = grid->viewport()->width();
    // Each column its designed share of the width, at least what its heading needs (headings
    // run longer in other languages); the description takes the rest, so the columns fill the
    // grid exactly.
    const QFontMetrics fm(grid->font());
    std::array<int, ColumnCount> widths{};
    int others = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        if (c == colDescription) continue;
        const QTableWidgetItem* heading = grid->rowCount() > 0 ? grid->item(0, c) : nullptr;
        const int needed = heading ? fm.horizontalAdvance(heading->text()) + 10 : 0;
        // With a 1520-pixel client area each column gets twice its design width (+0.5 rounds to
        // the nearest pixel), unless its heading plus 10 px of padding needs more.
        widths[size_t(c)] = std::max(int(DesignWidths[size_t(c)] * double(client) / DesignClientWidth + 0.5), needed);
        others += widths[size_t(c)];
    }
    // The description takes what is left but never less than 10 px, even when the other columns
    // already overrun the width.
    widths[colDescription] = std::max(10, client - others);
    for (int c = 0; c < ColumnCount; ++c) grid->setColumnWidth(c, widths[size_t(c)]);
    const int height = QFontMetrics(grid->font()).height() + 6;
    for (int r = 0; r < grid->rowCount(); ++r) grid->setRowHeight(r, height);
}

bool TPageDiagnosticCodes::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Resize && Watched == FGridViewport) UpdateControlSize(FStGErrors);
    return TBasePage::eventFilter(Watched, Event);
}

void TPageDiagnosticCodes::RetranslateUI() {
    static const char* const Headers[ColumnCount] = {N_("Error"), N_("Flash code"), N_("Description"), N_("Count"),
                                                     N_("Last time"), N_("Present"), N_("Freeze frame"), N_("Action")};
    for (int c = 0; c < ColumnCount; ++c) {
        QTableWidgetItem* item = FStGErrors->item(0, c);
        if (!item) {
            item = new QTableWidgetItem;
            // Header items are enabled but not selectable, so a row selection never highlights the
            // header.
            item->setFlags(Qt::ItemIsEnabled);
            item->setBackground(FStGErrors->palette().brush(QPalette::Button));
            item->setTextAlignment(Qt::AlignCenter);
            FStGErrors->setItem(0, c, item);
        }
        item->setText(Gettext(Headers[c]));
    }
    FActActionSettings->setText(Gettext("Action settings"));
    FActActionSettings->setToolTip(Gettext("Set actions for diagnostic codes"));
    FActActionSettings->setStatusTip(Gettext("Set actions for diagnostic codes"));
    FLblNoErrors->setText(Gettext("No registered diagnostic errors"));
    FLblWarning->setText(Gettext("Reducer temperature error - check sensor and measurement unit!"));
    for (int f = 0; f < FreezeFrameFields; ++f) {
        FFreezeFrameCaptions[size_t(f)]->setText(Gettext(FrameFields[f].Caption));
        FFreezeFrameCaptions[size_t(f)]->setToolTip(Gettext(FrameFields[f].Hint));
        FFreezeFrameValues[size_t(f)]->setToolTip(Gettext(FrameFields[f].Hint));
    }
    // The rows hold translated action texts, so they are rebuilt, and the headings may now need
    // other widths.
    RebuildGrid();
    UpdateControlSize(FStGErrors);
}

void TPageDiagnosticCodes::SetThreadOptions(bool PageActive) {
    if (!FLogic) return;
    TManager& m = FLogic->Mgr();
    const TThreadOptions options = m.ThreadOptions();
    // While the page shows, the worker reads the error memory again whenever the ECU reports a change.
    m.SetThreadOptions(PageActive ? options + TThreadOptions{optErrorsCodes} : options - TThreadOptions{optErrorsCodes});
}

void TPageDiagnosticCodes::UpdateUI(bool PageActive) {
    if (PageActive && FLogic) {
        // This pulls the latest error memory and freeze frames from the device state into the
        // page's variables before the grid reads them.
        FLogic->CopyFromDevState(snAppErrors, {vcopyReadOnly, vcopyWriteOnly});
        FLogic->CopyFromDevState(snAppFreezeFrame, {vcopyReadOnly, vcopyWriteOnly});
    }
    RebuildGrid();
}

void TPageDiagnosticCodes::RebuildGrid() {
    struct TRow {
        int Number = 0, State = 2, Frame = 0;
        QString Count, LastTime, Action;
    };
    std::vector<TRow> rows;
    // The first error's count variable is the check that the error variables were found at all.
    if (FModule && FErrors[0].OccursCount) {
        // The worker writes these variables too; the lock makes one rebuild see one consistent set
        // of values.
        std::lock_guard lock(TVariable::AtomicSection());
        uint32_t present = 0;
        for (int i = 0; i < 4; ++i)
            if (FActualErrorsByte[size_t(i)]) present |= uint32_t(FActualErrorsByte[size_t(i)]->IntValue() & 0xFF) << (8 * i);
        const int petrol = FWorkTimeOnPetrol ? FWorkTimeOnPetrol->IntValue() : 0;
        const int gas = FWorkTimeOnGas ? FWorkTimeOnGas->IntValue() : 0;
        const bool hemi = FOptionEngineHemi && FOptionEngineHemi->IntValue() != 0;
        for (int n = 1; n <= ErrorCount; ++n) {
            const TErrorVars& e = FErrors[size_t(n - 1)];
            if (!e.OccursCount || e.OccursCount->IntValue() == 0) continue;
            TRow row;
            row.Number = n;
            row.Count = e.OccursCount->Formatted();
            row.LastTime = LastTimeText(e.Overflow ? e.Overflow->IntValue() : 0,
                                        e.TimeOfLastOccur ? e.TimeOfLastOccur->IntValue() : 0, petrol, gas);
            row.State = present & (1u << (n - 1)) ? 3 : 2;
            // The first freeze frame whose error number matches is linked, stored 1-based so that
            // 0 means "no frame".
            for (int k = 0; k < FreezeFrameCount && !row.Frame; ++k)
                if (TVariable* code = FFrames[size_t(k)][0]; code && code->IntValue() == n) row.Frame = k + 1;
            const int action = e.Action ? e.Action->IntValue() : 0;
            // Action values outside 0 … 2 show as the bare number. On a HEMI engine errors 1–8
            // show "Internal / HEMI" whatever their action.
            if (action >= 3 || action < 0) row.Action = QString::number(action);
            else if (n <= 8 && hemi) row.Action = Gettext("Internal / HEMI");
            else row.Action = Gettext(ActionTexts[action]);
            rows.push_back(row);
        }
    }
    // Without errors the grid has its header only: an empty row would show a box to tick and a
    // selection for nothing, and "No registered diagnostic errors" says it.
    const bool none = rows.empty();
    QTableWidget* grid = FStGErrors;
    // Signals are blocked while rows change, so currentCellChanged does not fire midway;
    // ShowFreezeFrame is called once at the end instead.
    const QSignalBlocker block(grid);
    grid->setRowCount(1 + int(rows.size()));
    // New rows take row 0's height, the one UpdateControlSize set from the font.
    const int height = grid->rowHeight(0);
    bool warning = false;
    for (int r = 1; r <= int(rows.size()); ++r) {
        const TRow& row = rows[size_t(r - 1)];
        const QString texts[ColumnCount] = {row.Number ? ErrorName(row.Number) : QString(), QString(),
                                            ErrorDescription(row.Number), row.Count, row.LastTime, QString(), QString(),
                                            row.Action};
        for (int c = 0; c < ColumnCount; ++c) {
            QTableWidgetItem* item = grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                grid->setItem(r, c, item);
            }
            item->setText(texts[c]);
            // The column may cut a translation (the grid draws "..."): the whole text is the hint.
            item->setToolTip(texts[c]);
            item->setData(RoleErrorNumber, row.Number);
            item->setData(RoleState, row.State);
            item->setData(RoleFreezeFrame, row.Frame);
        }
        grid->setRowHeight(r, height);
        // Errors 17, 18 and 24 are the reducer-temperature sensor short, the open sensor and
        // "reducer too cold" in Descriptions, which is what the warning panel is about.
        warning |= row.Number == 17 || row.Number == 18 || row.Number == 24;
    }
    FLblNoErrors->setVisible(none);
    FPnlWarning->setVisible(warning);
    if (none) grid->setCurrentCell(-1, -1);
    else if (grid->currentRow() < 1) grid->setCurrentCell(1, 0);
    ShowFreezeFrame();
    grid->viewport()->update();
}

void TPageDiagnosticCodes::ShowFreezeFrame(int Row) {
    QTableWidget* grid = FStGErrors;
    // A negative row (the default) means the grid's current row.
    if (Row < 0) Row = grid->currentRow();
    QTableWidgetItem* item = Row >= 1 ? grid->item(Row, 0) : nullptr;
    const int number = item ? item->data(RoleErrorNumber).toInt() : 0;
    const int frame = item ? item->data(RoleFreezeFrame).toInt() : 0;
    // The panel shows only for an error row linked to an existing frame whose error-number
    // variable was found. This also guarantees vars[0] below is not null.
    const bool shown = number > 0 && frame >= 1 && frame <= FreezeFrameCount && FFrames[size_t(frame - 1)][0];
    FGrBFreezeFrame->setTitle(shown ? Gettext("Freeze frame for selected error:") : Gettext("No freeze frame"));
    for (QWidget* column : FFreezeFrameColumns) column->setVisible(shown);
    if (!shown) return;
    std::array<QString, FreezeFrameFields> texts;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        const auto& vars = FFrames[size_t(frame - 1)];
        auto valueWithUnit = [](TVariable* v) { return v ? Format("%s [%s]", {v->Formatted(), v->VarUnit()}) : QString(); };
        texts[0] = ErrorName(vars[0]->IntValue());
        // Fields 1–6 carry their unit. Field 7, the frame's occurrence count, shows without one.
        for (int f = 1; f <= 6; ++f) texts[size_t(f)] = valueWithUnit(vars[size_t(f)]);
        texts[7] = vars[7] ? vars[7]->Formatted() : QString();
        // The temperatures and loads are recorded from release C.
        const bool fromC = ReleaseFromC();
        for (int f = 8; f < FreezeFrameFields; ++f)
            texts[size_t(f)] = fromC ? valueWithUnit(vars[size_t(f)]) : QStringLiteral("---");
    }
    for (int f = 0; f < FreezeFrameFields; ++f) FFreezeFrameValues[size_t(f)]->setText(texts[size_t(f)]);
}

void TPageDiagnosticCodes::ActionSettings() {
    // The settings open only when the installer gave the enabling callback and it returns true.
    if (!ErrorSettingsEnabled || !ErrorSettingsEnabled()) return;
    const int row = FStGErrors->currentRow();
    // Row 0 is the header and −1 is no row: there is no error to open on.
    if (row < 1) return;
    QTableWidgetItem* item = FStGErrors->item(row, 0);
    const int number = item ? item->data(RoleErrorNumber).toInt() : 0;
    if (number > 0 && FLocalEditErrorAction) {
        // The dialog opens on this error's group.
        std::lock_guard lock(TVariable::AtomicSection());
        FLocalEditErrorAction->SetIntValue(number);
    }
    if (OnErrorSettings) OnErrorSettings();
}

void TPageDiagnosticCodes::SetPopupActions(const QList<QAction*>& Actions) {
    // Each action is inserted in front of the separator, so they appear in the order given, above
    // "Action settings". Null entries are skipped.
    for (QAction* a : Actions)
        if (a) FStGErrors->insertAction(FPopupSeparator, a);
}

void TPageDiagnosticCodes::UpdateGUIToHardware() {
    const bool compatible = FLogic && FLogic->Mgr().DeviceCompatible();
    // The third freeze-frame column is disabled, with the version hint, only when the manager
    // reports a compatible device that ReleaseFromC() does not accept.
    const bool enable = !compatible || ReleaseFromC();
    const QString hint = Gettext("Available from version:") + QStringLiteral(" 4.0C");
    QWidget* third = FFreezeFrameColumns[2];
    if (CommonUI) {
        CommonUI->EnableControls(third, enable, false, hint);
    } else {
        third->setEnabled(enable);
        third->setToolTip(enable ? QString() : hint);
    }
}

} // namespace w5
