/*
 * Converts between text and numbers, booleans, build dates and the packed 32-bit date and time.
 * DoubleAsString works on the decimal digit string that snprintf gives and rounds it twice through
 * RoundDigits: first to 8 significant digits, then to two decimals. It switches to exponent
 * notation when the integer part would need more than 8 digits. StringToFloat reads with the
 * system locale and StringAsDouble with the C locale; both, like StringToInt, answer 0 for
 * unreadable input. EncodeTimeAndDate and DecodeTimeAndDate share the bit layout given in the
 * header.
 */
#include "text/conversions.h"

#include "text/format.h"

#include <QLocale>

#include <cmath>
#include <cstdio>

namespace w5 {

// Failure and a real "0" give the same result, so callers cannot tell them apart.
int32_t StringToInt(const QString& s) {
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    return ok ? v : 0;
}

double StringToFloat(const QString& s) {
    QLocale locale = QLocale::system();
    // With group separators rejected, "1,234" under an English locale fails and gives 0 rather
    // than 1234.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = locale.toDouble(s.trimmed(), &ok);
    // Infinities and NaN that the locale may parse are turned into 0 as well.
    return ok && std::isfinite(v) ? v : 0.0;
}

namespace {

// Rounds the decimal digit string `digits` (no sign, no point) to `keep` digits, ties away from
// zero; returns true when the rounding carried into a new leading digit.
bool RoundDigits(std::string& digits, size_t keep) {
    // With no digit beyond `keep` there is nothing to round, and the string is left as it is.
    if (digits.size() <= keep) return false;
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (!up) return false;
    // Carries from the last kept digit leftwards, turning each 9 into 0. Example: "99951" kept to
    // 3 gives "999", then "000", then "1000", and the function returns true; the string is then
    // one digit longer than `keep`.
    for (size_t i = keep; i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return false;
        }
    }
    digits.insert(digits.begin(), '1');
    return true;
}

} // namespace

QString DoubleAsString(double x) {
    if (std::isnan(x)) return QStringLiteral("NAN");
    if (std::isinf(x)) return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Also catches -0.0, so no "-0.00" comes from here.
    if (x == 0.0) return QStringLiteral("0.00");

    // 15 significant digits recover the decimal number the value was written as (0.145 stays
    // 0.145 instead of 0.14499999999999999), so ties are judged on what a person sees.
    char buf[64];
    // "%.14e" writes one digit before the point and 14 after, 15 in all; for example, 0.145 gives
    // "1.45000000000000e-01".
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
    std::string digits;
    const char* p = buf;
    // Copies the mantissa digits, skipping the point, and stops with `p` on the 'e'.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    int exponent = std::atoi(p + 1);  // value = 0.d1d2d3... * 10^(exponent + 1)

    // A carry adds a leading digit, so the point moves one place: 99999999.5 becomes "100000000"
    // with exponent 8 and is written "1E+8".
    if (RoundDigits(digits, 8)) ++exponent;
    const bool negative = x < 0;
    const int intDigits = exponent + 1;
    // More than 8 integer digits cannot be shown to 8 significant digits in fixed notation.
    // Trailing zeros of the mantissa are dropped, so 123456789 gives "1.2345679E+8".
    if (intDigits > 8) {
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        QString mantissa = QString::fromLatin1(digits.substr(0, 1).c_str());
        if (digits.size() > 1) mantissa += QLatin1Char('.') + QString::fromLatin1(digits.substr(1).c_str());
        return (negative ? QStringLiteral("-") : QString()) + mantissa + QStringLiteral("E+") + QString::number(exponent);
    }
    // Place the digits around the point, then round to two decimals.
    std::string whole, frac;
    if (intDigits > 0) {
        // Pads with zeros when the integer part reaches past the kept digits; for example,
        // 12345678 has intDigits 8 and an empty fraction.
        digits.resize(std::max<size_t>(digits.size(), static_cast<size_t>(intDigits)), '0');
        whole = digits.substr(0, static_cast<size_t>(intDigits));
        frac = digits.substr(static_cast<size_t>(intDigits));
    } else {
        // For values below 1, -intDigits zeros go between the point and the first digit: 0.00125
        // has exponent -3, so frac is "00" followed by its digits.
        whole = "0";
        frac = std::string(static_cast<size_t>(-intDigits), '0') + digits;
    }
    std::string all = whole + frac;
    // Two decimals follow the integer digits, and the resize below supplies zeros when fewer
    // exist.
    const size_t keep = whole.size() + 2;
    all.resize(std::max(all.size(), keep), '0');
    // A carry out of the decimals lengthens `all` by one digit, which the split below puts into
    // the integer part: 99.999 rounds to "10000" and gives "100.00".
    if (RoundDigits(all, keep)) whole.insert(whole.begin(), '1');
    const std::string intPart = all.substr(0, all.size() - 2);
    const std::string decPart = all.substr(all.size() - 2);
    // isZero lets a tiny negative value such as -0.001 come out as "0.00" without a minus sign.
    const bool isZero = intPart.find_first_not_of('0') == std::string::npos && decPart == "00";
    QString out = QString::fromLatin1((intPart.empty() ? std::string("0") : intPart).c_str());
    // Leading zeros left by the digit placement ("00.13") are dropped, one is kept before the point.
    while (out.size() > 1 && out.startsWith(QLatin1Char('0'))) out.remove(0, 1);
    out += QLatin1Char('.') + QString::fromLatin1(decPart.c_str());
    if (negative && !isZero) out.prepend(QLatin1Char('-'));
    return out;
}

