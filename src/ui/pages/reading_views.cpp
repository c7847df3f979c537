/*
 * Shows device readings in controls: ReadingDescription names ECU readings for display, and
 * TReadingViews keeps one view per control (the control, its variable, its module, its show
 * function and the state it last showed). Add shows a control immediately and binds it so each
 * value change shows it again. Update, run on the tick, catches state changes that no value change
 * signals. Every show runs under the variable lock, with the reading state taken from the module.
 */
#include "ui/pages/reading_views.h"

#include "text/format.h"
#include "text/translation.h"
#include "ui/framework/binding.h"
#include "ui/widgets/indicators.h"

#include <QHash>
#include <QLabel>

#include <mutex>

namespace w5 {

// Built once on first call; an unknown name gives null. The texts are source texts marked for the
// catalogue, to be translated by the caller.
const char* ReadingDescription(const QString& Name) {
    static const QHash<QString, const char*> descriptions{
        {QStringLiteral("RealSystemState"), N_("ECU state")},
        {QStringLiteral("RealSystemWorkType"), N_("Work type")},
        {QStringLiteral("RealAvgTb"), N_("Petrol time")},
        {QStringLiteral("RealAvgTg"), N_("Gas time")},
        {QStringLiteral("RealPsys"), N_("Gas pressure")},
        {QStringLiteral("RealPcol"), N_("Manifold pressure")},
        {QStringLiteral("RealTgas"), N_("Gas temp.")},
        {QStringLiteral("RealTred"), N_("Reducer temp.")},
        {QStringLiteral("RealRPM"), N_("RPM")},
        {QStringLiteral("RealSupplyVoltage"), N_("Supply voltage")},
        {QStringLiteral("RealLoadTb"), N_("Load on petrol")},
        {QStringLiteral("RealLoadTg"), N_("Load on gas")},
        {QStringLiteral("RealEngineLoad"), N_("Engine load")},
        {QStringLiteral("RealPred"), N_("Reducer pressure")},
        {QStringLiteral("RealTempPCB"), N_("ECU temp.")},
        {QStringLiteral("Out12vPin"), N_("12V output")},
    };
    return descriptions.value(Name, nullptr);
}

void TReadingViews::Add(QWidget* Control, TVariable* Variable, TBaseModule* Module, TShow Show) {
    // A control without a variable or show function is ignored: no view, no binding.
    if (!Control || !Variable || !Show) return;
    auto view = std::make_unique<TView>();
    view->Control = Control;
    view->Variable = Variable;
    view->Module = Module;
    view->Show = std::move(Show);
    // The view is held by unique_ptr so this pointer survives the vector's growth; the binding's
    // callback relies on it.
    TView* raw = view.get();
    FViews.push_back(std::move(view));
    {
        std::lock_guard lock(TVariable::AtomicSection());
        ShowView(*raw);
    }
    if (FBindings) FBindings->BindReadOnly(Variable, Control, [raw](const TVariableChange&) { ShowView(*raw); });
}

void TReadingViews::ShowView(TView& View) {
    // Without its module nothing says the value was received.
    View.Shown = View.Module ? View.Module->ReadingsState(View.Variable) : rsNotReceived;
    View.Show(*View.Variable, View.Shown);
}

void TReadingViews::Update(bool All) {
    // The worker copies readings in meanwhile: values and states are read under the variable lock.
    std::lock_guard lock(TVariable::AtomicSection());
    for (const auto& view : FViews) {
        // Control is a QPointer: views of destroyed controls are skipped, but stay in the list.
        if (!view->Control) continue;
        const TReadingsState state = view->Module ? view->Module->ReadingsState(view->Variable) : rsNotReceived;
        // Without All, only views whose state moved (e.g. live to held) are redrawn; value changes
        // come through the bindings.
        if (All || state != view->Shown) ShowView(*view);
    }
}

TReadingViews::TShow TReadingViews::LabelShow(QLabel* Label, std::function<QColor(TVariable&)> Color) {
    // A style sheet is parsed and the label polished again whenever it is set: only for a new colour.
    return [Label, Color = std::move(Color), shown = QColor()](TVariable& v, TReadingsState s) mutable {
        const QString text = s == rsNotReceived ? NoValueText() : v.Formatted();
        if (Label->text() != text) Label->setText(text);
        const QColor color = s == rsLive ? Color(v) : NotLiveColor();
        if (color == shown) return;
        shown = color;
        Label->setStyleSheet(QStringLiteral("color:%1;").arg(color.name()));
    };
}

TReadingViews::TShow TReadingViews::BarShow(TBarIndicator* Bar) {
    return [Bar](TVariable& v, TReadingsState s) {
        // The bar keeps its last position while held, only dimmed.
        if (s == rsNotReceived) Bar->SetNoValue();
        else Bar->SetPosition(v.DoubleValue());
        Bar->SetDimmed(s != rsLive);
    };
}

TReadingViews::TShow TReadingViews::DisplayShow(TDigitalDisplay* Display, std::function<QColor(TVariable&)> Color) {
    // Display and gauge are set on every call; they have no change check here.
    return [Display, Color = std::move(Color)](TVariable& v, TReadingsState s) {
        Display->SetText(s == rsNotReceived ? NoValueText() : v.Formatted());
        Display->SetColor(s == rsLive ? Color(v) : NotLiveColor());
    };
}

TReadingViews::TShow TReadingViews::GaugeShow(TGauge* Gauge, std::function<QColor(TVariable&)> Color) {
    return [Gauge, Color = std::move(Color)](TVariable& v, TReadingsState s) {
        if (s == rsNotReceived) Gauge->SetNoValue();
        else Gauge->SetValue(v.DoubleValue());
        Gauge->SetInnerColor(s == rsLive ? Color(v) : NotLiveColor());
    };
}

} // namespace w5
