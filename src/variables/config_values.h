#pragma once
// How configuration files write a variable's value, shared by everything that shows settings the
// way a file holds them (the configuration files themselves, the command-line tool). The text
// never depends on the user's locale.

#include <QString>
#include <optional>

namespace w5 {

class TVariable;

// The value text of `Variable` in a configuration file: a double variable with two decimals and
// "." ("1.50", "-0.25"), a bit word that has masked views as its integer, any other bit word as
// "On"/"Off", a byte, word or small integer as its decimal value. Nothing for other classes,
// which configuration files cannot hold.
std::optional<QString> ConfigValueText(const TVariable& Variable);

} // namespace w5