double StringAsDouble(const QString& s) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    // The C locale fixes "." as the separator, so files read the same on every system.
    const double v = c.toDouble(s.trimmed(), &ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QString BoolAsString(bool b) { return b ? QStringLiteral("On") : QStringLiteral("Off"); }

bool StringAsBool(const QString& s) { return s == QLatin1String("On"); }

void StringSplit(QChar delimiter, const QString& input, QStringList& strings) {
    strings.clear();
    // Empty input yields an empty list, not one empty part.
    if (input.isEmpty()) return;
    QString part;
    bool quoted = false;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes, "" stands for one quote, and a lone quote closes the quoted run,
                // so `"a,b"c` gives the single part `a,bc`.
                if (i + 1 < input.size() && input[i + 1] == QLatin1Char('"')) {
                    part += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                part += c;
            }
        } else if (c == QLatin1Char('"')) {
            // A quote anywhere in a part starts quoting, not only at its start; an unclosed quote
            // takes the rest of the input into the current part.
            quoted = true;
        } else if (c == delimiter) {
            strings << part;
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part is always added, so "a," gives "a" and an empty part.
    strings << part;
}

// Every field comes from the member defaults in the header.
TStandardFormatSettings GetStandardFormatSettings() { return {}; }

QString DecodeShortDate(const QString& text) {
    // Ten characters or fewer cannot hold "Mmm dd yyyy".
    if (text.size() <= 10) return {};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QString name = text.left(3);
    QString month = name;
    for (int i = 0; i < 12; ++i)
        if (name == QLatin1String(months[i])) month = Format(QStringLiteral("%.2d"), {i + 1});
    // The year comes from characters 7 to 10 and the day from 4 and 5: "Mar 07 2015" gives "2015",
    // "03" and "07".
    return text.mid(7, 4) + QLatin1Char('-') + month + QLatin1Char('-') + text.mid(4, 2);
}

// Seconds and milliseconds are not stored; the year keeps 12 bits (0 to 4095), the hour 5 and the
// minute 6.
uint32_t EncodeTimeAndDate(const QDateTime& dateTime) {
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    // Each field is masked to its width so an out-of-range year cannot spill into the others.
    return ((static_cast<uint32_t>(d.year()) & 0xFFFu) << 20) + ((static_cast<uint32_t>(d.month()) & 15u) << 16) +
           ((static_cast<uint32_t>(d.day()) & 31u) << 11) + ((static_cast<uint32_t>(t.hour()) & 31u) << 6) +
           (static_cast<uint32_t>(t.minute()) & 63u);
}

void DecodeTimeAndDate(uint32_t value, int& year, int& month, int& day, int& hour, int& minute) {
    // The year needs no mask because it fills the top 12 bits.
    year = static_cast<int>(value >> 20);
    month = static_cast<int>((value >> 16) & 15u);
    day = static_cast<int>((value >> 11) & 31u);
    hour = static_cast<int>((value >> 6) & 31u);
    minute = static_cast<int>(value & 63u);
}

QString DecodeTimeAndDateStr(uint32_t value) {
    int y, mo, d, h, mi;
    DecodeTimeAndDate(value, y, mo, d, h, mi);
    // Each field is zero-padded; for example, 2015, 3, 7, 9, 5 gives "2015-03-07 09:05".
    return Format(QStringLiteral("%.4d-%.2d-%.2d %.2d:%.2d"), {y, mo, d, h, mi});
}

} // namespace w5
