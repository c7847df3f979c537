#pragma once
// The gas ECU's module against the simulated ECU over a real pseudo-terminal, with the
// configuration-file side of a program without windows, a scripted answerer for the questions
// and a temporary folder for files and backups.

#include "devices/ecu/module.h"
#include "files/config_file.h"
#include "files/config_header.h"
#include "files/config_logic_w5.h"
#include "framework/manager.h"
#include "link/w5_protocol.h"
#include "services/common.h"
#include "services/ini_file.h"
#include "sim/ecu_device.h"
#include "sim/ecu_memory.h"
#include "sim/simulator.h"

#include "support/qt_printers.h"
#include "support/scripted_messages.h"
#include "support/sim_port.h"
#include "support/test_logic.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace w5::test {

// The program's standard settings, section by section, into the UI state and the modules'
// standard tables.
class TFilesTestLogic : public TTestLogic {
public:
    void SetStandardSettings(const TSectionNames& Sections) override {
        for (int s = 0; s < SectionNameCount; ++s)
            if (Sections.Empty() || Sections.Contains(TSectionName(s))) UI.ResetDefaultValues(SectionNameText(TSectionName(s)));
        if (Manager) Manager->SetStandardSettings(Sections);
    }
};

// Every write request code of the ECU's command set (0x04: actions).
inline const std::set<int>& EcuWriteCodes() {
    static const std::set<int> codes{0x04, 0x08, 0x0A, 0x0C, 0x0E, 0x11, 0x13, 0x16, 0x17,
                                     0x19, 0x1B, 0x1E, 0x23, 0x26, 0x27, 0x2B, 0x2C};
    return codes;
}

class FilesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        sim::TSimEcuOptions options;
        options.Release = 'D';
        options.ManualClock = true; // nothing changes on the ECU unless the test moves it
        Ecu = std::make_shared<sim::TSimEcu>(options);
        Ecu->Advance(3000);
        Simulator.Devices().Register(Ecu);
        StartListedSimulator(Simulator, Port);
        if (HasFatalFailure()) return;
        Com.SetMessageService(&Answers);
        AttachLogic(Mgr, Logic, {&Protocol});
        UseShortTimeouts(Mgr.ComPort());
        Module = std::make_unique<TModuleW5>(&Protocol, Mgr.InternalDevState(), &Logic.UI);
        MergeModules(Mgr, Logic);
        Files = std::make_unique<TConfigFileLogicW5>(Logic, Mgr, BackupsDir());
    }
    void TearDown() override {
        Mgr.TimerThread().WaitFor();
        Mgr.ComPort().Close();
        StopListedSimulator(Simulator);
        Com.SetMessageService(nullptr);
    }

    void Connect() {
        Mgr.ChangePort(uint32_t(Port), true);
        ASSERT_TRUE(Mgr.DeviceCompatible());
        ASSERT_TRUE(Module->UnreadBlocks().isEmpty());
    }
    // Everything the identification reads, read again: the UI state then holds what the ECU has.
    void ReadEverything() {
        std::lock_guard atomic(Mgr.AtomicSection());
        Module->ReadInitParameters();
    }

    QString Path(const QString& Name) const { return Folder.filePath(Name); }
    QString BackupsDir() const { return Folder.filePath(QStringLiteral("backups")); }

    bool Save(const QString& File, QString* Error = nullptr) {
        return SaveConfigFile(*Files, File, Mgr.PrepareFileSections(), ConfigVersions(Mgr), Error);
    }
    TLoadConfigResult Load(const QString& File, TDataTransferOptions Options = {dtoAllOptions},
                           bool NoLoadQuestion = true) {
        TLoadConfigParams params;
        params.Sections = Mgr.PrepareFileSections();
        params.NoLoadQuestion = NoLoadQuestion;
        params.Versions = ConfigVersions(Mgr);
        params.Options = Options;
        return LoadConfigFile(*Files, File, params);
    }

    static QString ReadText(const QString& File) {
        QFile f(File);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static void WriteBytes(const QString& File, const QByteArray& Bytes) {
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Bytes);
    }
    // The file without its save date, the one line two saves of the same settings differ in.
    static QString WithoutSaveDate(QString Text) {
        Text.remove(QRegularExpression(QStringLiteral("SaveDate=[^\\r\\n]*\\r\\n")));
        return Text;
    }

    // Raw bytes of the device state's variables, by full name.
    std::map<QString, TBytes> DevRaw() const {
        std::map<QString, TBytes> raw;
        TGlobalDevState& dev = *const_cast<TManager&>(Mgr).InternalDevState();
        std::lock_guard lock(TVariable::AtomicSection());
        for (int i = 0; i < dev.VariableCount(); ++i) raw[dev.Variable(i)->FullName()] = dev.Variable(i)->RawData();
        return raw;
    }
    // The UI state's mirrored variables, by full name.
    std::map<QString, TBytes> UIRaw() {
        std::map<QString, TBytes> raw;
        std::lock_guard lock(TVariable::AtomicSection());
        for (int i = 0; i < Logic.UI.VariablesCountInDevState(); ++i)
            raw[Logic.UI.Variable(i)->FullName()] = Logic.UI.Variable(i)->RawData();
        return raw;
    }
    // The write requests the ECU received.
    QList<int> Writes() const {
        QList<int> codes;
        for (const QByteArray& r : Simulator.Requests())
            if (EcuWriteCodes().count(uint8_t(r.at(2)))) codes << uint8_t(r.at(2));
        return codes;
    }
    // The texts of every box shown, joined.
    QString Shown() const {
        QStringList texts;
        for (const TMessageRequest& r : Answers.Shown) texts << r.Text;
        return texts.join(QStringLiteral("\n----\n"));
    }
    int Questions() const {
        int n = 0;
        for (const TMessageRequest& r : Answers.Shown) n += r.Buttons.contains(mbYes);
        return n;
    }
    TVariable* U(const char* Name) { return Module->UIState().V(QString::fromLatin1(Name)); }

    QTemporaryDir Folder;
    sim::TSimulator Simulator;
    std::shared_ptr<sim::TSimEcu> Ecu;
    int Port = 0;
    TScriptedAnswerer Answers;
    TCommon Com;
    TFilesTestLogic Logic;
    TManager Mgr;
    TW5Protocol Protocol{&Mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    std::unique_ptr<TModuleW5> Module;
    std::unique_ptr<TConfigFileLogicW5> Files;
};

} // namespace w5::test
