// Configuration files (load, save, the default files), documentation, the view and language
// choices, and the one launcher of the modal settings dialogs.

#include "app/controller.h"
#include "files/settings_diff.h"
#include "ui/dialogs/dlg_settings_diff.h"
#include "ui/dialogs/dlg_backups.h"

#include "app/busy_bracket.h"
#include "app/custom.h"
#include "app/dialogs/dlg_banks_config.h"
#include "app/dialogs/dlg_diagnostic_settings.h"
#include "app/dialogs/dlg_panel_config.h"
#include "app/logic_w5zel.h"
#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "platform/folders.h"
#include "services/app_config.h"
#include "services/common.h"
#include "text/format.h"
#include "text/translation.h"
#include "ui/framework/common_ui.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include "files/backups.h"
#include "files/config_header.h"
#include "files/config_logic_w5.h"
#include "devices/bootloader/module.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QIcon>
#include <QUrl>

#include <cerrno>
#include <cstring>

namespace w5 {

namespace {

const QString ConfigFileSuffix = QStringLiteral("ddf");

QStringList ConfigFileFilters() { return {Gettext("Settings files (*.ddf)"), Gettext("All files (*.*)")}; }

const std::pair<const char*, TWindowViewType> ViewActions[] = {
    {"ActViewDeviceStandard", wvDeviceStandard}, {"ActViewDevicePlus", wvDevicePlus}, {"ActViewDevicePro", wvDevicePro}};

struct TLanguageAction {
    const char* Name;
    TLangCodes Code;
    // The program's short code, which names the language's pictures in the Resource folder.
    const char* Short;
};
const TLanguageAction LanguageActions[] = {
    {"ActLanguageEnglish", lgcEN, "en"},    {"ActLanguagePolish", lgcPL, "pl"},  {"ActLanguageGerman", lgcDE, "de"},
    {"ActLanguageRussian", lgcRU, "ru"},    {"ActLanguageLithuanian", lgcLT, "lt"}, {"ActLanguageItalian", lgcIT, "it"},
    {"ActLanguageCzech", lgcCZ, "cz"}};

} // namespace

void TController::ConnectFileActions() {
    auto on = [this](const char* name, auto fn) { connect(Action(QString::fromLatin1(name)), &QAction::triggered, this, fn); };
    auto loadFile = [this] {
        // OFF-LINE a file opens for editing on the pages.
        if (FManager.OffLineMode() && !FManager.DeviceCompatible()) {
            OpenConfigFileOffLine();
            return;
        }
        if (!FLogic.AuthorizedAction()) {
            Beep();
            return;
        }
        TBusyBracket busy(FLogic, QStringLiteral("ActFileLoadConfigFile"), false);
        if (LoadConfigFileWithDialog()) ReadSettingsBack();
    };
    on("ActFileLoadConfigFile", loadFile);
    on("ActFileLoadConfig", [this, loadFile] {
        TBusyBracket busy(FLogic, QStringLiteral("ActFileLoadConfig"), false);
        loadFile();
    });
    on("ActFileSaveConfigFile", [this] { PerformSaveConfigFile(); });
    on("ActFileSaveConfig", [this] {
        // Edits auto-save has queued go out on the worker, which the bracket stops.
        WaitForPendingSettingsWrites();
        TBusyBracket busy(FLogic, QStringLiteral("ActFileSaveConfig"), false);
        PerformSaveConfigFile();
    });
    FLogic.OnForgetConfigFileName = [this] { BeforeChangePort(); };
    on("ActFileBackups", [this] { ShowBackups(); });

    on("ActInstallManual", [this] { ActInstallManualExecute(); });
    on("ActInstallSchemas", [this] { ActInstallSchemasExecute(); });
    QAction* hints = Action(QStringLiteral("ActShowExtraHints"));
    hints->setChecked(FConfig.ShowExtraHints());
    FLogic.Bindings().SetLongHints(FConfig.ShowExtraHints());
    on("ActShowExtraHints", [this, hints] {
        FConfig.SetShowExtraHints(hints->isChecked());
        FLogic.Bindings().SetLongHints(hints->isChecked());
    });

    for (const auto& [name, view] : ViewActions) {
        const TWindowViewType v = view;
        on(name, [this, v] { SetWindowView(v); });
    }
    UpdateViewMenuActions(WindowView());

    on("ActLanguageSelect", [this] { UpdateLanguageSelectImage(); });
}

void TController::UpdateLanguageSelectImage() {
    QAction* select = Action(QStringLiteral("ActLanguageSelect"));
    // Its own picture is kept for a language no action stands for.
    if (!select->property("OwnIcon").isValid()) select->setProperty("OwnIcon", select->icon());
    QIcon icon = select->property("OwnIcon").value<QIcon>();
    for (const TLanguageAction& l : LanguageActions)
        if (QAction* a = Action(QString::fromLatin1(l.Name)); a->isChecked() && !a->icon().isNull()) icon = a->icon();
    select->setIcon(icon);
}

void TController::DataModuleCreate() {
    const TLangCodesSet supported = Custom ? Custom->SupportedLanguages() : AllLanguages;
    for (const TLanguageAction& l : LanguageActions) {
        QAction* a = Action(QString::fromLatin1(l.Name));
        a->setVisible((supported & LangBit(l.Code)) != 0);
        // The flag of the language, drawn as "_<code>_flag.svg" in the Resource folder.
        const QString code = QString::fromLatin1(l.Short);
        const QString flag = Common ? Common->LangImagePath(code, QStringLiteral("flag"), QStringLiteral(".svg"))
                                    : ResourceDir() + QLatin1Char('_') + code + QStringLiteral("_flag.svg");
        a->setIcon(TCommonUI::SvgIcon(flag));
    }
    UpdateLanguageSelectImage();
    Action(QStringLiteral("ActSettingsAutoSave"))->setVisible(false);
}

// ---------------------------------------------------------------- file dialogs

QString TController::ExecFileDialog(const TFileDialogRequest& Request) {
    if (OnFileDialog) return OnFileDialog(Request);
    QFileDialog dialog(SettingsDialogOwner(), Request.Title, Request.Directory);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Overwriting is asked by the caller through the common question, the same for every dialog.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(Request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(Request.Filters);
    dialog.setDefaultSuffix(Request.DefaultSuffix);
    if (!Request.SelectedFilter.isEmpty()) dialog.selectNameFilter(Request.SelectedFilter);
    if (!Request.FileName.isEmpty()) dialog.selectFile(Request.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

// The dialog opens in the data folder, and the folder of the file chosen becomes the data folder,
// where the next dialog opens.
QString TController::ChooseConfigFile(bool Save) {
    TFileDialogRequest request;
    request.Save = Save;
    request.Title = Save ? Gettext("Save settings") : Gettext("Load settings");
    request.FileName = Save ? FLastOpenSaveConfigFileName : QString();
    request.Filters = ConfigFileFilters();
    request.DefaultSuffix = ConfigFileSuffix;
    return ChooseDataFile(request);
}

QString TController::SuggestedFileName(const QString& Suffix) const {
    QString name = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The serial number names the car's ECU for good; the identity is written by the worker.
    if (TModuleW5* m = Module(); m && FManager.DeviceCompatible()) name = m->Info().FullSNText(true) + QLatin1Char('_') + name;
    return Suffix.isEmpty() ? name : name + QLatin1Char('.') + Suffix;
}

void TController::ReportSaved(const QString& Path) {
    if (FOrvoForm) FOrvoForm->ShowStatusMessage(Format(Gettext("Saved to %s"), {QDir::toNativeSeparators(Path)}));
}

QString TController::ChooseDataFile(TFileDialogRequest request) {
    request.Directory = FConfig.ProgramDataDir();
    if (request.Save && request.FileName.isEmpty()) request.FileName = SuggestedFileName(request.DefaultSuffix);
    for (;;) {
        QString path = ExecFileDialog(request);
        if (path.isEmpty()) return {};
        const QString withSuffix = path + QLatin1Char('.') + request.DefaultSuffix;
        if (QFileInfo(path).suffix().isEmpty() &&
            (request.Save || (!QFileInfo::exists(path) && QFileInfo::exists(withSuffix))))
            path = withSuffix;
        const QFileInfo chosen(path);
        FConfig.SetProgramDataDir(chosen.absolutePath() + QLatin1Char('/'));
        if (!request.Save || !chosen.exists() || !Common) return path;
        if (Common->YesNoQuestion(Format("%s\r\n%s", {Format(Gettext("%s already exists."), {chosen.fileName()}),
                                                      Gettext("Do you want to replace it?")}),
                                  QString(), false, true))
            return path;
        // Not replaced: the dialog again, where it was.
        request.Directory = FConfig.ProgramDataDir();
        request.FileName = chosen.fileName();
    }
}

void TController::RememberConfigFile(const QString& Path) {
    FLastOpenSaveConfigPath = QFileInfo(Path).absoluteFilePath();
    FLastOpenSaveConfigFileName = QFileInfo(Path).fileName();
}

// ---------------------------------------------------------------- loading

bool TController::LoadConfigFileWithDialog() {
    const QString path = ChooseConfigFile(false);
    if (path.isEmpty()) return false;
    bool loaded = false;
    {
        TManagerActivity reading(FManager, &TManager::SetReadingSettingsFromFile, [this] { ShowStatusLabel(); });
        TLoadConfigParams params;
        params.Sections = FLogic.ConfigFileSections();
        params.Versions = FLogic.ConfigFileVersions();
        // With a device, the difference report shows what the file changes, and only what the
        // installer keeps ticked is written.
        params.Preview = true;
        loaded = FLogic.LoadConfigWith(path, params);
    }
    if (loaded) RememberConfigFile(path);
    return loaded;
}

bool TController::LoadPetrolMapFromFile() {
    const QString path = ChooseConfigFile(false);
    if (path.isEmpty()) return false;
    // Only the petrol maps: no standard values for the rest, no other block written.
    const TSectionNames sections{snAppMapPetrol,     snAppMapPetrol2000, snAppMapPetrol3000,
                                 snAppMapPetrol4000, snAppMapPetrol5000, snAppMapPetrol6000};
    TManagerActivity reading(FManager, &TManager::SetReadingSettingsFromFile, [this] { ShowStatusLabel(); });
    return FLogic.LoadConfig(path, sections, false, false, Gettext("Save PETROL map to device?"),
                             FLogic.ConfigFileVersions(), {dtoPetrolMaps});
}

// Everything is read again from the devices, so the screen shows what they took.
void TController::ReadSettingsBack() {
    TWaitCursor cursor(FLogic);
    std::lock_guard atomic(FManager.AtomicSection());
    FManager.InitCommunication();
}

bool TController::FileLoadConfigResource(const QString& FileName, bool ResetFirmware, TDataTransferOption Option) {
    if (!FLogic.AuthorizedAction()) {
        Beep();
        return false;
    }
    const QString path = (Common ? Common->AppRelativeResourcesDir() : ResourceDir()) + FileName;
    if (!QFileInfo(path).isFile()) {
        if (Common)
            Common->WarningMessage(Gettext("The default settings file is missing:") + QStringLiteral("\r\n") + path);
        return false;
    }
    if (ResetFirmware && !FactorySettingsFirmwareUserExecute()) return false;
    TBusyBracket busy(FLogic, QStringLiteral("FileLoadConfigResource"), false);
    bool loaded = false;
    {
        TManagerActivity reading(FManager, &TManager::SetReadingSettingsFromFile, [this] { ShowStatusLabel(); });
        loaded = FLogic.LoadConfig(path, FLogic.ConfigFileSections(), false, true, QString(), FLogic.ConfigFileVersions(),
                                   {Option});
    }
    if (loaded) ReadSettingsBack();
    return loaded;
}


// ---------------------------------------------------------------- backups and comparing

void TController::ShowBackups() {
    TDlgBackups dialog(TCommonUI::DialogOwner(), FLogic.BackupsFolder(), FManager.DeviceCompatible());
    dialog.OnCompareWithEcu = [this](const QString& Path) {
        const TBackupInfo info = BackupInfoOf(Path);
        CompareWithEcuAndRestore(Path, Format(Gettext("Backup of %s"), {QLocale().toString(info.When, QLocale::ShortFormat)}));
    };
    dialog.OnCompareBackups = [this](const QString& Older, const QString& Newer) { CompareFiles(Older, Newer); };
    dialog.OnCompareFactory = [this] {
        // The factory settings of the fuel the ECU is set to.
        TModuleW5* m = Module();
        const int fuel = m ? m->DevState().Var(QStringLiteral("ConfigFuelType"))->LockedIntValue() : 1;
        CompareWithEcuAndRestore(FactorySettingsFile(fuel), fuel == DefaultConfigFuelType(dfCNG)
                                                                ? Gettext("Factory settings (CNG)")
                                                                : Gettext("Factory settings (LPG)"));
    };
    dialog.OnCompareFile = [this] {
        if (const QString path = ChooseConfigFile(false); !path.isEmpty())
            CompareWithEcuAndRestore(path, QFileInfo(path).fileName());
    };
    if (OnShowBackups) QTimer::singleShot(0, &dialog, [this, &dialog] { OnShowBackups(&dialog); });
    dialog.exec();
}

namespace {

// Reads a settings file to compare or edit; one that cannot be read is reported, with why.
bool ReadSettingsFileOrSay(const QString& Path, TIniFile& Ini) {
    QString error;
    if (ReadConfigIni(Path, Ini, error)) return true;
    Common->WarningMessage(Gettext("Cannot open configuration file:") + QStringLiteral("\r\n") + Path +
                           QStringLiteral("\r\n\r\n") + error);
    return false;
}

// The report's name of a settings file: a backup by its moment, another file by its name.
QString SettingsFileName(const QString& Path) {
    if (BackupFiles(QFileInfo(Path).absolutePath()).contains(QFileInfo(Path).fileName()))
        return Format(Gettext("Backup of %s"), {QLocale().toString(BackupInfoOf(Path).When, QLocale::ShortFormat)});
    return QFileInfo(Path).fileName();
}

} // namespace

void TController::CompareFiles(const QString& Left, const QString& Right) {
    TIniFile left, right;
    if (!ReadSettingsFileOrSay(Left, left) || !ReadSettingsFileOrSay(Right, right)) return;
    TDlgSettingsDiff report(TCommonUI::DialogOwner(), left, SettingsFileName(Left), right, SettingsFileName(Right),
                            FLogic.UIState());
    FLogic.ExecReport(report, false);
}

bool TController::CompareWithEcuAndRestore(const QString& Path, const QString& Name) {
    if (!FManager.DeviceCompatible()) {
        Beep();
        return false;
    }
    TIniFile backup;
    if (!ReadSettingsFileOrSay(Path, backup)) return false;
    return CompareWithEcuAndWrite(backup, Name, Gettext("Restore from a backup"), QStringLiteral("restore"));
}

bool TController::CompareWithEcuAndWrite(const TIniFile& Other, const QString& Name, const QString& Title,
                                         const QString& BackupReason) {
    if (!FManager.DeviceCompatible()) {
        Beep();
        return false;
    }
    // Edits auto-save has queued reach the ECU first: the report shows what it holds.
    WaitForPendingSettingsWrites();
    TIniFile now;
    {
        std::lock_guard atomic(FManager.AtomicSection());
        now = ConfigFileContents(FLogic, FLogic.ConfigFileSections(), FLogic.ConfigFileVersions(), cvsDevState);
    }
    TDlgSettingsDiff report(TCommonUI::DialogOwner(), now, Gettext("ECU"), Other, Name, FLogic.UIState());
    report.setWindowTitle(Title);
    if (!FLogic.ExecReport(report, true)) return false;

    // The ECU's settings with the ticked values go in as a file would: checked, after a backup of
    // what the ECU holds now, and read back afterwards.
    QTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("chosen.ddf"));
    QString error;
    if (!folder.isValid() || !report.Result().SaveToFile(chosen, &error)) {
        Common->WarningMessage(Gettext("The chosen settings could not be prepared for writing:") + QStringLiteral("\r\n") +
                               error);
        return false;
    }
    if (!FLogic.AuthorizedAction()) {
        Beep();
        return false;
    }
    TBusyBracket busy(FLogic, QStringLiteral("ActFileBackups"), false);
    bool restored = false;
    {
        TManagerActivity reading(FManager, &TManager::SetReadingSettingsFromFile, [this] { ShowStatusLabel(); });
        TLoadConfigParams params;
        params.Sections = FLogic.ConfigFileSections();
        params.Versions = FLogic.ConfigFileVersions();
        params.NoLoadQuestion = true; // the report's write button was the answer
        params.BackupReason = BackupReason;
        restored = FLogic.LoadConfigWith(chosen, params);
    }
    if (restored) ReadSettingsBack();
    return restored;
}

// ---------------------------------------------------------------- a file edited OFF-LINE

QStringList TController::OffLineVersions() const {
    // "ZEL 2.1E r0": the release letter ends the version.
    const QStringList device =
        FOffLineHeader.ReadString(QStringLiteral("Info"), QStringLiteral("Device")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString version = device.value(1);
    if (!version.isEmpty() && version.back().isLetter()) return {QString(version.back().toUpper()), QString()};
    return NewestConfigVersions();
}

bool TController::OpenConfigFileOffLine() {
    const QString path = ChooseConfigFile(false);
    if (path.isEmpty()) return false;
    TIniFile file;
    if (!ReadSettingsFileOrSay(path, file)) return false;
    TIniFile header;
    for (const QString& key : file.Keys(QStringLiteral("Info")))
        header.WriteString(QStringLiteral("Info"), key, file.ReadString(QStringLiteral("Info"), key));
    FOffLineHeader = header;
    TLoadConfigParams params;
    params.Sections = TModuleW5::FileSections();
    params.Versions = OffLineVersions();
    params.IntoUIStateOnly = true;
    bool loaded = false;
    {
        TManagerActivity reading(FManager, &TManager::SetReadingSettingsFromFile, [this] { ShowStatusLabel(); });
        loaded = FLogic.LoadConfigWith(path, params);
    }
    if (!loaded) {
        FOffLineHeader = {};
        return false;
    }
    // The file stands in for the device: a page shown again shows the file's values, and the
    // installer's edits stand apart from them.
    for (int s = 0; s < SectionNameCount; ++s)
        if (params.Sections.Contains(TSectionName(s))) FLogic.CopyToDevState(TSectionName(s), vcopyAll);
    FOffLineFile = path;
    FOffLineEdits.reset();
    RememberConfigFile(path);
    FLogic.UpdateActivePage(true);
    ShowStatusLabel();
    if (FOrvoForm)
        FOrvoForm->ShowStatusMessage(Format(Gettext("Editing %s OFF-LINE: save it with Save settings; connect an ECU to "
                                                    "see what differs and write it."),
                                            {QDir::toNativeSeparators(path)}));
    return true;
}

TIniFile TController::OffLineFileContents() {
    TIniFile ini = ConfigFileContents(FLogic, TModuleW5::FileSections(), OffLineVersions(), cvsUIState);
    // The header stays the file's own (the ECU it was made for), with the new save date.
    for (const QString& key : FOffLineHeader.Keys(QStringLiteral("Info")))
        if (key != QLatin1String("SaveDate"))
            ini.WriteString(QStringLiteral("Info"), key, FOffLineHeader.ReadString(QStringLiteral("Info"), key));
    return ini;
}

bool TController::SaveOffLineEdits() {
    const QString path = ChooseConfigFile(true);
    if (path.isEmpty()) return false;
    QString error;
    FLogic.BeforeSaveConfig();
    if (!OffLineFileContents().SaveToFile(path, &error)) {
        Common->WarningMessage(Gettext("Cannot save configuration file:") + QStringLiteral("\r\n") + path +
                               QStringLiteral("\r\n\r\n") + error);
        return false;
    }
    FOffLineFile = path;
    RememberConfigFile(path);
    ReportSaved(path);
    return true;
}

void TController::KeepOffLineEdits() {
    // Taken afresh on every way on-line: a connect that found nothing left the pages as they were,
    // and the installer may have edited on since.
    if (FOffLineFile.isEmpty() || FManager.DeviceCompatible()) return;
    FOffLineEdits = OffLineFileContents();
}

void TController::OfferOffLineEdits() {
    if (!FOffLineEdits) return;
    const TIniFile edits = std::move(*FOffLineEdits);
    const QString name = QFileInfo(FOffLineFile).fileName();
    FOffLineEdits.reset();
    FOffLineFile.clear();
    FOffLineHeader = {};
    CompareWithEcuAndWrite(edits, name, Gettext("Write the edited file to the ECU?"), QStringLiteral("load"));
}

// ---------------------------------------------------------------- saving

// Files hold the settings of the connected devices: without one there is nothing to write, and a
// file of the header alone would load into nothing.
bool TController::NoSettingsToSave() {
    if (FManager.DeviceCompatible() && !FLogic.ConfigFileSections().Empty()) return false;
    if (Common) Common->WarningMessage(Gettext("No device is connected: there are no settings to save."));
    return true;
}

void TController::WaitForPendingSettingsWrites() {
    // Only the worker flushes them; while it is stopped they stay queued.
    for (int waited = 0; Common && FManager.PendingSettingsWrite() && FManager.TimerThread().Enabled() && waited < 3000;
         waited += 50)
        Common->Sleep(50);
}

// The file must hold what the devices hold: edits not written yet are written first (the same
// question as when leaving a page), and when they cannot be the file is not saved.
bool TController::UnsavedChangesWritten() {
    TGlobalUIState* ui = FLogic.UIState();
    if (!ui) return true;
    WaitForPendingSettingsWrites();
    if (FManager.PendingSettingsWrite()) {
        Beep();
        return false;
    }
    if (!ui->Modified() || FLogic.AutoSaveChanges()) return true;
    if (!FLogic.AuthorizedAction() || !FOrvoForm) {
        Beep();
        return false;
    }
    const int failuresBefore = FManager.SessionCommandFailureCount();
    FOrvoForm->WriteAllChangedSettingsToDevice();
    if (ui->Modified()) return false; // cancelled, or no page to write them from
    return FManager.SessionCommandFailureCount() == failuresBefore;
}

// A block the identification could not read holds standard values: it must not go into the file
// as if it were the ECU's.
bool TController::AllBlocksRead() {
    TModuleW5* m = Module();
    if (!m || m->UnreadBlocks().isEmpty()) return true;
    {
        TWaitCursor cursor(FLogic);
        std::lock_guard atomic(FManager.AtomicSection());
        if (m->ReadUnreadBlocks()) return true;
    }
    if (Common)
        Common->ErrorMessage(Format(Gettext("The ECU did not give its %s."), {m->UnreadBlocks().join(QStringLiteral(", "))}) +
                             QStringLiteral("\r\n\r\n") + Gettext("The settings were not saved."));
    return false;
}

bool TController::PerformSaveConfigFile() {
    // A file opened OFF-LINE is saved from the pages.
    if (!FOffLineFile.isEmpty() && !FManager.DeviceCompatible()) return SaveOffLineEdits();
    if (NoSettingsToSave() || !UnsavedChangesWritten()) return false;
    const QString path = ChooseConfigFile(true);
    if (path.isEmpty()) return false;
    TBusyBracket busy(FLogic, QStringLiteral("PerformSaveConfigFile"), false);
    // The device may have gone while the dialog was open.
    if (NoSettingsToSave() || !AllBlocksRead()) return false;
    bool saved = false;
    {
        TManagerActivity writing(FManager, &TManager::SetWritingSettingsToFile, [this] { ShowStatusLabel(); });
        saved = FLogic.SaveConfig(path, FLogic.ConfigFileSections(), FLogic.ConfigFileVersions());
    }
    if (saved) {
        RememberConfigFile(path);
        ReportSaved(path);
    }
    return saved;
}

// ---------------------------------------------------------------- around a firmware update

bool TController::FirmwareUpdateInProgress() const {
    const TModuleBootloader* boot = FLogic.ModuleBootloader();
    return boot && boot->UpdateInProgress();
}

TController::TRestoreConfigType TController::TakeRestoreConfigType() {
    const TRestoreConfigType type = FRestoreConfigType;
    FRestoreConfigType = rctNone;
    return type;
}

void TController::SaveSettingsFileQuestion(bool UpdateDevice, int& Result) {
    FRestoreConfigType = rctNone;
    FRestoreConfigPath.clear();
    FUpdateBackupPath.clear();
    if (!UpdateDevice || !FManager.DeviceCompatible() || !Common) return;
    const QString text = Gettext("The new firmware starts with its default settings.") + QStringLiteral("\r\n") +
                         Gettext("Save the current settings and write them back after the update?") +
                         QStringLiteral("\r\n\r\n") + Gettext("YES - save the settings to a file and restore them") +
                         QStringLiteral("\r\n") + Gettext("NO - update without restoring the settings") +
                         QStringLiteral("\r\n") + Gettext("CANCEL - do not update");
    const int answer = Common->YesNoCancelQuestion(text, Gettext("Update firmware"), true, true);
    if (answer != mrYes && answer != mrNo) {
        Result = 2;
        return;
    }
    // The timestamped backup is made whatever the answer: the settings are about to be lost.
    TBackupResult backup;
    {
        TWaitCursor cursor(FLogic);
        backup = BackupSettings(FLogic, QStringLiteral("firmware-update"));
    }
    if (!ProceedAfterBackup(backup)) {
        Result = 2;
        return;
    }
    FUpdateBackupPath = backup.Path;
    if (answer != mrYes) return;
    if (PerformSaveConfigFile()) {
        FRestoreConfigPath = FLastOpenSaveConfigPath;
    } else {
        // No file named: the backup holds the same settings and is offered instead, so that a
        // cancelled dialog does not lose what the user asked to keep.
        FRestoreConfigPath = backup.Path;
    }
    if (!FRestoreConfigPath.isEmpty()) FRestoreConfigType = rctDevice;
}

void TController::RestoreSettingsFileQuestion(bool UpdateDevice, int& Result) {
    // While this is on screen, the main tick's connection warnings (the empty-device choice
    // among them) wait, as they wait for an update reminder.
    struct TOwnsTheScreen {
        bool& Flag;
        bool Before;
        ~TOwnsTheScreen() { Flag = Before; }
    } owns{FSemaphoreUpdateMessage, FSemaphoreUpdateMessage};
    FSemaphoreUpdateMessage = true;
    // The run's own switch to the bootloader and the identification after it marked the settings
    // as not written; the save and restore around the update is what looks after them.
    if (UpdateDevice) FManager.TakeSettingsNotWritten();
    const TRestoreConfigType type = TakeRestoreConfigType();
    const QString path = FRestoreConfigPath;
    const QString backupNote = FUpdateBackupPath.isEmpty()
                                   ? QString()
                                   : QStringLiteral("\r\n\r\n") + Gettext("The settings before the update are saved in:") +
                                         QStringLiteral("\r\n") + FUpdateBackupPath;
    if (!UpdateDevice || type != rctDevice || path.isEmpty() || !Common) {
        if (Common && !FUpdateBackupPath.isEmpty() && Result == 1) {
            Common->InformationMessage(Gettext("Update finished successfully.") + backupNote);
            Result = 0;
        }
        return;
    }
    if (!FManager.DeviceCompatible()) return;
    if (!Common->YesNoQuestion(Gettext("Restore the settings saved before the update?") + QStringLiteral("\r\n") + path,
                               Gettext("Update firmware"), true)) {
        Common->InformationMessage(Gettext("Update finished successfully.") + backupNote);
        Result = 0;
        return;
    }
    bool loaded = false;
    {
        TManagerActivity reading(FManager, &TManager::SetReadingSettingsFromFile, [this] { ShowStatusLabel(); });
        loaded = FLogic.LoadConfig(path, FLogic.ConfigFileSections(), false, true, QString(), FLogic.ConfigFileVersions(),
                                   {dtoAllOptions});
    }
    Result = 0;
    if (!loaded) {
        Common->WarningMessage(Gettext("Update finished successfully.") + QStringLiteral("\r\n\r\n") +
                               Gettext("The settings saved before the update were not restored.") + backupNote);
        return;
    }
    ReadSettingsBack();
    // Its settings are back: the device is no longer the empty one the restart found.
    FManager.EmptyDevice();
    Common->InformationMessage(Gettext("Update finished successfully.") + QStringLiteral("\r\n\r\n") +
                               Gettext("The settings saved before the update have been restored."));
}

// ---------------------------------------------------------------- documentation

QString TController::DocsFolder() const { return FDocsFolder.isEmpty() ? DocsDir() : FDocsFolder; }

void TController::OpenDocument(const QString& Path) {
    QString reason;
    if (!QFileInfo::exists(Path)) {
        reason = QString::fromLocal8Bit(std::strerror(ENOENT));
    } else {
        const QUrl url = QUrl::fromLocalFile(Path);
        if (!(OnOpenUrl ? OnOpenUrl(url) : QDesktopServices::openUrl(url)))
            reason = Gettext("No program is set up to open this document.");
    }
    if (!reason.isEmpty() && Common)
        Common->WarningMessage(Gettext("Problem while opening:") + QLatin1Char(' ') + Path + QStringLiteral("\r\n\r\n") + reason);
}

// The user guide's first page in the program's language, else the English one; a Docs folder
// without the guide (documents put there by hand) is opened as the folder it is.
void TController::ActInstallManualExecute() {
    const QString language = Common ? Common->GetLanguageShort() : QStringLiteral("en");
    for (const QString& guide : {language, QStringLiteral("en")}) {
        const QString index = DocsFolder() + guide + QStringLiteral("/index.html");
        if (QFileInfo::exists(index)) return OpenDocument(index);
    }
    OpenDocument(DocsFolder());
}

void TController::ActInstallSchemasExecute() {
    const QString kind = FLogic.AdapterStandalone() ? QStringLiteral("_schemaAdapter.pdf") : QStringLiteral("_schema.pdf");
    const QString language = Common ? Common->GetLanguageShort() : QStringLiteral("en");
    QString path = DocsFolder() + QLatin1Char('_') + language + kind;
    if (!QFileInfo::exists(path)) path = DocsFolder() + QStringLiteral("_en") + kind;
    OpenDocument(path);
}

// ---------------------------------------------------------------- view

void TController::SetWindowView(TWindowViewType Value) {
    FConfig.SetWindowView(int(Value));
    UpdateViewMenuActions(Value);
    if (FOrvoForm) FOrvoForm->UpdateGUIToHardware();
}

// Off-line the user chooses the view; with an ECU connected its own type decides, and the other
// views cannot be chosen.
void TController::UpdateViewMenuActions(TWindowViewType View) {
    const bool online = FManager.DeviceCompatible() && Module();
    const TWindowViewType shown = online ? WindowView() : View;
    for (const auto& [name, view] : ViewActions) {
        QAction* a = Action(QString::fromLatin1(name));
        a->setChecked(view == shown);
        a->setEnabled(!online || view == shown);
    }
}

// ---------------------------------------------------------------- settings dialogs

TBaseLogic& TController::FormLogic() const { return FLogic; }

QWidget* TController::SettingsDialogOwner() const {
    return TCommonUI::DialogOwner(FOrvoForm ? FOrvoForm->Form() : nullptr);
}

void TController::ExecSettingsDialog(TSettingsDialog* Dialog, const TSettingsDialogStyle& Style) {
    if (!Dialog) return;
    const std::pair<const char*, const char*> buttons[] = {
        {"BtnRead", "ActViewSettingsRead"}, {"BtnStandard", "ActViewSettingsStandard"}, {"BtnWrite", "ActViewSettingsWrite"}};
    // A dialog without the commands still closes as every settings dialog does: with its Close.
    for (const auto& [button, action] : buttons) {
        auto* b = Dialog->findChild<QAbstractButton*>(QString::fromLatin1(button));
        if (Style.HideButtons) {
            if (b) b->hide();
        } else {
            LinkButtonToAction(b, Action(QString::fromLatin1(action)));
        }
    }
    if (QWidget* owner = Dialog->parentWidget() ? Dialog->parentWidget()->window() : nullptr) {
        Dialog->move(owner->geometry().center() - Dialog->rect().center());
        if (Style.MaximiseWithActiveForm && owner->isMaximized())
            Dialog->setWindowState(Dialog->windowState() | Qt::WindowMaximized);
    }
    Dialog->OnCloseQuery = [this](QObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    Dialog->exec();
}

// The dialogs come with the pages that use them; each opens through ShowSettingsDialog, the banks
// and map-correction dialogs with Close alone, all but the banks dialog maximised with the form
// they open over.
void TController::ShowBanksConfigDialog() { ShowSettingsDialog<TDlgBanksConfig>({false, true}); }
void TController::ShowPanelConfigDialog() { ShowSettingsDialog<TDlgPanelConfig>({}); }
void TController::ShowDiagnosticSettingsDialog() { ShowSettingsDialog<TDlgDiagnosticSettings>({}); }
void TController::ShowMapCorrConfigDialog() {}

} // namespace w5
