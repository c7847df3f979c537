/*
 * Turns one set of the ECU's procedure readings, plus the dialog's procedure type and flags, into
 * progress numbers and display texts. The state and status functions map raw numbers to translated
 * lines. AutoSetupInfo combines them into the phase, info, status and red flag. It checks for a
 * lost connection first, then the work type the ECU reports, and only then the dialog's own flags.
 */
#include "ui/pages/autosetup/auto_setup_texts.h"

#include "text/translation.h"

namespace w5 {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Adds the raw number after the translated text. For example, state 12 while connected gives
// "Unrecognized Auto-Setup state (12)".
QString Unrecognized(const char* Text, int Value) { return Gettext(Text) + QString::asprintf(" (%d)", Value); }

} // namespace

TAutoSetupType PlainAutoSetupType(TAutoSetupType Type) {
    switch (Type) {
    case astContinueAutoSetup: return astAutoSetup;
    case astContinueAutoCalibration: return astAutoCalibration;
    case astContinueAutoSetupWithAutoCalibration: return astAutoSetupWithAutoCalibration;
    default: return Type;
    }
}

// awtNormal, awtInjsTest and any unknown value give astNone.
TAutoSetupType ContinueAutoSetupType(int WorkType) {
    switch (WorkType) {
    case awtCalibration: return astContinueAutoCalibration;
    case awtAutoSetup: return astContinueAutoSetup;
    case awtAutoSetupCalibration: return astContinueAutoSetupWithAutoCalibration;
    default: return astNone;
    }
}

bool InCalibrationPhase(const TAutoSetupReadings& R) { return R.SetupState == 6 || R.SetupState == 7; }

// For the combined procedure, the maximum is the sum of both step counts, and the calibration step
// counts only in the calibration phase. For example, maxima 10 and 5, setup step 10, calibration
// step 2 and state 6 give {15, 12}.
TAutoSetupProgress AutoSetupProgress(TAutoSetupType Type, const TAutoSetupReadings& R) {
    switch (PlainAutoSetupType(Type)) {
    case astAutoSetup: return {R.SetupMaxStep, R.SetupStep};
    case astAutoCalibration: return {R.CalibrationMaxStep, R.CalibrationStep};
    case astAutoSetupWithAutoCalibration:
        return {R.SetupMaxStep + R.CalibrationMaxStep,
                InCalibrationPhase(R) ? R.SetupStep + R.CalibrationStep : R.SetupStep};
    default: return {1, 0};
    }
}

// Integer division truncates: 2 of 3 gives 66.
int AutoSetupPercent(int Position, int Maximum) { return Maximum > 0 ? Position * 100 / Maximum : 0; }

QString AutoSetupStepText(const TAutoSetupProgress& P) {
    // The translated format must keep its two %d in order: the position first, then the maximum.
    return QString::asprintf(Gettext("Step %d of %d").toUtf8().constData(), P.Position, P.Maximum);
}

QString AutoSetupPercentText(const TAutoSetupProgress& P) {
    return QString::asprintf("%d%%", AutoSetupPercent(P.Position, P.Maximum));
}

// States 1, 3, 4 and 5 share one text. An unknown state reads as a disconnect when the device is
// gone.
QString AutoSetupStateText(int State, bool Connected) {
    switch (State) {
    case 0: return Gettext("Preparing...");
    case 2: return Gettext("Reducer temperature - WAITING... (>50C.deg)");
    case 6: return Gettext("Preparing Auto-Calibration...");
    case 7: return Gettext("(auto-calibration phase)");
    case 8: return Gettext("Finished.");
    case 9: return Gettext("Aborted!");
    case 1:
    case 3:
    case 4:
    case 5: return Gettext("Auto-Config in progress...");
    default:
        return Connected ? Unrecognized("Unrecognized Auto-Setup state", State) : Gettext("Device disconnected");
    }
}

QString AutoSetupStatusText(int Status, bool Connected) {
    switch (Status) {
    case 0: return Connected ? Gettext("Waiting...") : Gettext("Device disconnected");
    case 1: return Gettext("OK");
    case 2: return Gettext("Error!");
    default:
        return Connected ? Unrecognized("Unrecognized Auto-Setup status", Status) : Gettext("Device disconnected");
    }
}

// State 4 is caught before the default branch, so the 1–16 range there covers the other fifteen.
QString CalibrationStateText(int State, bool Connected) {
    switch (State) {
    case 0: return Gettext("Initializing...");
    case 4: return Gettext("Reducer temperature - WAITING... (>50C.deg)");
    case 17: return Gettext("Calibration aborted!");
    case 18: return Gettext("Calibration finished.");
    case 19: return Gettext("Calibration error!");
    default:
        if (State >= 1 && State <= 16) return Gettext("Calibration in progress...");
        return Connected ? Unrecognized("Unrecognized Auto-Calibration state", State) : Gettext("Device disconnected");
    }
}

QString CalibrationStatusText(int Status, bool Connected) {
    switch (Status) {
    case 0: return Gettext("Waiting...");
    case 1: return Gettext("OK");
    case 2: return Gettext("Error!");
    case 3: return Gettext("Nozzles are too big.");
    case 4: return Gettext("Nozzles are too small.");
    case 5: return Gettext("Gas pressure is too low.");
    case 6: return Gettext("Invalid vacuum value or Valvetronic engine (please check proper option).");
    // Unlike the other texts, an unknown status while disconnected gives an empty string.
    default: return Connected ? Unrecognized("Unrecognized Auto-Calibration status", Status) : QString();
    }
}

