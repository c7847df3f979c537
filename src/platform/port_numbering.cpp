/*
 * Keeps a number-to-identity map where each identity appears once and numbers start at 1; lookups
 * scan the map linearly.
 */
#include "platform/port_numbering.h"

namespace w5 {

void TPortNumbering::SetTable(const QMap<int, QString>& table) {
    FTable.clear();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.key() < 1 || it.value().isEmpty()) continue;
        // An identity already present came with a lower number, so this later duplicate is
        // skipped.
        if (FindNumber(it.value()) != 0) continue; // QMap iterates in ascending order
        FTable.insert(it.key(), it.value());
    }
}

int TPortNumbering::FindNumber(const QString& identity) const {
    for (auto it = FTable.cbegin(); it != FTable.cend(); ++it) {
        if (it.value() == identity) return it.key();
    }
    return 0;
}

int TPortNumbering::NumberOf(const QString& identity) {
    if (identity.isEmpty()) return 0;
    if (const int known = FindNumber(identity)) return known;
    int number = 1;
    while (FTable.contains(number)) ++number;
    FTable.insert(number, identity);
    return number;
}

} // namespace w5
