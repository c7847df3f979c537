#pragma once
// The program's view of the machine's serial ports: every present port (and every extra device
// path given to the program, such as a simulator's pseudo-terminal) carries a COM number from the
// persistent port table, so "COMn" keeps meaning one cable from run to run. One instance serves
// the process; the program settings load and save its table.

#include "platform/port_listing.h"
#include "platform/port_numbering.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <mutex>

namespace w5 {

class TCommPorts {
public:
    static TCommPorts& Instance();

    void SetTable(const QMap<int, QString>& table);
    QMap<int, QString> Table() const;

    // Device paths that no enumeration reports; they are listed while they exist.
    void AddExtraPath(const QString& path);
    void RemoveExtraPath(const QString& path);
    QStringList ExtraPaths() const;
    // With false only the extra paths are listed: the machine's own serial ports are left out
    // (a machine without ports, as the program sees it; used by tests).
    void SetSystemPortsListed(bool Value);

    // Lists the present ports as "COMn" in ascending number order; `commNames`, when given,
    // receives for each the device path and the USB description. A full enumeration: costly.
    void ListCommPorts(QStringList& commPaths, QStringList* commNames = nullptr);
    // Changes whenever the list above may have changed (a device plugged or unplugged, an extra
    // path added, gone or removed, the table replaced) and is cheap to take: a caller that shows
    // the list keeps the fingerprint of its last listing and lists again only when it differs.
    QByteArray Fingerprint() const;
    // True when `portName` ("COM3", any case) is one of the present ports.
    bool CommPortNameExists(const QString& portName);
    // The number a present or earlier-seen device path has (assigned now if it is new).
    int NumberOfPath(const QString& devicePath);
    // The device file to open for COM `number`: its stable identity (a by-id link opens the
    // device it points at); "COMn" itself when the number is unknown, so opening fails clearly.
    QString DevicePathOf(int number) const;

private:
    struct TListed {
        int Number;
        TSerialPortEntry Entry;
    };
    QList<TListed> Refresh();

    mutable std::mutex FMutex;
    TPortNumbering FNumbering;
    QStringList FExtraPaths;
    bool FSystemPortsListed = true;
    uint32_t FTableGeneration = 0;
};

} // namespace w5
