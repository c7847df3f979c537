#include "services/app_config.h"

#include "services/common.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace w5 {

namespace {
const QString SettingsSection = QStringLiteral("Settings");
const QString PortsSection = QStringLiteral("Ports");

QString WithSlash(const QString& dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }
} // namespace

TConfig::TConfig(TCommon& common) : FCommon(common) {
    FCommon.InitGnuGetText(QString::fromUtf8(TextDomain), QStringLiteral("en"));
}

void TConfig::Init(const QString& productName, const TUserFolders& userFolders, const QString& programFile) {
    FProductName = productName;
    const QFileInfo program(programFile);
    const QString iniName = program.completeBaseName() + QStringLiteral(".ini");
    const QString base = WithSlash(program.absolutePath());

    FDataDir = base + QStringLiteral("Data/");
    FDefaultDataDir = FDataDir;
    FDefaultCarIconsPath = base + QStringLiteral("Icons/");
    FDefaultResourceDir = base + QStringLiteral("Resource/");
    QString iniDir = base;

    if (!userFolders.LocalAppData.isEmpty()) {
        iniDir = WithSlash(userFolders.LocalAppData) + productName + QLatin1Char('/');
        QDir().mkpath(iniDir);
    }
    if (!userFolders.Personal.isEmpty())
        FDataDir = WithSlash(userFolders.Personal) + productName + QStringLiteral(" Data/");
    QDir().mkpath(FDataDir);

    FIniFile = iniDir + iniName;
    FDefaultIniPath = iniDir;
    FDatabaseDir = FDataDir + QStringLiteral("Database/");
    FBackupsDir = FDataDir + QStringLiteral("backups/");
    FLocalCarIconsPath = FDataDir + QStringLiteral("Icons/");
    QDir().mkpath(FDatabaseDir);
    QDir().mkpath(FLocalCarIconsPath);
}

void TConfig::LoadIniFile() {
    TIniFile ini;
    QString error;
    if (!ini.LoadFromFile(FIniFile, &error)) FCommon.HistoryLog(QStringLiteral("Config"), error);
    const QString& s = SettingsSection;
    FComPortNumber = IntToPort(ini.ReadInteger(s, QStringLiteral("ComMultiPort"), 1));
    FOfflineMode = ini.ReadBool(s, QStringLiteral("OfflineMode"), false);
    FLanguage = ini.ReadString(s, QStringLiteral("Language"), FCommon.GetLanguage());
    FAutoSave = ini.ReadBool(s, QStringLiteral("AutoSave"), true);
    FAutoSaveOverride = ini.ReadBool(s, QStringLiteral("AutoSaveOverride"), false);
    FCheckVersionUpdate = ini.ReadBool(s, QStringLiteral("CheckVersionUpdate"), true);
    FMultiplierOnModel = ini.ReadBool(s, QStringLiteral("MultiplierOnModel"), true);
    FPosCenter = ini.ReadBool(s, QStringLiteral("PosCenter"), true);
    const auto readInt32 = [&](const QString& key) {
        const int64_t v = ini.ReadInteger(s, key, 0);
        return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
    };
    FPosTop = readInt32(QStringLiteral("PosTop"));
    FPosLeft = readInt32(QStringLiteral("PosLeft"));
    FMaximized = ini.ReadBool(s, QStringLiteral("Maximized"), false);
    FShowExtraHints = ini.ReadBool(s, QStringLiteral("ShowExtraHints"), true);

    FPortTable.clear();
    for (const QString& key : ini.Keys(PortsSection)) {
        if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) continue;
        bool ok = false;
        const int number = key.mid(3).toInt(&ok);
        const QString identity = ini.ReadString(PortsSection, key).trimmed();
        if (ok && number >= 1 && !identity.isEmpty()) FPortTable.insert(number, identity);
    }
}

bool TConfig::SaveIniFile() {
    const QByteArray path = QFile::encodeName(FIniFile);
    const QFileInfo info(FIniFile);
    if (!info.exists()) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            FCommon.ErrorMessage(Gettext("Cannot create INI file"), Gettext("Error!"));
            return false;
        }
        ::close(fd);
    } else if (!(info.permissions() & QFileDevice::WriteOwner)) {
        FCommon.ErrorMessage(Gettext("INI file is read only"), Gettext("Error!"));
        return false;
    }

    // Other sections of the file (written by a later version, or by hand) are kept.
    TIniFile ini;
    QString error;
    ini.LoadFromFile(FIniFile, &error);
    const QString& s = SettingsSection;
    ini.WriteInteger(s, QStringLiteral("ComMultiPort"), FComPortNumber.load());
    ini.WriteBool(s, QStringLiteral("OfflineMode"), FOfflineMode);
    ini.WriteString(s, QStringLiteral("Language"), FLanguage);
    ini.WriteBool(s, QStringLiteral("AutoSave"), FAutoSave);
    ini.WriteBool(s, QStringLiteral("AutoSaveOverride"), FAutoSaveOverride);
    ini.WriteBool(s, QStringLiteral("CheckVersionUpdate"), FCheckVersionUpdate);
    ini.WriteBool(s, QStringLiteral("MultiplierOnModel"), FMultiplierOnModel);
    ini.WriteBool(s, QStringLiteral("PosCenter"), FPosCenter);
    ini.WriteInteger(s, QStringLiteral("PosTop"), FPosTop);
    ini.WriteInteger(s, QStringLiteral("PosLeft"), FPosLeft);
    ini.WriteBool(s, QStringLiteral("Maximized"), FMaximized);
    ini.WriteBool(s, QStringLiteral("ShowExtraHints"), FShowExtraHints);
    ini.EraseSection(PortsSection);
    for (auto it = FPortTable.cbegin(); it != FPortTable.cend(); ++it)
        ini.WriteString(PortsSection, QStringLiteral("COM") + QString::number(it.key()), it.value());

    if (!ini.SaveToFile(FIniFile, &error)) {
        FCommon.HistoryLog(QStringLiteral("Config"), error);
        FCommon.ErrorMessage(Gettext("Cannot create INI file"), Gettext("Error!"));
        return false;
    }
    return true;
}

void TConfig::ChangeHintStyle(TAppHintsStyle style) {
    switch (style) {
    case APP_HINTS_DISABLED:
    case APP_HINTS_SHORT:
    case APP_HINTS_EXTENDED:
        FHintStyle = style;
        if (OnHintStyleChanged) OnHintStyleChanged(style != APP_HINTS_DISABLED, style == APP_HINTS_EXTENDED);
        return;
    }
    throw std::invalid_argument("Unhandled case in ChangeHintStyle");
}

} // namespace w5
