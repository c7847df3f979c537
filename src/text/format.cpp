/*
 * Formats a pattern by reading it character by character in FormatList. Each conversion is parsed
 * into a Spec, and its argument is taken by a running index that an explicit "%n:" resets.
 * FormatOne turns the argument into text by the type it holds, calling FloatText for the float
 * conversions, and FormatList then pads the result to the width. The As* helpers convert between
 * the argument's variant alternatives, so any type fits any conversion. Format only forwards an
 * initializer list to FormatList.
 */
#include "text/format.h"

#include "text/rounding.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace w5 {
namespace {

// One parsed conversion. -1 in Width or Precision means the pattern gave none, and Type is a
// lower-case conversion letter or 'X'.
struct Spec {
    bool LeftAlign = false;
    int Width = -1;
    int Precision = -1;
    char Type = 0;
};

int64_t AsInt64(const TFormatArg& a) {
    const auto& v = a.Value();
    if (auto i = std::get_if<int64_t>(&v)) return *i;
    if (auto u = std::get_if<uint64_t>(&v))
        return *u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                               : static_cast<int64_t>(*u);
    if (auto d = std::get_if<double>(&v))
        return ClampRoundToInt(*d, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    // Only a text reaches this line, and it counts as 0.
    return 0;
}

// The bit pattern an unsigned or hexadecimal conversion shows: negative values of the 32-bit
// range as their 32-bit two's complement, wider ones as 64-bit.
uint64_t AsBits(const TFormatArg& a) {
    if (auto u = std::get_if<uint64_t>(&a.Value())) return *u;
    const int64_t i = AsInt64(a);
    // -1 shows as FFFFFFFF under "%X", while -5000000000, below the 32-bit range, keeps all 64
    // bits.
    if (i < 0 && i >= std::numeric_limits<int32_t>::min()) return static_cast<uint32_t>(static_cast<int32_t>(i));
    return static_cast<uint64_t>(i);
}

double AsDouble(const TFormatArg& a) {
    const auto& v = a.Value();
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    if (auto u = std::get_if<uint64_t>(&v)) return static_cast<double>(*u);
    return 0.0;
}

QString ZeroPad(QString digits, int precision) {
    // Precision counts digits only, so "%.5d" of 42 gives "00042"; precision 0 or a longer number
    // leaves the digits unchanged.
    if (precision > 0 && digits.size() < precision) digits.prepend(QString(precision - digits.size(), QLatin1Char('0')));
    return digits;
}

QString GroupThousands(const QString& intPart, QChar sep) {
    QString out;
    const int n = intPart.size();
    for (int i = 0; i < n; ++i) {
        out += intPart[i];
        const int left = n - 1 - i;
        // A separator follows a digit when the number of digits after it is a positive multiple of
        // three: "1234567" gives "1,234,567".
        if (left > 0 && left % 3 == 0) out += sep;
    }
    return out;
}

QString FloatText(double value, const Spec& s, const TFormatSettings& settings) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // 512 bytes hold the widest "%f" result: a double up to about 1.8e308 has 309 integer digits,
    // plus a sign, a point and 18 decimals.
    char buf[512];
    switch (s.Type) {
    case 'f':
    case 'n': {
        // No precision means two decimals, and larger precisions are capped at 18.
        const int prec = s.Precision < 0 ? 2 : std::min(s.Precision, 18);
        std::snprintf(buf, sizeof buf, "%.*f", prec, value);
        QString t = QString::fromLatin1(buf);
        // Only the minus, zeros and a point are left when the value rounded to zero, so -0.001
        // with "%.2f" gives "0.00".
        if (t.startsWith(QLatin1Char('-')) && t.count(QLatin1Char('0')) + t.count(QLatin1Char('.')) == t.size() - 1)
            t.remove(0, 1); // "-0.00" reads as "0.00"
        const bool neg = t.startsWith(QLatin1Char('-'));
        if (neg) t.remove(0, 1);
        const int dot = t.indexOf(QLatin1Char('.'));
        QString intPart = dot < 0 ? t : t.left(dot);
        QString frac = dot < 0 ? QString() : t.mid(dot + 1);
        if (s.Type == 'n') intPart = GroupThousands(intPart, settings.ThousandSeparator);
        QString r = intPart;
        // With precision 0, no decimal separator is written.
        if (!frac.isEmpty()) r += settings.DecimalSeparator + frac;
        return neg ? QLatin1Char('-') + r : r;
    }
    case 'e': {
        // The precision counts significant digits while "%E" takes digits after the point, hence
        // one less; "%.3e" of 1234.5 gives the mantissa "1.23".
        const int prec = s.Precision < 0 ? 15 : std::min(s.Precision, 18);
        std::snprintf(buf, sizeof buf, "%.*E", prec > 0 ? prec - 1 : 0, value);
        break;
    }
    default: { // 'g'
        // "%G" takes the precision as significant digits directly, with at least 1.
        const int prec = s.Precision < 0 ? 15 : std::clamp(s.Precision, 1, 18);
        std::snprintf(buf, sizeof buf, "%.*G", prec, value);
        break;
    }
    }
    QString t = QString::fromLatin1(buf);
    // Only the separator changes; "%E" and "%G" output keeps the C library's exponent form.
    t.replace(QLatin1Char('.'), settings.DecimalSeparator);
    return t;
}

QString FormatOne(const Spec& s, const TFormatArg& a, const TFormatSettings& settings) {
    if (auto str = std::get_if<QString>(&a.Value())) {
        // A text ignores the conversion letter; only "%.Ns" cuts it to N characters.
        if (s.Type == 's' && s.Precision >= 0) return str->left(s.Precision);
        return *str;
    }
    switch (s.Type) {
    case 'd': {
        const int64_t v = AsInt64(a);
        // The magnitude is taken in unsigned arithmetic so INT64_MIN does not overflow on
        // negation. Zero padding then applies to the digits alone, giving "-00042" for -42 with
        // "%.5d".
        const uint64_t mag = v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        const QString digits = ZeroPad(QString::number(mag), s.Precision);
        return v < 0 ? QLatin1Char('-') + digits : digits;
    }
    case 'u':
        return ZeroPad(QString::number(AsBits(a)), s.Precision);
    case 'x':
    case 'X':
        // Both 'x' and 'X' give upper-case hexadecimal.
        return ZeroPad(QString::number(AsBits(a), 16).toUpper(), s.Precision);
    case 'f':
    case 'n':
    case 'e':
    case 'g':
        return FloatText(AsDouble(a), s, settings);
    case 's':
    default: {
        // A double under "%s" or an unknown letter shows with up to 15 significant digits through
        // "%G".
        if (std::holds_alternative<double>(a.Value())) {
            Spec g = s;
            g.Type = 'g';
            g.Precision = 15;
            return FloatText(AsDouble(a), g, settings);
        }
        // Integers under "%s" keep their signedness, and a precision cuts the digits rather than
        // rounding them.
        QString t = std::holds_alternative<uint64_t>(a.Value()) ? QString::number(std::get<uint64_t>(a.Value()))
                                                               : QString::number(AsInt64(a));
        if (s.Precision >= 0) t = t.left(s.Precision);
        return t;
    }
    }
}

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

int ReadNumber(const QString& p, int& i) {
    int v = 0;
    while (i < p.size() && IsDigit(p[i])) {
        // The value is capped at 100000 so a long run of digits cannot overflow int; the loop
        // still consumes every digit.
        v = std::min(v * 10 + (p[i].unicode() - '0'), 100000);
        ++i;
    }
    return v;
}

} // namespace

