#pragma once
// How configuration files write a variable's value, shared by everything that shows settings the
// way a file holds them (the configuration files themselves, the command-line tool). The text
// never depends on the user's locale.

#include <QString>
#include <optional>

namespace w5 {

class TVariable;

// The value text of `Variable` in a configuration file: a double variable with "." and at least
// two decimals ("1.50", "-0.25"), and with as many more as it takes to give back the same raw
// bytes when the text is read again (a time of 375 ticks is "2.005", not "2.01", which would come
// back as 376); a bit word that has masked views as its integer, any other bit word as "On"/"Off";
// a byte, word or small integer as its decimal value. Nothing for other classes, which
// configuration files cannot hold.
std::optional<QString> ConfigValueText(const TVariable& Variable);

// The same for the value `Value` holds, written the way `Layout` is written. A device state's bit
// word has no masked views of its own: its twin in the UI state decides whether it is a number.
std::optional<QString> ConfigValueText(const TVariable& Value, const TVariable& Layout);

// The shortest text with at least two decimals that gives a double variable back its raw bytes
// through its own value-to-raw conversion; two decimals when no text can (a conversion coarser
// than the value it shows) or when the raw bytes do not follow the value.
QString RoundTripDoubleText(const TVariable& Variable);

// The value a double variable holds once set to `Value`: its conversion may limit it to what its
// raw bytes can carry. The variable itself is not touched. Raises EVariableError when the
// variable refuses the value.
double ConfigDoubleAsSet(const TVariable& Variable, double Value);

} // namespace w5