TAutoSetupInfo AutoSetupInfo(TAutoSetupType Type, const TAutoSetupReadings& R, bool Started, bool Finished,
                             bool Cancelled) {
    TAutoSetupInfo out;
    const TAutoSetupType plain = PlainAutoSetupType(Type);
    // The last readings of a unit that has gone say nothing of what it does now.
    if (!R.Connected && Started) {
        out.Phase = aspDisconnected;
        out.Info = Gettext("Device disconnected");
        out.Red = true;
        out.Status = Gettext("Device disconnected");
        return out;
    }
    // A procedure the ECU reports as running decides the phase, whatever the Started, Finished and
    // Cancelled flags say.
    switch (R.WorkType) {
    case awtAutoSetupCalibration:
        // Only in the calibration phase are both state lines shown. Otherwise control falls
        // through to the auto-setup case, where InCalibrationPhase is then false.
        if (InCalibrationPhase(R)) {
            out.Phase = aspRunning;
            out.Info = Gettext("Auto Setup") + CrLf + AutoSetupStateText(R.SetupState, R.Connected) + CrLf +
                       CalibrationStateText(R.CalibrationState, R.Connected);
            out.Status = Gettext("Auto-Calibration in progress");
            return out;
        }
        [[fallthrough]];
    case awtAutoSetup:
        out.Phase = aspRunning;
        out.Info = Gettext("Auto-Setup") + CrLf +
                   (InCalibrationPhase(R) ? Gettext("Auto-Config in progress...")
                                          : AutoSetupStateText(R.SetupState, R.Connected));
        out.Status = Gettext("Auto-Setup in progress");
        return out;
    case awtCalibration:
        out.Phase = aspRunning;
        out.Info = Gettext("Auto-Calibration") + CrLf + CalibrationStateText(R.CalibrationState, R.Connected);
        out.Status = Gettext("Auto-Calibration in progress");
        return out;
    // The ECU runs nothing, so the dialog's flags decide what follows.
    case awtNormal: break;
    default:
        // Info stays empty here, and only Status names the unknown number.
        out.Phase = aspUnrecognized;
        out.Status = Gettext("Unrecognized work type") + QStringLiteral(" (") + QString::number(R.WorkType) +
                     QStringLiteral(")");
        return out;
    }

    // astAutoSetup, the combined type and astNone all show the Auto-Setup preparing text.
    if (!Started && !Finished && !Cancelled) {
        out.Phase = aspPreparing;
        out.Info = plain == astAutoCalibration ? Gettext("Preparing for Auto-Calibration...")
                                               : Gettext("Preparing for Auto-Setup...");
        return out;
    }
    // Status stays empty from here on; only Info and Red are set.
    out.Phase = aspEnded;
    // The range is the ECU's own: a driver told only "specific" would have to guess it.
    QString driveHint = Gettext("Now drive in specific RPM range for collecting map points");
    // The range is added only when both bounds make sense. For example, 1500 and 3000 give "RPM
    // range: 1500-3000 r/min", while a maximum of 0 adds nothing.
    if (R.MapRpmMin > 0 && R.MapRpmMax > R.MapRpmMin)
        driveHint += CrLf + Gettext("RPM range: %1-%2 r/min").arg(R.MapRpmMin).arg(R.MapRpmMax);
    // Cancelling takes precedence over any status the ECU reports.
    if (Cancelled) {
        out.Red = true;
        out.Info = plain == astAutoCalibration ? Gettext("Auto-Calibration cancelled.") : Gettext("Auto-Setup cancelled.");
    } else if (plain == astAutoSetup || plain == astAutoSetupWithAutoCalibration) {
        // Status 1 is success. Status 2 adds the calibration status as the cause. Any other value,
        // including 0, is shown alone in red.
        if (R.SetupStatus == 1) {
            out.Info = Gettext("Auto-Setup finished.") + CrLf + driveHint;
        } else if (R.SetupStatus == 2) {
            out.Red = true;
            out.Info = Gettext("Auto-Setup calibration error.") + CrLf +
                       CalibrationStatusText(R.CalibrationStatus, R.Connected);
        } else {
            out.Red = true;
            out.Info = AutoSetupStatusText(R.SetupStatus, R.Connected);
        }
    } else if (plain == astAutoCalibration) {
        if (R.CalibrationStatus == 1) {
            out.Info = Gettext("Auto-Calibration finished.") + CrLf + driveHint;
        } else if (R.CalibrationStatus >= 3 && R.CalibrationStatus <= 6) {
            out.Red = true;
            out.Info = Gettext("Auto-Calibration error.") + CrLf +
                       CalibrationStatusText(R.CalibrationStatus, R.Connected);
        } else {
            out.Red = true;
            out.Info = CalibrationStatusText(R.CalibrationStatus, R.Connected);
        }
    }
    // For astNone with no cancel, Info is left empty while the phase is aspEnded.
    return out;
}

} // namespace w5
