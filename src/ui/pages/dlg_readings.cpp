/*
 * Builds the live readings dialog: eight cylinder rows of petrol and gas injection-time bars, an
 * RPM gauge, and captioned digital displays for averages, temperatures, pressures, loads and
 * supply voltage, each registered with FReadings against a UI-state variable. UpdateUI copies the
 * readings section from the device state while the page is active; UpdateCyclicValues then
 * refreshes the connection label, mirrors the off-line action into its checkbox and redraws every
 * registered view. The cylinder count binding and each resize lay the visible rows out by hand.
 * The connect, off-line and panel-switch handlers must be set before the dialog is shown, and
 * closing is refused while a settings write is pending.
 */
#include "ui/pages/dlg_readings.h"

#include "variables/colors.h"
#include "variables/errors.h"
#include "framework/manager.h"
#include "text/translation.h"
#include "devices/ecu/module.h"
#include "ui/framework/base_logic.h"
#include "ui/widgets/indicators.h"
#include "ui/pages/reading_views.h"
#include "services/common.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace w5 {

namespace {
// Converts through the colour's ARGB value.
QColor Qc(TColor c) { return QColor::fromRgba(ColorToArgb(c)); }
} // namespace

TDlgReadings::TDlgReadings(const TReadingsPanelContext& Context, QWidget* Parent)
    : QDialog(Parent), FContext(Context), FReadings(Context.Logic ? &Context.Logic->Bindings() : nullptr) {
    setObjectName(QStringLiteral("DlgReadings"));
    setWindowTitle(Gettext("Readings"));
    resize(796, 407);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    FPnlMain = new QWidget(this);
    FPnlMain->setObjectName(QStringLiteral("PnlLiveReadingsMain"));
    outer->addWidget(FPnlMain);
    auto* grid = new QGridLayout(FPnlMain);
    grid->setContentsMargins(4, 4, 4, 4);

    // Cylinder bars: petrol on the left, gas on the right, one row per cylinder.
    FPnlReadingsTb = new QGroupBox(Gettext("Injection time [ms]"), FPnlMain);
    FPnlReadingsTb->setObjectName(QStringLiteral("PnlReadingsTb"));
    auto* tbLayout = new QVBoxLayout(FPnlReadingsTb);
    FCylinders = new QWidget(FPnlReadingsTb);
    FCylinders->setObjectName(QStringLiteral("PnlReadingsCylinders"));
    FCylinders->setMinimumSize(300, 220);
    tbLayout->addWidget(FCylinders, 1);
    TBindingEngine* b = FContext.Logic ? &FContext.Logic->Bindings() : nullptr;
    TModuleW5* module = FContext.Module;
    // Null for every name when there is no module.
    auto U = [this](const QString& n) { return FContext.Module ? FContext.Module->UIState().Var(n) : nullptr; };
    for (int c = 1; c <= 8; ++c) {
        auto* row = new QWidget(FCylinders);
        row->setObjectName(QStringLiteral("PnlReadingsCyl%1").arg(c));
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        auto* num = new QLabel(QString::number(c), row);
        num->setFixedWidth(14);
        l->addWidget(num);
        for (int fuel = 0; fuel < 2; ++fuel) {
            auto* bar = new TBarIndicator(row);
            // Cylinder 3 gives "PrBReadingsTb3" for petrol (fuel 0) and "PrBReadingsTg3" for gas
            // (fuel 1).
            bar->setObjectName(QStringLiteral("%1%2").arg(fuel ? "PrBReadingsTg" : "PrBReadingsTb").arg(c));
            // Full scale is 50 for every bar.
            bar->SetMaximum(50);
            bar->SetFillColor(fuel ? QColor(0x30, 0xB0, 0x30) : QColor(0xE0, 0x40, 0x40));
            l->addWidget(bar, 1);
            (fuel ? FTg : FTb).push_back(bar);
            // E.g. "RealTimePetrol_3" and "RealTimeLPG_3" for cylinder 3.
            TVariable* v = U(QStringLiteral("%1_%2").arg(fuel ? "RealTimeLPG" : "RealTimePetrol").arg(c));
            FReadings.Add(bar, v, module, TReadingViews::BarShow(bar));
        }
        FRows.push_back(row);
    }
    // The bars span rows 0 to 2 of column 0, the averages sit below them in row 3.
    grid->addWidget(FPnlReadingsTb, 0, 0, 3, 1);

    auto* avg = new QGroupBox(Gettext("Average [ms]"), FPnlMain);
    avg->setObjectName(QStringLiteral("GrBReadingsAverage"));
    auto* avgL = new QHBoxLayout(avg);
    avgL->addWidget(Display(avg, "DgDReadingsValueTbAvg", "RealAvgTb", false));
    avgL->addWidget(Display(avg, "DgDReadingsValueTgAvg", "RealAvgTg", false));
    grid->addWidget(avg, 3, 0);

    FGauge = new TGauge(FPnlMain);
    FGauge->setObjectName(QStringLiteral("GugReadingsRPM"));
    // 0 to 8000 over 8 divisions puts a mark every 1000.
    FGauge->SetRange(0, 8000);
    FGauge->SetDivisions(8);
    FGauge->SetDialText(QStringLiteral("RPM"));
    FGauge->SetValueFormat(QStringLiteral("0000"));
    FReadings.Add(FGauge, U(QStringLiteral("RealRPM")), module,
                  TReadingViews::GaugeShow(FGauge, [](TVariable& v) { return Qc(v.GetColor(clWhite)); }));
    grid->addWidget(FGauge, 0, 1, 2, 1);

    FGrBTemperature = new QGroupBox(Gettext("Temperature [C.deg]"), FPnlMain);
    FGrBTemperature->setObjectName(QStringLiteral("GrBReadingsTemperature"));
    auto* tl = new QVBoxLayout(FGrBTemperature);
    tl->addWidget(Display(FGrBTemperature, "DgDReadingsValueTred", "RealTred", true));
    tl->addWidget(Display(FGrBTemperature, "DgDReadingsValueTgas", "RealTgas", true));
    tl->addWidget(Display(FGrBTemperature, "DgDReadingsValuePCB", "RealTempPCB", true));
    grid->addWidget(FGrBTemperature, 0, 2);

    auto* press = new QGroupBox(Gettext("Pressure [bar]"), FPnlMain);
    press->setObjectName(QStringLiteral("GrBReadingsPressure"));
    auto* pl = new QVBoxLayout(press);
    pl->addWidget(Display(press, "DgDReadingsValuePsys", "RealPsys", true));
    pl->addWidget(Display(press, "DgDReadingsValuePcol", "RealPcol", true));
    grid->addWidget(press, 1, 2);

    FGrBLoad = new QGroupBox(Gettext("Load [%]"), FPnlMain);
    FGrBLoad->setObjectName(QStringLiteral("GrBReadingsLoad"));
    auto* ll = new QHBoxLayout(FGrBLoad);
    ll->addWidget(Display(FGrBLoad, "DgDReadingsValueLoadTb", "RealLoadTb", false));
    ll->addWidget(Display(FGrBLoad, "DgDReadingsValueLoadTg", "RealLoadTg", false));
    ll->addWidget(Display(FGrBLoad, "DgDReadingsValueLoadEngine", "RealEngineLoad", false));
    grid->addWidget(FGrBLoad, 2, 1, 1, 2);

    auto* volt = new QGroupBox(Gettext("Supp. volt. [V]"), FPnlMain);
    volt->setObjectName(QStringLiteral("GrBReadingsVoltage"));
    auto* vl = new QHBoxLayout(volt);
    vl->addWidget(Display(volt, "DgDReadingsValueVoltage", "RealSupplyVoltage", true));
    grid->addWidget(volt, 3, 1);

    FPnlButtons = new QWidget(FPnlMain);
    FPnlButtons->setObjectName(QStringLiteral("PnlReadingsButtons"));
    auto* bl = new QHBoxLayout(FPnlButtons);
    bl->setContentsMargins(0, 0, 0, 0);
    FLblConnection = new QLabel(FPnlButtons);
    FLblConnection->setObjectName(QStringLiteral("LblReadingsConnection"));
    QFont bold = FLblConnection->font();
    bold.setBold(true);
    FLblConnection->setFont(bold);
    bl->addWidget(FLblConnection, 1);
    auto* connectBtn = new QPushButton(Gettext("Connect [Ctrl+R]"), FPnlButtons);
    connectBtn->setObjectName(QStringLiteral("BtnReadingsConnect"));
    connect(connectBtn, &QPushButton::clicked, this, [this] {
        if (ActDeviceConnect) ActDeviceConnect->trigger();
    });
    bl->addWidget(connectBtn);
    FChBOffLine = new QCheckBox(Gettext("Off-line"), FPnlButtons);
    FChBOffLine->setObjectName(QStringLiteral("ChBReadingsOffLine"));
    connect(FChBOffLine, &QCheckBox::clicked, this, [this](bool) {
        if (ActDeviceOffLine) ActDeviceOffLine->trigger();
    });
    bl->addWidget(FChBOffLine);
    grid->addWidget(FPnlButtons, 3, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 2);
    ArrangeCylinderRows(8);
    // Rows are laid out for eight until the count is known; the binding re-lays them whenever it
    // changes, and is skipped without bindings or the count variable.
    if (TVariable* n = U(QStringLiteral("ConfigCylindersCount")); b && n)
        b->BindReadOnly(n, FCylinders, [this](const TVariableChange& ch) { ArrangeCylinderRows(ch.Variable->IntValue()); });
}

