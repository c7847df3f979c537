// The serial port's settings and failures that need no device, why a port cannot be opened, and
// the link's checksums.

#include "link/checksum.h"
#include "link/com_multi_port.h"
#include "sim/pty_host.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

using namespace w5;

TEST(Checksums, CheckValues) {
    const QByteArray text("123456789");
    // The nine digits are the usual CRC check string, whose XMODEM check value is 0x31C3.
    EXPECT_EQ(Crc16Xmodem(reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size())), 0x31C3);
    const uint8_t request[] = {0xC4, 0x05, 0x2A};
    EXPECT_EQ(Crc16Xmodem(request, sizeof request), 0x80EA);
    const uint8_t ecu[] = {0xC3, 0x04, 0x2A};
    // 0xC3 + 0x04 + 0x2A is 0xF1.
    EXPECT_EQ(Sum8(ecu, sizeof ecu), 0xF1);
}

TEST(ComMultiPort, LockingStrategiesPresetTheOptions) {
    struct Case {
        TComMultiPortLockingStrategy strategy;
        // Each entry says whether that lock or unlock is manual.
        bool manual[8]; // close L/U, open L/U, read L/U, write L/U
    };
    const Case cases[] = {
        {lsAllAutomatic, {false, false, false, false, false, false, false, false}},
        {lsAllManual, {true, true, true, true, true, true, true, true}},
        {lsGroupWriteRead, {false, false, false, false, true, false, false, true}},
        {lsReadDataWithControl, {false, false, false, false, true, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.strategy));
        TComMultiPort port;
        // All-manual first, so each preset must clear options another preset set, not only set its
        // own.
        port.SetLockingStrategy(lsAllManual);
        port.SetLockingStrategy(c.strategy);
        TComMultiPortLockingOptions& o = port.LockingOptions();
        const bool actual[8] = {o.ManualCloseLock(), o.ManualCloseUnlock(), o.ManualOpenLock(), o.ManualOpenUnlock(),
                                o.ManualReadLock(),  o.ManualReadUnlock(),  o.ManualWriteLock(), o.ManualWriteUnlock()};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(actual[i], c.manual[i]) << "option " << i;
        EXPECT_EQ(port.LockingStrategy(), c.strategy);
        // Changing any single option by hand turns the strategy into lsCustom.
        o.SetManualOpenLock(!o.ManualOpenLock());
        EXPECT_EQ(port.LockingStrategy(), lsCustom);
    }
}

TEST(ComMultiPort, FailuresRaiseTheirTexts) {
    TComMultiPort port;
    port.SetDevicePathResolver([](int n) { return QStringLiteral("/nonexistent/COM%1").arg(n); });
    // Returns the error text, or an empty string when the action does not throw, so a missing
    // throw fails the comparison.
    auto message = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const EComPortError& e) {
            return e.Message();
        }
        return QString();
    };
    // Opening before a baud rate is set fails first.
    EXPECT_EQ(message([&] { port.Open(); }), QStringLiteral("Baud rate is not set"));
    EXPECT_EQ(message([&] { port.AcquireLock(); }),
              QStringLiteral("Could not acquire exclusive lock when thread-safe operations are disabled"));
    EXPECT_EQ(message([&] { port.ReleaseLock(); }),
              QStringLiteral("Could not release exclusive lock when thread-safe operations are disabled"));
    EXPECT_EQ(message([&] { port.WriteCommState(); }), QStringLiteral("Port is not open"));
    port.SetBaudRate(comBR9600);
    port.SetComDevice(5);
    // The resolver maps COM number 5 to its path; code 2 is the system's ENOENT.
    EXPECT_EQ(message([&] { port.Open(); }),
              QStringLiteral("Error while opening port /nonexistent/COM5 [code 2]:\r\nNo such file or directory"));
    EXPECT_FALSE(port.IsOpen());
    uint8_t byte = 0;
    uint32_t n = 1;
    // A read on a closed port fails and sets the count to zero even though it came in as 1.
    EXPECT_FALSE(port.ReadData(&byte, 1, n));
    EXPECT_EQ(n, 0u);
}

// A port that cannot be opened says why, and what the user can do about it where there is
// something to do.
TEST(ComMultiPort, APortThatCannotBeOpenedSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plainFile = dir.filePath(QStringLiteral("plain"));
    const QString lockedFile = dir.filePath(QStringLiteral("locked"));
    for (const QString& path : {plainFile, lockedFile}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Empty permissions make the file unopenable for anyone but root.
    ASSERT_TRUE(QFile::setPermissions(lockedFile, QFileDevice::Permissions()));
    // Another program has the terminal: it opened it exclusively as this program does.
    w5::sim::TPtyHost pty;
    ASSERT_TRUE(pty.Open());
    TComMultiPort other;
    other.SetDevicePathResolver([&pty](int) { return pty.SlavePath(); });
    other.SetBaudRate(comBR9600);
    // The other port holds the pseudo-terminal, so opening its slave path below finds it busy.
    other.Open();

    const struct {
        const char* name;
        QString path;
        TSerialOpenError error;
        const char* text;
        const char* hint; // a part of it; empty: none
    } cases[] = {
        {"missing", QStringLiteral("/nonexistent/ttyUSB0"), TSerialOpenError::NoDevice, "No such device",
         "plugged in"},
        {"regular file", plainFile, TSerialOpenError::NotSerial, "Not a serial device", ""},
        {"null device", QStringLiteral("/dev/null"), TSerialOpenError::NotSerial, "Not a serial device", ""},
        {"held by another program", pty.SlavePath(), TSerialOpenError::Busy,
         "The port is in use by another program", "Close the other program"},
        {"no permission", lockedFile, TSerialOpenError::AccessDenied, "Permission denied",
         "\"sudo usermod -aG dialout $USER\", then log out and log in again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Root opens files regardless of permissions, so that case is skipped.
        if (c.error == TSerialOpenError::AccessDenied && ::geteuid() == 0) continue; // root opens anything
        TComMultiPort port;
        port.SetDevicePathResolver([&c](int) { return c.path; });
        port.SetBaudRate(comBR9600);
        EXPECT_THROW(port.Open(), EComPortError);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.OpenError(), c.error);
        EXPECT_EQ(port.OpenErrorText(), QString::fromUtf8(c.text));
        if (*c.hint)
            EXPECT_TRUE(port.OpenErrorHint().contains(QString::fromUtf8(c.hint))) << port.OpenErrorHint().toStdString();
        else
            EXPECT_TRUE(port.OpenErrorHint().isEmpty());
    }

    // Once the other program lets go, the port opens and the reason is gone.
    other.Close();
    // After the other port closes, the same path opens and the error and its text are cleared.
    TComMultiPort port;
    port.SetDevicePathResolver([&pty](int) { return pty.SlavePath(); });
    port.SetBaudRate(comBR9600);
    port.Open();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.OpenError(), TSerialOpenError::None);
    EXPECT_TRUE(port.OpenErrorText().isEmpty());
}
