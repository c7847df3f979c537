#pragma once
// What the auto-setup dialog shows of a running procedure, as pure functions of the ECU's
// procedure readings: the progress numbers, the step and percent texts, the state and status
// texts of both procedures and the dialog's info and status lines. Kept apart from the dialog so
// every rule can be checked against a table of readings.

#include <QString>

namespace w5 {

// What the dialog runs. The continue values attach to a procedure the ECU already runs; on
// attaching they turn into the matching plain value.
enum TAutoSetupType {
    astNone,
    astAutoSetup,
    astAutoCalibration,
    astAutoSetupWithAutoCalibration,
    astContinueAutoSetup,
    astContinueAutoCalibration,
    astContinueAutoSetupWithAutoCalibration,
};
// How the dialog was closed; the page acts on it afterwards.
enum TCloseButtonType { cbtClose, cbtShowMap, cbtShowModel };

// The ECU's work types.
enum TAutoSetupWorkType { awtNormal = 0, awtCalibration = 1, awtAutoSetup = 2, awtInjsTest = 3, awtAutoSetupCalibration = 4 };

// The plain type of a continue value; the others stay as they are.
TAutoSetupType PlainAutoSetupType(TAutoSetupType Type);
// The type to continue with for the ECU's work type, astNone when it runs no procedure.
TAutoSetupType ContinueAutoSetupType(int WorkType);

// One look at the ECU's procedure variables.
struct TAutoSetupReadings {
    bool Connected = false;
    int WorkType = 0;
    int SetupState = 0, SetupStatus = 0, SetupStep = 0, SetupMaxStep = 0;
    int CalibrationState = 0, CalibrationStatus = 0, CalibrationStep = 0, CalibrationMaxStep = 0;
    int MapRpmMin = 0, MapRpmMax = 0; // the engine speeds between which the ECU collects map points
    bool operator==(const TAutoSetupReadings&) const = default;
};

// A combined procedure is in its auto-calibration phase.
bool InCalibrationPhase(const TAutoSetupReadings& R);

struct TAutoSetupProgress {
    int Maximum = 1;
    int Position = 0;
};
TAutoSetupProgress AutoSetupProgress(TAutoSetupType Type, const TAutoSetupReadings& R);
// Position × 100 div maximum; 0 for a maximum of 0 (or below).
int AutoSetupPercent(int Position, int Maximum);
QString AutoSetupStepText(const TAutoSetupProgress& P);
QString AutoSetupPercentText(const TAutoSetupProgress& P);

QString AutoSetupStateText(int State, bool Connected);
QString AutoSetupStatusText(int Status, bool Connected);
QString CalibrationStateText(int State, bool Connected);
QString CalibrationStatusText(int Status, bool Connected);

// Where the dialog stands, as its buttons must show it.
enum TAutoSetupPhase {
    aspPreparing,    // nothing started yet
    aspRunning,      // the ECU runs the procedure: Cancel
    aspEnded,        // finished or cancelled: Close
    aspUnrecognized, // a work type the program does not know
    aspDisconnected, // the ECU is gone while the procedure ran: Close
};

struct TAutoSetupInfo {
    TAutoSetupPhase Phase = aspPreparing;
    QString Info;
    bool Red = false;
    QString Status;
};
// `Started`: a procedure was started or attached to and not yet finished; `Finished` and
// `Cancelled` as the dialog keeps them.
TAutoSetupInfo AutoSetupInfo(TAutoSetupType Type, const TAutoSetupReadings& R, bool Started, bool Finished,
                             bool Cancelled);

} // namespace w5