TDlgReadings::~TDlgReadings() {
    // Drops the bindings of every control under FPnlMain, the bars and displays included, before
    // they are destroyed with the dialog.
    if (FContext.Logic) FContext.Logic->Bindings().UnbindControls(FPnlMain);
}

QWidget* TDlgReadings::Display(QGroupBox* Group, const char* Name, const char* Var, bool Coloured) {
    // Several displays share a group: each says what it shows, or the installer has to guess
    // which of three temperatures is the reducer's.
    auto* box = new QWidget(Group);
    box->setObjectName(QString::fromLatin1(Name) + QStringLiteral("Box"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* caption = new QLabel(box);
    // "DgDReadingsValueTred" loses its first three characters, giving "LblReadingsValueTred".
    caption->setObjectName(QStringLiteral("Lbl") + QString::fromLatin1(Name).mid(3)); // LblReadingsValue...
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    auto* d = new TDigitalDisplay(box);
    d->setObjectName(QString::fromLatin1(Name));
    d->setMinimumHeight(28);
    column->addWidget(d, 1);
    TVariable* v = FContext.Module ? FContext.Module->UIState().Var(QString::fromLatin1(Var)) : nullptr;
    const char* what = ReadingDescription(QString::fromLatin1(Var));
    // The unit follows the description, untranslated like the units everywhere on screen.
    const QString frame = v && !v->VarUnit().isEmpty() ? QStringLiteral("%1 [") + v->VarUnit() + QLatin1Char(']') : QString();
    if (what) TCommon::SetSourceText(caption, "text", QString::fromUtf8(what), frame);
    // Without a variable the display stays blank, has no tooltip and is not registered for
    // updates.
    if (!v) return box;
    d->setToolTip(v->VarHint());
    FReadings.Add(d, v, FContext.Module, TReadingViews::DisplayShow(d, [Coloured](TVariable& r) {
                      // Coloured displays take the variable's colour with yellow as default; the
                      // others are always yellow.
                      return Qc(Coloured ? r.GetColor(clYellow) : clYellow);
                  }));
    return box;
}

void TDlgReadings::ArrangeCylinderRows(int Count) {
    // The count is kept for resizes; 0 hides every row and leaves the fonts as they are.
    FCylinderCount = std::clamp(Count, 0, 8);
    const int n = FCylinderCount;
    const int H = FCylinders->height();
    for (int c = 1; c <= 8; ++c) {
        QWidget* row = FRows[size_t(c - 1)];
        const bool visible = c <= n;
        row->setVisible(visible);
        if (!visible) continue;
        // Rows are cut from the panel's height: with H = 221 and n = 4, row 1 spans 0 to 55, row 2
        // 55 to 110, and row 4 ends at 220, so neighbours share one pixel line.
        const int top = (H - 1) * (c - 1) / n;
        const int height = c * (H - 1) / n - top + 1;
        row->setGeometry(0, top, FCylinders->width(), height);
    }
    if (n > 0) {
        // Font size from the row height: H = 221, n = 8 gives b = 17 and size 14; n = 4 gives b =
        // 44 and size 21, capped to 18. Small rows never go below 6.
        const int b = (H - 2) / n - 10;
        const int size = std::max(6, (b - 14) / 4 + 14);
        for (auto* bar : FTb) {
            QFont f = bar->font();
            f.setPixelSize(std::min(size, 18));
            bar->setFont(f);
        }
        // Gas bars copy the petrol bars' font; FTb holds eight bars after the constructor, so
        // front() is valid.
        for (auto* bar : FTg) bar->setFont(FTb.front()->font());
    }
}

// Moves the gauge horizontally to the middle of the gap between the bars group and the temperature
// group: left 300, right 500, width 120 puts it at 340. Nothing moves when the two groups touch or
// overlap.
void TDlgReadings::CentreGauge() {
    const int left = FPnlReadingsTb->geometry().right();
    const int right = FGrBTemperature->geometry().left();
    if (right <= left) return;
    QRect g = FGauge->geometry();
    g.moveLeft(left + (right - left - g.width()) / 2);
    FGauge->setGeometry(g);
}

void TDlgReadings::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    // Row geometry depends on the panel's current size, so it is computed again after every
    // resize.
    ArrangeCylinderRows(FCylinderCount);
}

void TDlgReadings::UpdateCyclicValues() {
    TManager* m = FContext.Manager;
    if (!m) return;
    QString text;
    QColor color;
    // The checks go in priority order: off-line mode wins over a compatible device, then
    // bootloader, then a running timer thread counts as connecting, else disconnected.
    if (m->OffLineMode()) text = Gettext("OFF-LINE"), color = Qt::red;
    else if (m->DeviceCompatible()) text = Gettext("Connected"), color = QColor(0x00, 0x80, 0x00);
    else if (m->BootloaderMode()) text = Gettext("Bootloader"), color = QColor(0xC0, 0xC0, 0x00);
    else if (m->TimerThread().Enabled()) text = Gettext("Connecting..."), color = Qt::blue;
    else text = Gettext("Disconnected"), color = Qt::red;
    // Text and style are written only when they change.
    if (FLblConnection->text() != text) FLblConnection->setText(text);
    const QString sheet = QStringLiteral("color:%1;").arg(color.name());
    if (FLblConnection->styleSheet() != sheet) FLblConnection->setStyleSheet(sheet);
    // Keeps the checkbox in step with the off-line action, which can also be toggled from
    // elsewhere.
    if (ActDeviceOffLine && FChBOffLine->isChecked() != ActDeviceOffLine->isChecked())
        FChBOffLine->setChecked(ActDeviceOffLine->isChecked());
    // The colour rules follow more than the readings' own values (the connection, other
    // readings): every display is shown again, its state with it.
    FReadings.Update(true);
}

void TDlgReadings::UpdateUI(bool PageActive) {
    if (!PageActive || !FContext.Module || !FContext.Logic) return;
    // Only while the page is active, and only with module and logic present; read-only and
    // write-only variables of the readings section are copied too.
    FContext.Logic->CopyFromDevState(snAppReadings, {vcopyReadOnly, vcopyWriteOnly});
}

void TDlgReadings::CheckHandedIn() const {
    // Each missing handler throws an EError naming it; showEvent calls this first, so the dialog
    // is never shown without all three.
    if (!ActDeviceOffLine) throw EError(QStringLiteral("TDlgReadings.ActDeviceOffLine cannot be nil"));
    if (!ActDeviceConnect) throw EError(QStringLiteral("TDlgReadings.ActDeviceConnect cannot be nil"));
    if (!PanelSwitchMouseDown) throw EError(QStringLiteral("TDlgReadings.PanelSwitchMouseDown cannot be nil"));
}

void TDlgReadings::showEvent(QShowEvent* Event) {
    CheckHandedIn();
    QDialog::showEvent(Event);
}

void TDlgReadings::closeEvent(QCloseEvent* Event) {
    // While a settings write is pending the close is ignored and the dialog stays open.
    if (FContext.Manager && FContext.Manager->PendingSettingsWrite()) {
        Event->ignore();
        return;
    }
    // Clears the UI state's modified flag, then closes with result Rejected.
    if (FContext.Logic && FContext.Logic->UIState()) FContext.Logic->UIState()->SetModified(false);
    setResult(QDialog::Rejected);
    QDialog::closeEvent(Event);
}

} // namespace w5
