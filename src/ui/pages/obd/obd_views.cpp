/*
 * Formats a two-byte trouble code word as a letter and four digits; the word 0 gives an empty
 * string.
 */
#include "ui/pages/obd/obd_views.h"

namespace w5 {

QString OBDTroubleCodeText(uint16_t Code) {
    if (Code == 0) return {};
    static const char Systems[] = {'P', 'C', 'B', 'U'};
    // A's top two bits pick the letter and its next two bits the first digit; the rest are hex
    // nibbles. For example, 0x0301 gives P, 0, 3, 0, 1.
    const int a = Code >> 8, b = Code & 0xFF;
    return QStringLiteral("%1%2%3%4%5")
        .arg(QLatin1Char(Systems[a >> 6]))
        .arg((a >> 4) & 3)
        .arg(a & 0xF, 0, 16)
        .arg(b >> 4, 0, 16)
        .arg(b & 0xF, 0, 16)
        .toUpper();
}

} // namespace w5
