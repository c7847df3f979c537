#pragma once
// The controls that show a device module's readings, and how each shows its reading's state. A
// reading is shown only as the device sent it: live, with its value and its colour rule; held (the
// last value received, while a settings write keeps the worker from reading), greyed; not received
// since the readings were reset (identification, a file's load) or the device went, as "-----",
// greyed. A control is brought up to date when its value changes (through its binding) and when
// its reading's state does (Update, on the tick), since a link that goes changes no value.

#include "framework/base_module.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace w5 {

class TBarIndicator;
class TBindingEngine;
class TDigitalDisplay;
class TGauge;
class TVariable;

class TReadingViews {
public:
    // Brings a control up to date with its reading `Variable` in `State`; runs under the variable
    // lock.
    using TShow = std::function<void(TVariable& Variable, TReadingsState State)>;
    // The colour of a reading that is not live.
    static QColor NotLiveColor() { return QColor(0x70, 0x70, 0x70); }

    // Bindings may be none (a view without a program around it): controls are then shown only by
    // Update.
    explicit TReadingViews(TBindingEngine* Bindings) : FBindings(Bindings) {}
    TReadingViews(const TReadingViews&) = delete;
    TReadingViews& operator=(const TReadingViews&) = delete;

    // `Control` shows the reading `Variable` of `Module`: it is bound to it and shown now.
    void Add(QWidget* Control, TVariable* Variable, TBaseModule* Module, TShow Show);
    // Shows again every control whose reading's state changed since it was last shown; with
    // `All`, every control (colour rules that follow more than the reading's own value).
    void Update(bool All = false);

    // How the common controls show a reading. `Color` gives a live value's colour.
    static TShow LabelShow(QLabel* Label, std::function<QColor(TVariable&)> Color);
    static TShow BarShow(TBarIndicator* Bar);
    static TShow DisplayShow(TDigitalDisplay* Display, std::function<QColor(TVariable&)> Color);
    static TShow GaugeShow(TGauge* Gauge, std::function<QColor(TVariable&)> Color);

private:
    struct TView {
        QPointer<QWidget> Control;
        TVariable* Variable = nullptr;
        TBaseModule* Module = nullptr;
        TShow Show;
        TReadingsState Shown = rsNotReceived;
    };
    static void ShowView(TView& View);

    TBindingEngine* FBindings;
    std::vector<std::unique_ptr<TView>> FViews;
};

// What the ECU reading `Name` measures, in the installer's words (the English text, marked for the
// catalogue); empty for a reading without one. Short enough for a recorder column or a display's
// label.
const char* ReadingDescription(const QString& Name);

} // namespace w5
