#pragma once
// COM numbers for serial ports, assigned the way the program's users know them: a port keeps its
// number as long as its identity is the same, so "COMn" keeps meaning one cable even when the
// kernel hands the adapter another device name. A new identity takes the lowest free number.
// The table (number -> identity) is kept by the program settings; this class only assigns.

#include <QMap>
#include <QString>

namespace w5 {

class TPortNumbering {
public:
    TPortNumbering() = default;
    explicit TPortNumbering(const QMap<int, QString>& table) { SetTable(table); }

    // Replaces the table; entries with a number below 1 or an empty identity are dropped, and of
    // two numbers with the same identity the lower one is kept.
    void SetTable(const QMap<int, QString>& table);
    const QMap<int, QString>& Table() const { return FTable; }

    // The number of `identity`, assigning the lowest free number to an identity seen first.
    int NumberOf(const QString& identity);
    // The number of `identity`, or 0 when it has none (nothing is assigned).
    int FindNumber(const QString& identity) const;
    // The identity with `number`, or an empty text.
    QString IdentityOf(int number) const { return FTable.value(number); }

private:
    QMap<int, QString> FTable;
};

} // namespace w5
