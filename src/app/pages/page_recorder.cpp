/*
 * Builds the recorder page on the program's DataRecorder, with the controller's reset action. It
 * supplies the view's variable lookup and channel descriptions, and the CSV export's file choice,
 * saved report and value texts. Every construction sets rPageRecorder, so the latest page is held,
 * and it is cleared only by that page's destructor.
 */
#include "app/pages/page_recorder.h"
#include "ui/pages/reading_views.h"

#include "app/controller.h"
#include "app/logic_w5zel.h"
#include "recorder/data_recorder.h"
#include "text/translation.h"
#include "ui/pages/readings_panel.h"
#include "ui/pages/recorder/recorder_view.h"
#include "variables/variable.h"

#include <QHash>

#include <cmath>

namespace w5 {

TrPageRecorder* rPageRecorder = nullptr;

TrPageRecorder::TrPageRecorder(QWidget* AOwner)
    : TPageRecorder(AOwner, DataRecorder, Controller ? Controller->Action(QStringLiteral("ActRecordReset")) : nullptr) {
    setObjectName(QStringLiteral("rPageRecorder"));
    rPageRecorder = this;
    // Returns null when there is no logic or no UI state.
    View()->OnTextsOf = [](const QString& Name) -> const TVariable* {
        return LogicW5Zel && LogicW5Zel->UIState() ? LogicW5Zel->UIState()->Variable(Name) : nullptr;
    };
    // The installer reads what a channel measures, not a variable name; short enough for the
    // value column.
    View()->OnDescriptionOf = [](const QString& Name) -> QString {
        // A name without a description gives an empty string rather than the name.
        const char* d = ReadingDescription(Name);
        return d ? QString::fromUtf8(d) : QString();
    };
    View()->RequireRefresh();
    // Without a controller the chosen path is empty.
    OnChooseExportFile = [] {
        if (!Controller) return QString();
        TFileDialogRequest request;
        request.Save = true;
        request.Title = Gettext("Export to CSV");
        request.Filters = {Gettext("CSV files (*.csv)")};
        request.DefaultSuffix = QStringLiteral("csv");
        return Controller->ChooseDataFile(request);
    };
    OnExported = [](const QString& Path) {
        if (Controller) Controller->ReportSaved(Path);
    };
    // The states as the pages name them; the ECU's work type as the auto-calibration page does.
    OnCsvValueText = [](const TVariable* Channel, double Value) {
        const int v = int(std::lround(Value));
        if (!Channel) return QString();
        if (Channel->Name() == QLatin1String("RealSystemState")) return TCtlReadingsPanel::SystemStateWord(v);
        if (Channel->Name() == QLatin1String("RealSystemWorkType")) {
            static const char* const workTypes[] = {N_("Normal operation"), N_("Auto-Calibration"), N_("Auto-Setup"),
                                                    N_("Injectors test"), N_("Auto-Setup and Auto-Calibration")};
            return v >= 0 && v < int(std::size(workTypes)) ? Gettext(workTypes[v]) : QString();
        }
        return QString();
    };
}

TrPageRecorder::~TrPageRecorder() {
    if (rPageRecorder == this) rPageRecorder = nullptr;
}

} // namespace w5
