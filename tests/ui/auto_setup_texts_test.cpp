// What the auto-setup dialog shows of a procedure, as functions of the ECU's readings.

#include "ui/pages/autosetup/auto_setup_texts.h"

#include <gtest/gtest.h>

namespace w5 {
namespace {

// Builds connected readings with only the step counters and the setup state set; the state
// defaults to 1, so only the cases that pass a state test the phase.
TAutoSetupReadings Steps(int SetupStep, int SetupMax, int CalStep, int CalMax, int SetupState = 1) {
    TAutoSetupReadings r;
    r.Connected = true;
    r.SetupStep = SetupStep;
    r.SetupMaxStep = SetupMax;
    r.CalibrationStep = CalStep;
    r.CalibrationMaxStep = CalMax;
    r.SetupState = SetupState;
    return r;
}

// The expected counts trace as follows: the combined run adds both maxima, 10 + 20 = 30, and with
// setup state 7 adds the calibration step to the finished setup, 10 + 5 = 15 of 30, or 50%. In
// state 3 only the setup step counts, and 4 of 30 shows as 13%. The texts truncate, since 3 of 8
// (37.5) shows as 37%. A plain type counts only its own procedure, and astNone reports 0 of 1.
TEST(AutoSetupTexts, ProgressByTypeAndPhase) {
    struct Case {
        TAutoSetupType Type;
        TAutoSetupReadings R;
        const char* Step;
        const char* Percent;
    } cases[] = {
        // The combined run counts both procedures; the calibration's steps only in its phase.
        {astAutoSetupWithAutoCalibration, Steps(10, 10, 5, 20, 7), "Step 15 of 30", "50%"},
        {astAutoSetupWithAutoCalibration, Steps(4, 10, 5, 20, 3), "Step 4 of 30", "13%"},
        {astContinueAutoSetupWithAutoCalibration, Steps(10, 10, 0, 20, 6), "Step 10 of 30", "33%"},
        {astAutoSetup, Steps(3, 8, 9, 16), "Step 3 of 8", "37%"},
        {astAutoCalibration, Steps(3, 8, 12, 16), "Step 12 of 16", "75%"},
        {astContinueAutoCalibration, Steps(0, 8, 16, 16), "Step 16 of 16", "100%"},
        {astNone, Steps(3, 8, 12, 16), "Step 0 of 1", "0%"},
        // An ECU that reports no steps: no division by zero.
        {astAutoSetup, Steps(0, 0, 0, 0), "Step 0 of 0", "0%"},
    };
    for (const Case& c : cases) {
        // Both texts come from the one computed progress, so step and percent are checked against
        // the same numbers.
        const TAutoSetupProgress p = AutoSetupProgress(c.Type, c.R);
        // The type is streamed as its integer so that a failing case can be told apart from the
        // others.
        EXPECT_EQ(AutoSetupStepText(p), QString::fromUtf8(c.Step)) << int(c.Type);
        EXPECT_EQ(AutoSetupPercentText(p), QString::fromUtf8(c.Percent)) << int(c.Type);
    }
    // A maximum of zero or below gives 0 rather than being divided by.
    EXPECT_EQ(AutoSetupPercent(5, 0), 0);
    EXPECT_EQ(AutoSetupPercent(5, -3), 0);
}

// Each text function takes the raw value and whether the unit is connected. An unknown value is
// reported with its number, and disconnection replaces the state text even for an unknown value.
TEST(AutoSetupTexts, StateAndStatusTables) {
    struct Case {
        // All four functions under test share this signature, so one table covers them.
        QString (*Text)(int, bool);
        int Value;
        bool Connected;
        const char* Expected;
    } cases[] = {
        {AutoSetupStateText, 0, true, "Preparing..."},
        {AutoSetupStateText, 2, true, "Reducer temperature - WAITING... (>50C.deg)"},
        {AutoSetupStateText, 4, true, "Auto-Config in progress..."},
        {AutoSetupStateText, 6, true, "Preparing Auto-Calibration..."},
        {AutoSetupStateText, 7, true, "(auto-calibration phase)"},
        {AutoSetupStateText, 8, true, "Finished."},
        {AutoSetupStateText, 9, true, "Aborted!"},
        {AutoSetupStateText, 12, true, "Unrecognized Auto-Setup state (12)"},
        {AutoSetupStateText, 12, false, "Device disconnected"},
        {AutoSetupStatusText, 0, true, "Waiting..."},
        {AutoSetupStatusText, 0, false, "Device disconnected"},
        {AutoSetupStatusText, 2, true, "Error!"},
        {AutoSetupStatusText, 7, true, "Unrecognized Auto-Setup status (7)"},
        {CalibrationStateText, 0, true, "Initializing..."},
        {CalibrationStateText, 3, true, "Calibration in progress..."},
        {CalibrationStateText, 4, true, "Reducer temperature - WAITING... (>50C.deg)"},
        {CalibrationStateText, 16, true, "Calibration in progress..."},
        {CalibrationStateText, 17, true, "Calibration aborted!"},
        {CalibrationStateText, 19, true, "Calibration error!"},
        {CalibrationStateText, 20, true, "Unrecognized Auto-Calibration state (20)"},
        {CalibrationStateText, 20, false, "Device disconnected"},
        {CalibrationStatusText, 3, true, "Nozzles are too big."},
        {CalibrationStatusText, 6, true, "Invalid vacuum value or Valvetronic engine (please check proper option)."},
        {CalibrationStatusText, 9, true, "Unrecognized Auto-Calibration status (9)"},
        {CalibrationStatusText, 9, false, ""},
    };
    // The expected text is streamed on failure. For the calibration status, a disconnected unit
    // gives an empty string rather than the disconnection message.
    for (const Case& c : cases) EXPECT_EQ(c.Text(c.Value, c.Connected), QString::fromUtf8(c.Expected)) << c.Expected;
}

// Started, finished and cancelled are the dialog's own flags, given alongside the readings.
// Neither started nor finished is expected as preparing, started as running, and finished as
// ended. An unknown work type and a disconnected unit override these.
TEST(AutoSetupTexts, InfoAndPhaseOfTheDialog) {
    // Builds readings from the work type and both procedures' state and status. The map range
    // fields keep their defaults, and without a range the drive hint has no RPM line.
    const auto readings = [](int WorkType, int SetupState, int SetupStatus, int CalState, int CalStatus, bool Connected) {
        TAutoSetupReadings r;
        r.Connected = Connected;
        r.WorkType = WorkType;
        r.SetupState = SetupState;
        r.SetupStatus = SetupStatus;
        r.CalibrationState = CalState;
        r.CalibrationStatus = CalStatus;
        return r;
    };
    // The ECU's range for collecting map points, when it has given one.
    const auto inRange = [](TAutoSetupReadings R, int Min, int Max) {
        R.MapRpmMin = Min;
        R.MapRpmMax = Max;
        return R;
    };
    // Lines of the info text are joined with CR LF, the way the expected strings are built.
    const QString crlf = QStringLiteral("\r\n");
    const QString drive = QStringLiteral("Now drive in specific RPM range for collecting map points");
    struct Case {
        TAutoSetupType Type;
        TAutoSetupReadings R;
        bool Started, Finished, Cancelled;
        TAutoSetupPhase Phase;
        QString Info;
        // Red is expected for error, cancellation and disconnection cases. Status names the
        // running procedure, while Info describes its state.
        bool Red;
        QString Status;
    } cases[] = {
        {astAutoSetup, readings(0, 0, 0, 0, 0, true), false, false, false, aspPreparing, "Preparing for Auto-Setup...",
         false, ""},
        {astAutoCalibration, readings(0, 0, 0, 0, 0, true), false, false, false, aspPreparing,
         "Preparing for Auto-Calibration...", false, ""},
        {astAutoSetup, readings(2, 3, 0, 0, 0, true), true, false, false, aspRunning,
         "Auto-Setup" + crlf + "Auto-Config in progress...", false, "Auto-Setup in progress"},
        {astAutoCalibration, readings(1, 0, 0, 4, 0, true), true, false, false, aspRunning,
         "Auto-Calibration" + crlf + "Reducer temperature - WAITING... (>50C.deg)", false, "Auto-Calibration in progress"},
        // The combined run in its calibration phase names both procedures' states.
        {astAutoSetupWithAutoCalibration, readings(4, 7, 0, 5, 0, true), true, false, false, aspRunning,
         "Auto Setup" + crlf + "(auto-calibration phase)" + crlf + "Calibration in progress...", false,
         "Auto-Calibration in progress"},
        {astAutoSetupWithAutoCalibration, readings(4, 5, 0, 0, 0, true), true, false, false, aspRunning,
         "Auto-Setup" + crlf + "Auto-Config in progress...", false, "Auto-Setup in progress"},
        {astAutoSetup, readings(3, 0, 0, 0, 0, true), true, false, false, aspUnrecognized, "", false,
         "Unrecognized work type (3)"},
        {astAutoSetupWithAutoCalibration, readings(0, 8, 1, 18, 1, true), false, true, false, aspEnded,
         "Auto-Setup finished." + crlf + drive, false, ""},
        {astAutoSetupWithAutoCalibration, readings(0, 9, 2, 19, 3, true), false, true, false, aspEnded,
         "Auto-Setup calibration error." + crlf + "Nozzles are too big.", true, ""},
        {astAutoSetup, readings(0, 9, 0, 0, 0, true), false, true, false, aspEnded, "Waiting...", true, ""},
        {astAutoCalibration, readings(0, 0, 0, 18, 1, true), false, true, false, aspEnded,
         "Auto-Calibration finished." + crlf + drive, false, ""},
        // The drive hint names the range the ECU collects map points in.
        {astAutoSetupWithAutoCalibration, inRange(readings(0, 8, 1, 18, 1, true), 1500, 3000), false, true, false,
         aspEnded, "Auto-Setup finished." + crlf + drive + crlf + "RPM range: 1500-3000 r/min", false, ""},
        {astAutoCalibration, inRange(readings(0, 0, 0, 18, 1, true), 2000, 2750), false, true, false, aspEnded,
         "Auto-Calibration finished." + crlf + drive + crlf + "RPM range: 2000-2750 r/min", false, ""},
        {astAutoCalibration, readings(0, 0, 0, 19, 5, true), false, true, false, aspEnded,
         "Auto-Calibration error." + crlf + "Gas pressure is too low.", true, ""},
        {astAutoCalibration, readings(0, 0, 0, 19, 2, true), false, true, false, aspEnded, "Error!", true, ""},
        {astAutoCalibration, readings(0, 0, 0, 17, 0, true), false, true, true, aspEnded, "Auto-Calibration cancelled.",
         true, ""},
        {astAutoSetupWithAutoCalibration, readings(0, 9, 0, 17, 0, true), false, true, true, aspEnded,
         "Auto-Setup cancelled.", true, ""},
        // A unit gone in the middle: its last readings say nothing of what it does now.
        {astAutoSetupWithAutoCalibration, readings(4, 7, 0, 5, 0, false), true, false, false, aspDisconnected,
         "Device disconnected", true, "Device disconnected"},
    };
    // The running cases pair the work type 2 with setup, 1 with calibration and 4 with the
    // combined run; 3 gives the unrecognized phase with no info. An ended error case joins an
    // error line with the calibration status text, as status 3 gives "Nozzles are too big."; where
    // no such message is expected, the info is a bare status text, still red.
    for (const Case& c : cases) {
        const TAutoSetupInfo info = AutoSetupInfo(c.Type, c.R, c.Started, c.Finished, c.Cancelled);
        EXPECT_EQ(info.Phase, c.Phase) << c.Info.toStdString();
        EXPECT_EQ(info.Info, c.Info);
        EXPECT_EQ(info.Red, c.Red) << c.Info.toStdString();
        EXPECT_EQ(info.Status, c.Status) << c.Info.toStdString();
    }
}

// Maps the ECU's work-type number to the continuing type: 1, 2 and 4 each map to one, and 0 and 3
// to astNone. PlainAutoSetupType drops the continuation and leaves a plain type as it is.
TEST(AutoSetupTexts, ContinueTypes) {
    EXPECT_EQ(ContinueAutoSetupType(1), astContinueAutoCalibration);
    EXPECT_EQ(ContinueAutoSetupType(2), astContinueAutoSetup);
    EXPECT_EQ(ContinueAutoSetupType(4), astContinueAutoSetupWithAutoCalibration);
    EXPECT_EQ(ContinueAutoSetupType(0), astNone);
    EXPECT_EQ(ContinueAutoSetupType(3), astNone);
    EXPECT_EQ(PlainAutoSetupType(astContinueAutoSetupWithAutoCalibration), astAutoSetupWithAutoCalibration);
    EXPECT_EQ(PlainAutoSetupType(astAutoCalibration), astAutoCalibration);
}

} // namespace
} // namespace w5
