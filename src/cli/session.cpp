#include "cli/session.h"

#include "link/comm_ports.h"

#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <mutex>
#include <thread>

namespace w5 {

TCliSession::TCliSession()
    : FProtocol(&FManager.ComPort(), 0xC3, 0xD3, 0xEE, 6), FBootProtocol(&FManager.ComPort(), 0xBE, 0xBF, 0xEE, 6) {
    FManager.SetLogic(&FLogic);
    FLogic.UIState()->SetManager(&FManager);
    FProtocol.SetPreambleDetectExtraBytes(50);
    FProtocol.SetSessionErrors(&FManager);
    FModule = std::make_unique<TModuleW5>(&FProtocol, FManager.InternalDevState(), FLogic.UIState());
    FBootProtocol.SetSessionErrors(&FManager);
    FBootModule = std::make_unique<TModuleBootloader>(&FBootProtocol, FManager.InternalDevState(), FLogic.UIState());
    FBootModule->SetDevice(&FModule->Info());
    FManager.MergeVariables();
    FLogic.UIState()->SyncEvents(*FManager.InternalDevState());
}

TCliSession::~TCliSession() {
    // The worker may be in a step that uses the module: it ends before anything is freed.
    FManager.TimerThread().WaitFor();
    FManager.ComPort().Close();
}

TCliSession::TConnectResult TCliSession::Result() const {
    if (FManager.DeviceCompatible()) return crApplication;
    if (FManager.BootloaderMode()) return crBootloader;
    return crNothing;
}

bool TCliSession::TryPort(uint32_t Number, bool Expected, bool Verbose, std::ostream& Log) {
    if (Verbose)
        Log << "trying COM" << Number << " (" << TCommPorts::Instance().DevicePathOf(int(Number)).toStdString() << ")"
            << std::endl;
    const TComMultiPort& port = FManager.ComPort();
    // On a poor line a request and its repeat are both lost now and then, and the identification
    // stops part-way. Like the program's cycle on the port in use, the port where the device is
    // expected (the one named, or the one in use) is identified again after the cycle's pause; so
    // is any port that answered something. A search passes a silent port after one try.
    for (int attempt = 1;; ++attempt) {
        const uint64_t before = port.BytesRead();
        FLogic.InitPort(Number, true);
        if (Result() != crNothing) return true;
        if (port.OpenError() != TSerialOpenError::None) {
            if (Verbose) Log << "  cannot open: " << port.OpenErrorText().toStdString() << std::endl;
            return false;
        }
        if (attempt >= IdentifyAttempts || (!Expected && port.BytesRead() == before)) return false;
        if (Verbose) Log << "  the identification was cut short; trying again" << std::endl;
        std::this_thread::sleep_for(std::chrono::milliseconds(TManager::ReidentifyPauseMs));
    }
}

TCliSession::TConnectResult TCliSession::Connect(const QString& PortSpec, uint32_t PortInUse, bool Verbose,
                                                 std::ostream& Log) {
    // Like the program's search: one identification at a time, never beside a worker step.
    std::lock_guard atomic(FManager.AtomicSection());
    TCommPorts& ports = TCommPorts::Instance();
    static const QRegularExpression comName(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    if (!PortSpec.isEmpty()) {
        const QRegularExpressionMatch m = comName.match(PortSpec);
        uint32_t number = 0;
        if (m.hasMatch()) {
            number = m.captured(1).toUInt();
        } else {
            ports.AddExtraPath(PortSpec);
            number = uint32_t(ports.NumberOfPath(PortSpec));
        }
        if (number > 0) TryPort(number, true, Verbose, Log);
        return Result();
    }

    QStringList paths;
    ports.ListCommPorts(paths);
    QList<uint32_t> numbers;
    for (const QString& p : paths) numbers << p.mid(3).toUInt();
    // The port in use is tried first: it is where the device most likely still is.
    if (numbers.removeAll(PortInUse) > 0) numbers.prepend(PortInUse);
    for (uint32_t n : numbers)
        if (TryPort(n, n == PortInUse, Verbose, Log)) break;
    return Result();
}

QString TCliSession::PortText() const {
    const int number = FManager.DevicePortNumber();
    return QStringLiteral("COM%1 (%2)").arg(number).arg(TCommPorts::Instance().DevicePathOf(number));
}

} // namespace w5
