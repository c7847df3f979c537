/*
 * Sets up the product's recorder page on the shared DataRecorder, with the controller's
 * record-reset action when a controller exists. The view takes its texts from the logic's UI state
 * and its descriptions from the reading table, and CSV export asks the controller's file dialog
 * for a name.
 */
#include "app/page_recorder.h"
#include "ui/pages/reading_views.h"

#include "app/controller.h"
#include "app/logic_w5zel.h"
#include "recorder/data_recorder.h"
#include "text/translation.h"
#include "ui/pages/recorder/recorder_view.h"

#include <QHash>

namespace w5 {

TrPageRecorder* rPageRecorder = nullptr;

TrPageRecorder::TrPageRecorder(QWidget* AOwner)
    : TPageRecorder(AOwner, DataRecorder, Controller ? Controller->Action(QStringLiteral("ActRecordReset")) : nullptr) {
    setObjectName(QStringLiteral("rPageRecorder"));
    // Each new recorder page replaces the global; the destructor clears it only while it still
    // points here.
    rPageRecorder = this;
    View()->OnTextsOf = [](const QString& Name) -> const TVariable* {
        return LogicW5Zel && LogicW5Zel->UIState() ? LogicW5Zel->UIState()->Variable(Name) : nullptr;
    };
    // The installer reads what a channel measures, not a variable name; short enough for the
    // value column.
    View()->OnDescriptionOf = [](const QString& Name) -> QString {
        const char* d = ReadingDescription(Name);
        return d ? QString::fromUtf8(d) : QString();
    };
    View()->RequireRefresh();
    OnChooseExportFile = [] {
        // With no controller, no file is chosen and the name comes back empty.
        if (!Controller) return QString();
        TFileDialogRequest request;
        request.Save = true;
        request.Title = Gettext("Export to CSV");
        request.Filters = {Gettext("CSV files (*.csv)")};
        request.DefaultSuffix = QStringLiteral("csv");
        return Controller->ChooseDataFile(request);
    };
}

TrPageRecorder::~TrPageRecorder() {
    if (rPageRecorder == this) rPageRecorder = nullptr;
}

} // namespace w5
