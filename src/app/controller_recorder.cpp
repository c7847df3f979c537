// The recorder's commands: start and stop, save, load and clear the buffer, reset the channels.
// Replay is not performed by the recorder; its two actions only keep their marks.

#include "app/controller.h"

#include "app/logic_w5zel.h"
#include "recorder/data_recorder.h"
#include "services/common.h"
#include "text/translation.h"

#include <QAction>

namespace w5 {

namespace {
// Default extension for both dialogs; chooseFile switches it to the second filter's extension when
// the adapter runs standalone.
const QString RecorderSuffix = QStringLiteral("rec");
// Order matters: chooseFile selects the entry at index 1 when the adapter runs standalone, so the
// "reca" filter must stay second.
QStringList RecorderFileFilters() { return {Gettext("Recorder files (*.rec)"), Gettext("Recorder files (*.reca)")}; }
} // namespace

void TController::ConnectRecorderActions() {
    // Looks the action up by object name on every call, so the lambdas hold no QAction pointers of
    // their own.
    auto act = [this](const char* name) { return Action(QString::fromLatin1(name)); };
    auto on = [this, act](const char* name, auto fn) { connect(act(name), &QAction::triggered, this, fn); };
    // Returns the chosen path, or an empty string when the user cancels; both Save and Load stop
    // on an empty result.
    auto chooseFile = [this](bool save) {
        TFileDialogRequest request;
        request.Save = save;
        request.Title = save ? Gettext("Save data buffer") : Gettext("Load data buffer");
        request.Filters = RecorderFileFilters();
        request.DefaultSuffix = RecorderSuffix;
        // Without the gas ECU the adapter's own recordings are offered first.
        if (FLogic.AdapterStandalone()) {
            request.SelectedFilter = request.Filters.value(1);
            request.DefaultSuffix = QStringLiteral("reca");
        }
        return ChooseDataFile(request);
    };

    on("ActRecordStart", [act] {
        QAction* start = act("ActRecordStart");
        if (!start->isChecked()) { // it was checked already: Qt has only flipped the mark
            // Re-checking keeps the mark on, so a second trigger while recording neither restarts
            // nor stops it; only the Stop handler clears it.
            start->setChecked(true);
            return;
        }
        // Stop is enabled only once recording starts, and its enabled state is what the Stop
        // handler tests.
        act("ActRecordStop")->setEnabled(true);
        if (DataRecorder) DataRecorder->StartRecording();
    });
    on("ActRecordStop", [act] {
        QAction* stop = act("ActRecordStop");
        // A disabled Stop means nothing was started, which also makes the trigger() calls from
        // Load and Reset do nothing when idle.
        if (!stop->isEnabled()) return;
        act("ActRecordStart")->setChecked(false);
        stop->setEnabled(false);
        if (DataRecorder) DataRecorder->StopRecording();
    });
    on("ActRecordSave", [this, chooseFile] {
        if (!DataRecorder) return;
        const QString path = chooseFile(true);
        if (path.isEmpty()) return;
        QString error;
        bool saved = false;
        {
            // The braces end the suspension before the outcome is reported; the order is fetched
            // under it, together with the save.
            TRecordingSuspended suspended(DataRecorder);
            TRecorderOrder order;
            DataRecorder->GetVariablesOrder(order);
            saved = DataRecorder->SaveBuffer(path, order, &error);
        }
        if (saved) ReportSaved(path);
        else if (Common) Common->ErrorMessage(error);
    });
    on("ActRecordLoad", [this, act, chooseFile] {
        if (!DataRecorder) return;
        const QString path = chooseFile(false);
        if (path.isEmpty()) return;
        // Recording is stopped through the action, so the Start mark, the Stop state and the
        // recorder all change together before the buffer is replaced.
        act("ActRecordStop")->trigger();
        TRecorderOrder order; // a file without slots leaves every slot empty
        DataRecorder->ReadBuffer(path, order); // a bad file is reported there
        // The slots read from the file replace the current order before the form refreshes from
        // the new buffer.
        DataRecorder->SetVariablesOrder(order);
        if (FOrvoForm) FOrvoForm->UpdateFormAfterRecorderBufferLoad();
    });
    on("ActRecordClear", [] {
        // Each check short-circuits: with no recorder, no Common or a No answer, nothing is
        // cleared.
        if (!DataRecorder || !Common || !Common->YesNoQuestion(Gettext("Clear recorder buffer?"))) return;
        TRecordingSuspended suspended(DataRecorder);
        DataRecorder->ClearBuffer(true);
    });
    on("ActRecordPlay", [act] {
        QAction* play = act("ActRecordPlay");
        if (!play->isChecked()) {
            play->setChecked(true);
            return;
        }
        QAction* pause = act("ActRecordPause");
        pause->setChecked(false);
        pause->setEnabled(true);
        // Load and Save stay disabled while replay runs; only the Pause handler enables them
        // again.
        act("ActRecordLoad")->setEnabled(false);
        act("ActRecordSave")->setEnabled(false);
        if (DataRecorder) DataRecorder->PlayReplay();
    });
    on("ActRecordPause", [act] {
        QAction* pause = act("ActRecordPause");
        // Pause is enabled only by the Play handler, so a Pause before any Play does nothing.
        if (!pause->isEnabled()) return;
        act("ActRecordPlay")->setChecked(false);
        pause->setChecked(true);
        act("ActRecordLoad")->setEnabled(true);
        act("ActRecordSave")->setEnabled(true);
        if (DataRecorder) DataRecorder->PauseReplay();
    });
    on("ActRecordReset", [act] {
        if (!DataRecorder || !Common || !Common->YesNoQuestion(Gettext("Reset default recorder settings?"))) return;
        // Recording is stopped through its action before the settings are reset, so the action
        // marks match the stopped recorder.
        act("ActRecordStop")->trigger();
        DataRecorder->ResetSettings();
    });
}

} // namespace w5
