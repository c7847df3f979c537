#include "app/page_recorder.h"

#include "app/controller.h"
#include "recorder/data_recorder.h"
#include "text/translation.h"

namespace w5 {

TrPageRecorder* rPageRecorder = nullptr;

TrPageRecorder::TrPageRecorder(QWidget* AOwner)
    : TPageRecorder(AOwner, DataRecorder, Controller ? Controller->Action(QStringLiteral("ActRecordReset")) : nullptr) {
    setObjectName(QStringLiteral("rPageRecorder"));
    rPageRecorder = this;
    OnChooseExportFile = [] {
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
