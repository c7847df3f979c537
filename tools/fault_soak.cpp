/*
 * Runs the fault soak and prints its figures. RunSoak starts a simulator with one simulated ECU
 * and lists its pseudo-terminal as an extra port. It then wires a session the way the command-line
 * tool does, with a protocol that records each exchange, and finds which configuration bytes
 * survive a read. Next it issues randomly chosen module requests while the simulator spoils a
 * share of its answers. After each request it holds the accepted answers against the simulator's
 * exchange log and, after configuration reads, the device state against the simulator's memory.
 * The session counters' growth and the injected fault counts end up in the figures, which
 * PrintFigures lays out as a table.
 */
#include "fault_soak.h"

#include "cli/headless_logic.h"
#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "link/comm_ports.h"
#include "link/w5_protocol.h"
#include "sim/ecu_device.h"

#include <QList>
#include <algorithm>
#include <chrono>
#include <iomanip>
#include <memory>
#include <mutex>
#include <random>

namespace w5::soak {

namespace {

// Copies at most `n` bytes, clipped to the vector's size, so a length larger than the vector never
// reads past it.
QByteArray Bytes(const std::vector<uint8_t>& v, size_t n) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(std::min(n, v.size())));
}

QString Hex(const QByteArray& a) { return QString::fromLatin1(a.toHex(' ')); }

// The program's own frame protocol; it only notes each exchange's request and what it accepted,
// so the soak can hold the accepted answer against the simulator's.
class TObservedProtocol : public TW5Protocol {
public:
    // One attempt as the protocol saw it: `Ok` is what the base SendAndReceive returned and
    // `ErrorFrame` what it reported.
    struct TSeen {
        QByteArray Request;
        QByteArray Answer;
        bool Ok = false;
        bool ErrorFrame = false;
    };

    using TW5Protocol::TW5Protocol;

    // Records every attempt, failed ones included: the request trimmed to `DataLength` and the
    // whole answer array. Filtering happens later in the check.
    bool SendAndReceive(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum, TAnswerArray& Answer,
                        bool& IsErrorFrame) override {
        const bool ok = TW5Protocol::SendAndReceive(Command, DataLength, WrittenNum, Answer, IsErrorFrame);
        FSeen.append({Bytes(Command, DataLength), Bytes(Answer, Answer.size()), ok, IsErrorFrame});
        return ok;
    }

    // Hands over the records and empties the list, so each check sees only the attempts made since
    // the previous call.
    QList<TSeen> TakeSeen() { return std::exchange(FSeen, {}); }

private:
    QList<TSeen> FSeen;
};

// The gas ECU's connection wired as the program wires it (the command-line tool's session, with
// the observing protocol).
struct TSoakSession {
    THeadlessLogic Logic;
    TManager Mgr;
    TObservedProtocol Protocol;
    std::unique_ptr<TModuleW5> Module;

    // `Mgr` is declared before `Protocol`, so it is already constructed when its port is passed
    // here; reordering the members would break this. The module is created only after the protocol
    // is set up, and the variables are merged only once the module exists.
    TSoakSession() : Protocol(&Mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6) {
        Mgr.SetLogic(&Logic);
        Logic.UIState()->SetManager(&Mgr);
        Protocol.SetPreambleDetectExtraBytes(50);
        Protocol.SetSessionErrors(&Mgr);
        Module = std::make_unique<TModuleW5>(&Protocol, Mgr.InternalDevState(), Logic.UIState());
        Mgr.MergeVariables();
        Logic.UIState()->SyncEvents(*Mgr.InternalDevState());
    }
    // Waits on the manager's timer thread first, then closes the port.
    ~TSoakSession() {
        Mgr.TimerThread().WaitFor();
        Mgr.ComPort().Close();
    }
};

// The configuration block as the device state would write it back: the bytes the ECU sent, for
// every field the program knows.
QByteArray ConfigurationInDevState(TModuleW5& Module) {
    // The variables are read under their atomic section while the write command is built. The
    // trailing byte is dropped and so are the first three, leaving the field bytes: a command of 3
    // + N + 1 bytes yields N bytes.
    std::lock_guard lock(TVariable::AtomicSection());
    const TCommandArray c = Module.Prepare_WriteConfiguration();
    constexpr int kPayload = 3;
    return Bytes(c, c.size() - 1).mid(kPayload);
}

