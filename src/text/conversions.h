#pragma once
// Text and number conversions of the configuration files and views, and the packed 32-bit date and
// time the devices exchange. File formats never depend on the user's locale: numbers are written
// with "." and read back the same way, booleans as "On"/"Off".

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace w5 {

// The value of a decimal integer text, or 0 when the text is empty, not a number or out of range.
int32_t StringToInt(const QString& s);
// The value of a number written with the user's decimal separator, or 0 when unreadable.
double StringToFloat(const QString& s);

// Fixed notation with two decimals and "." as separator whatever the locale; the value is first
// taken to 8 significant digits and ties round away from zero, so 0.125 gives "0.13". Values of
// 1e8 and more (too wide for 8 digits) use exponent notation ("1.2345679E+8").
QString DoubleAsString(double x);
// A number written with "." (blanks around it allowed), or 0 when unreadable.
double StringAsDouble(const QString& s);

QString BoolAsString(bool b);         // "On" / "Off"
bool StringAsBool(const QString& s);  // true exactly for "On"

// Clears `strings` and splits `input` at `delimiter`; a part in double quotes keeps delimiters and
// a doubled quote inside it stands for one quote.
void StringSplit(QChar delimiter, const QString& input, QStringList& strings);

// The settings the program formats dates, times and numbers with in files and logs.
struct TStandardFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QChar();  // none
    QChar DateSeparator = QLatin1Char('-');
    QString ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortTimeFormat = QStringLiteral("hh:mm");
    QString LongTimeFormat = QStringLiteral("hh:mm:ss.zzz");
};
TStandardFormatSettings GetStandardFormatSettings();

// "Mar 07 2015" (a compiler's build date) -> "2015-03-07"; texts of 10 characters or fewer give
// an empty text; an unknown month name is kept as it is.
QString DecodeShortDate(const QString& text);

// Packed date and time: bits 31-20 year, 19-16 month, 15-11 day, 10-6 hour, 5-0 minute.
uint32_t EncodeTimeAndDate(const QDateTime& dateTime);
void DecodeTimeAndDate(uint32_t value, int& year, int& month, int& day, int& hour, int& minute);
QString DecodeTimeAndDateStr(uint32_t value);  // "yyyy-mm-dd hh:mm"

} // namespace w5