QString FormatList(const QString& pattern, const TFormatArg* args, int count, const TFormatSettings& settings,
                   bool* error) {
    QString out;
    out.reserve(pattern.size() + 16);
    // Index of the argument that the next conversion takes.
    int next = 0;
    int i = 0;
    const int n = pattern.size();
    while (i < n) {
        const QChar c = pattern[i];
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        // `start` is kept so a malformed conversion can be copied from its '%'.
        const int start = i++;
        if (i < n && pattern[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        Spec s;
        int index = -1;
        // "%1:s": the number before a colon selects the argument.
        int j = i;
        // `j` reads ahead. Without a colon, the digits are read again below as the width, so
        // "%10d" has width 10 and no index.
        if (j < n && IsDigit(pattern[j])) {
            const int num = ReadNumber(pattern, j);
            if (j < n && pattern[j] == QLatin1Char(':')) {
                index = num;
                i = j + 1;
            }
        }
        if (i < n && pattern[i] == QLatin1Char('-')) {
            s.LeftAlign = true;
            ++i;
        }
        if (i < n && IsDigit(pattern[i])) s.Width = ReadNumber(pattern, i);
        if (i < n && pattern[i] == QLatin1Char('.')) {
            ++i;
            s.Precision = ReadNumber(pattern, i);
        }
        const char t = (i < n && pattern[i].unicode() < 128) ? static_cast<char>(pattern[i].unicode()) : 0;
        // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case conversion, so
        // "%D" acts as "%d"; 'X' is kept apart.
        const char lower = static_cast<char>(t | 0x20);
        if (t == 0 || QByteArrayView("dufxXengs").indexOf(t == 'X' ? 'X' : lower) < 0) {
            // Not a conversion we know: keep the text as it stands.
            if (error) *error = true;
            // The '%' and everything parsed up to the unknown character are copied. That character
            // is copied as plain text by the next pass, so "%5q" stays "%5q".
            out += pattern.mid(start, i - start);
            continue;
        }
        s.Type = t == 'X' ? 'X' : lower;
        ++i;
        // An explicit index moves the running index, so "%1:s %s" takes arguments 1 and 2.
        if (index >= 0) next = index;
        if (next >= count) {
            // A missing argument writes nothing but still advances the index.
            if (error) *error = true;
            ++next;
            continue;
        }
        QString text = FormatOne(s, args[next++], settings);
        // Width only pads with spaces; a longer text is never cut.
        if (s.Width > text.size()) {
            const QString pad(s.Width - text.size(), QLatin1Char(' '));
            text = s.LeftAlign ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

QString Format(const QString& pattern, std::initializer_list<TFormatArg> args, const TFormatSettings& settings,
               bool* error) {
    return FormatList(pattern, args.begin(), static_cast<int>(args.size()), settings, error);
}

} // namespace w5
