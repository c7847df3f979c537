#pragma once
// Typed text formatting with the display patterns the variables, messages and file names use:
// "%d", "%.5d", "%u", "%.4X-%.4X", "%f" (two decimals), "%.2f", "%e", "%g", "%n", "%s", "%-8s",
// "%1:s" (argument index) and "%%". The pattern is parsed here and every argument is formatted by
// its own type, so no pattern is ever handed to printf: a pattern from a translation or a file
// cannot read past the arguments or misinterpret them.
//
// Mismatches are converted instead of rejected: an integer given to "%f" is formatted as a float,
// a float given to "%d" is rounded (ties to even) and clamped, a text given to a number
// conversion is written as it is. A malformed conversion is copied literally, and a conversion
// without an argument produces nothing; both set the optional error flag.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <variant>

namespace w5 {

class TFormatArg {
public:
    TFormatArg(int v) : FValue(static_cast<int64_t>(v)) {}
    TFormatArg(unsigned v) : FValue(static_cast<int64_t>(v)) {}
    TFormatArg(long v) : FValue(static_cast<int64_t>(v)) {}
    TFormatArg(unsigned long v) : FValue(static_cast<uint64_t>(v)) {}
    TFormatArg(long long v) : FValue(static_cast<int64_t>(v)) {}
    TFormatArg(unsigned long long v) : FValue(static_cast<uint64_t>(v)) {}
    TFormatArg(double v) : FValue(v) {}
    TFormatArg(const QString& v) : FValue(v) {}
    TFormatArg(const char* v) : FValue(QString::fromUtf8(v)) {}

    const std::variant<int64_t, uint64_t, double, QString>& Value() const { return FValue; }

private:
    std::variant<int64_t, uint64_t, double, QString> FValue;
};

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
};

// Formats `pattern` with `args`. `error`, when given, is set to true on a malformed pattern or a
// missing argument (and left untouched otherwise).
QString Format(const QString& pattern, std::initializer_list<TFormatArg> args,
               const TFormatSettings& settings = {}, bool* error = nullptr);

// The same with the arguments in a container (used where the count is known only at run time).
QString FormatList(const QString& pattern, const TFormatArg* args, int count,
                   const TFormatSettings& settings = {}, bool* error = nullptr);

// What a value shows when there is none to show (not received, not available): the same dashes
// everywhere, in every language.
inline QString NoValueText() { return QStringLiteral("-----"); }

} // namespace w5
