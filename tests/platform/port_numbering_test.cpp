#include "platform/port_numbering.h"

#include <gtest/gtest.h>

using namespace w5;

TEST(PortNumbering, KnownIdentitiesKeepTheirNumbersNewOnesTakeTheLowestFree) {
    const QString cable = QStringLiteral("/dev/serial/by-id/usb-FTDI_Cable_A1-if00-port0");
    TPortNumbering numbering({{1, QStringLiteral("/dev/ttyS0")}, {3, cable}});
    // The cable comes back under another device name: its identity, and so its number, stay.
    EXPECT_EQ(numbering.NumberOf(cable), 3);
    EXPECT_EQ(numbering.NumberOf(QStringLiteral("/dev/pts/4")), 2);
    EXPECT_EQ(numbering.NumberOf(QStringLiteral("/dev/ttyUSB7")), 4);
    EXPECT_EQ(numbering.NumberOf(QStringLiteral("/dev/pts/4")), 2);
    EXPECT_EQ(numbering.FindNumber(QStringLiteral("/dev/ttyACM0")), 0);
    EXPECT_EQ(numbering.Table().size(), 4);

    // The table given back is what the settings store, and it restores the same numbers.
    TPortNumbering restored(numbering.Table());
    EXPECT_EQ(restored.NumberOf(QStringLiteral("/dev/ttyUSB7")), 4);
    EXPECT_EQ(restored.IdentityOf(3), cable);
}

TEST(PortNumbering, DamagedTablesAreCleanedUp) {
    // A number below 1, an empty identity and a second number for one identity are dropped.
    TPortNumbering numbering({{0, QStringLiteral("/dev/ttyS0")}, {2, QString()}, {4, QStringLiteral("/dev/ttyS1")},
                              {6, QStringLiteral("/dev/ttyS1")}});
    EXPECT_EQ(numbering.Table(), (QMap<int, QString>{{4, QStringLiteral("/dev/ttyS1")}}));
    EXPECT_EQ(numbering.NumberOf(QStringLiteral("/dev/ttyS0")), 1);
}