// A snapshot of the seven session counters. The soak subtracts one taken before the faulty
// exchanges from one taken after, so the setup reads do not count.
struct TCounters {
    int Noise, Crc, Incomplete, ErrorFrames, NoAnswer, Repeats, Failures;
    static TCounters Of(const TManager& m) {
        return {m.SessionNoiseCount(),        m.SessionCommandCrcErrorCount(), m.SessionIncompleteAnswerCount(),
                m.SessionErrorFrameCount(),   m.SessionNoAnswerCount(),        m.SessionCommandRepeatCount(),
                m.SessionCommandFailureCount()};
    }
};

} // namespace

// Silences beyond the injected ones, never below zero: 7 counted against 5 injected gives 2.
int TSoakFigures::LateSlowAnswers() const { return std::max(0, NoAnswer - Injected[sim::fkNoAnswer]); }

// Example: 3 bad checksums, 2 dropped bytes, 4 silences, 1 error frame and 1 late slow answer
// require repeats plus failures to equal 11.
bool TSoakFigures::CountersMatch() const {
    // An attempt that fails (a spoilt checksum, a lost byte, silence) is either repeated or,
    // when it was the repeat, given up; an error frame is never repeated, always given up. A slow
    // answer that a loaded machine made later than the time-out is, to the program, no answer.
    const int late = LateSlowAnswers();
    const int failing = Injected[sim::fkBadChecksum] + Injected[sim::fkDroppedByte] + Injected[sim::fkNoAnswer] +
                        Injected[sim::fkErrorFrame] + late;
    return Noise == Injected[sim::fkStrayBytes] && ChecksumErrors == Injected[sim::fkBadChecksum] &&
           IncompleteAnswers == Injected[sim::fkDroppedByte] && ErrorFrames == Injected[sim::fkErrorFrame] &&
           NoAnswer >= Injected[sim::fkNoAnswer] && late <= Injected[sim::fkSlowAnswer] && Repeats + Failures == failing;
}

