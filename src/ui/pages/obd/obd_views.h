#pragma once
// The text of a car's trouble code as the OBD pages show it. The looks of the OBD views (main
// state, fuel status, connection status) are the OBD UI state's view handlers.

#include <QString>
#include <cstdint>

namespace w5 {

// A stored or pending trouble code word (the two J1979 bytes, A × 256 + B) as its five
// characters ("P0301"); empty for 0, the word of no code.
QString OBDTroubleCodeText(uint16_t Code);

} // namespace w5