// `Figures` is reset first. `TUnlist` removes the simulator's path from the port list on every
// return, the early failures included.
bool RunSoak(const TSoakOptions& Options, TSoakFigures& Figures, QString& Error, std::ostream* Progress) {
    Figures = {};
    sim::TSimulator simulator;
    auto ecu = std::make_shared<sim::TSimEcu>(sim::TSimEcuOptions{});
    simulator.Devices().Register(ecu);
    if (!simulator.Start(&Error)) return false;
    TCommPorts& ports = TCommPorts::Instance();
    ports.AddExtraPath(simulator.PortPath());
    struct TUnlist {
        TCommPorts& Ports;
        QString Path;
        ~TUnlist() { Ports.RemoveExtraPath(Path); }
    } unlist{ports, simulator.PortPath()};

    // Built after the path is listed, so that the port number looked up below exists.
    TSoakSession s;
    {
        std::lock_guard atomic(s.Mgr.AtomicSection());
        s.Logic.InitPort(uint32_t(ports.NumberOfPath(simulator.PortPath())), true);
    }
    if (!s.Mgr.DeviceCompatible()) {
        Error = QStringLiteral("the simulated ECU did not answer on %1").arg(simulator.PortPath());
        return false;
    }
    TModuleW5& module = *s.Module;

    // Which configuration bytes travel both ways (the block has reserved bytes the program does
    // not keep): found on a read without faults, then compared on every read under faults.
    if (!module.ReadConfiguration(TModuleW5::ConfigurationSections())) {
        Error = QStringLiteral("the configuration could not be read without faults");
        return false;
    }
    // A byte index is checked only when the fault-free read left it equal on both sides. Bytes the
    // program does not keep are therefore never compared.
    const QByteArray firstHeld = ecu->Memory().Config;
    const QByteArray firstRead = ConfigurationInDevState(module);
    std::vector<int> checked;
    for (int i = 0; i < std::min(firstHeld.size(), firstRead.size()); ++i)
        if (firstHeld[i] == firstRead[i]) checked.push_back(i);
    Figures.CheckedSettingsBytes = int(checked.size());
    // Discards the setup's records, so the first check sees only soak exchanges.
    s.Protocol.TakeSeen();

    // Only the first ten mismatches are described; the counters still count every one.
    const auto problem = [&Figures](const QString& text) {
        if (Figures.Problems.size() < 10) Figures.Problems << text;
    };
    // An answer passes if any logged exchange with the same request carries it. `last` keeps the
    // latest such answer only for the message.
    const auto checkAnswers = [&] {
        const QList<sim::TSimExchangeRecord> log = simulator.TakeExchangeLog();
        for (const TObservedProtocol::TSeen& seen : s.Protocol.TakeSeen()) {
            if (!seen.Ok || seen.ErrorFrame) continue;
            ++Figures.AcceptedAnswers;
            // An answer the simulator built for this very request in this exchange: a repeat
            // carries the same request, and the first attempt's answer may come after its
            // time-out, while the repeat is on its way.
            QByteArray last;
            bool found = false;
            for (const sim::TSimExchangeRecord& r : log) {
                if (r.Request != seen.Request) continue;
                last = r.Answer;
                found = found || r.Answer == seen.Answer;
            }
            if (!found) {
                ++Figures.WrongAnswers;
                problem(QStringLiteral("request %1: accepted %2, the simulator built %3")
                            .arg(Hex(seen.Request), Hex(seen.Answer), last.isEmpty() ? QStringLiteral("nothing") : Hex(last)));
            }
        }
    };
    // A byte that is missing from either side counts as wrong and is printed as -1.
    const auto checkSettings = [&] {
        ++Figures.SettingsChecks;
        const QByteArray held = ecu->Memory().Config;
        const QByteArray read = ConfigurationInDevState(module);
        for (const int i : checked) {
            if (i < held.size() && i < read.size() && held[i] == read[i]) continue;
            ++Figures.WrongValues;
            problem(QStringLiteral("configuration byte %1: device state %2, simulator %3")
                        .arg(i)
                        .arg(i < read.size() ? uint8_t(read[i]) : -1)
                        .arg(i < held.size() ? uint8_t(held[i]) : -1));
        }
    };

    const TCounters before = TCounters::Of(s.Mgr);
    simulator.ResetInjectedFaults();
    simulator.SetExchangeLog(true);
    sim::TSimRandomFaults random;
    random.Seed = Options.Seed;
    random.Rate = Options.FaultRate;
    random.MaxDelayMs = Options.MaxDelayMs;
    simulator.SetRandomFaults(random);
    // Seeded from the soak's seed mixed with a fixed constant. The same seed replays the same
    // request sequence, yet it is drawn apart from the fault stream.
    std::mt19937 choice(Options.Seed ^ 0x5EED5EEDu);
    const auto start = std::chrono::steady_clock::now();
    // A re-identification also counts as one exchange.
    while (Figures.Exchanges < Options.Exchanges) {
        ++Figures.Exchanges;
        if (!module.ModuleCompatible()) {
            // A failed repeat loses the ECU; the worker would identify it again, starting with
            // its test request.
            ++Figures.Reidentifications;
            module.GetTest(true);
        } else {
            // 0–84 picks readings (85 %), 85–94 a configuration read (10 %), and 95–99 the session
            // variables (5 %). Settings are compared only after a read that succeeded.
            const int pick = int(choice() % 100);
            if (pick < 85) {
                module.GetReadings();
            } else if (pick < 95) {
                if (module.ReadConfiguration(TModuleW5::ConfigurationSections())) checkSettings();
            } else {
                module.GetSessionVariables();
            }
        }
        checkAnswers();
        // Printed only when a stream is given and `ProgressEvery` is positive; with 1000, lines
        // appear at 1000, 2000 and so on.
        if (Progress && Options.ProgressEvery > 0 && Figures.Exchanges % Options.ProgressEvery == 0)
            *Progress << "  " << Figures.Exchanges << " exchanges, " << simulator.InjectedFaults().Total()
                      << " faults" << std::endl;
    }
    Figures.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Faults stop and the log closes before the injected counts are taken, so the injected counts
    // cover the loop only.
    simulator.ClearRandomFaults();
    simulator.SetExchangeLog(false);
    Figures.Injected = simulator.InjectedFaults();
    const TCounters after = TCounters::Of(s.Mgr);
    Figures.Noise = after.Noise - before.Noise;
    Figures.ChecksumErrors = after.Crc - before.Crc;
    Figures.IncompleteAnswers = after.Incomplete - before.Incomplete;
    Figures.ErrorFrames = after.ErrorFrames - before.ErrorFrames;
    Figures.NoAnswer = after.NoAnswer - before.NoAnswer;
    Figures.Repeats = after.Repeats - before.Repeats;
    Figures.Failures = after.Failures - before.Failures;
    return true;
}

void PrintFigures(std::ostream& Out, const TSoakOptions& Options, const TSoakFigures& F) {
    // Columns are 15, 8, 22 and 8 characters wide. The counted column is text so the slow-answer
    // row can show "-".
    const auto row = [&Out](const char* kind, int injected, const char* counter, const QString& counted) {
        Out << "  " << std::left << std::setw(15) << kind << std::right << std::setw(8) << injected << "   " << std::left
            << std::setw(22) << counter << std::right << std::setw(8) << counted.toStdString() << "\n";
    };
    const auto n = [](int v) { return QString::number(v); };
    Out << "fault soak: " << F.Exchanges << " exchanges, seed " << Options.Seed << ", a fault on "
        << Options.FaultRate * 100 << " % of the answers\n";
    Out << "  " << std::left << std::setw(15) << "fault" << std::right << std::setw(8) << "injected" << "   "
        << std::left << std::setw(22) << "session counter" << std::right << std::setw(8) << "counted" << "\n";
    row("stray bytes", F.Injected[sim::fkStrayBytes], "answers after noise", n(F.Noise));
    row("bad checksum", F.Injected[sim::fkBadChecksum], "checksum errors", n(F.ChecksumErrors));
    row("dropped byte", F.Injected[sim::fkDroppedByte], "incomplete answers", n(F.IncompleteAnswers));
    row("error frame", F.Injected[sim::fkErrorFrame], "error frames", n(F.ErrorFrames));
    row("no answer", F.Injected[sim::fkNoAnswer], "no answer", n(F.NoAnswer));
    row("slow answer", F.Injected[sim::fkSlowAnswer], "(none: in time)", QStringLiteral("-"));
    Out << "  slow answers later than the time-out (counted as no answer): " << F.LateSlowAnswers() << "\n";
    // The same sum CountersMatch uses, printed next to repeats plus failures so both sides of that
    // test are visible.
    const int failing = F.Injected[sim::fkBadChecksum] + F.Injected[sim::fkDroppedByte] +
                        F.Injected[sim::fkNoAnswer] + F.Injected[sim::fkErrorFrame] + F.LateSlowAnswers();
    Out << "  faults injected: " << F.Injected.Total() << " on " << F.Injected.Answers << " requests taken\n";
    Out << "  retries (repeats): " << F.Repeats << ", requests given up: " << F.Failures << " (together "
        << F.Repeats + F.Failures << ", failing faults " << failing << ")\n";
    Out << "  ECU lost and found again: " << F.Reidentifications << "\n";
    Out << "  answers accepted: " << F.AcceptedAnswers << ", not the simulator's: " << F.WrongAnswers << "\n";
    Out << "  settings reads checked: " << F.SettingsChecks << " (" << F.CheckedSettingsBytes
        << " bytes each), wrong values: " << F.WrongValues << "\n";
    Out << "  time: " << std::fixed << std::setprecision(1) << F.Seconds << " s\n" << std::defaultfloat;
    for (const QString& p : F.Problems) Out << "  problem: " << p.toStdString() << "\n";
    // Passed also requires no wrong answers, no wrong values and no recorded problems.
    Out << "result: " << (F.Passed() ? "passed" : "FAILED") << std::endl;
}

} // namespace w5::soak
