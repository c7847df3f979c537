#pragma once
// Colours are stored the way configuration files and the customisation tables keep them:
// a 32-bit value $BBGGRR (red in the lowest byte). A value whose top byte is 0xFF names a
// system colour (the window, button face, ...) whose real value the user interface decides.

#include <cstdint>

namespace w5 {

using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// System colours: resolved by the user interface from its palette.
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr bool IsSystemColor(TColor c) { return (c & 0xFF000000u) == clSystemColor; }

constexpr TColor RGBToColor(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
constexpr uint8_t ColorRed(TColor c) { return c & 0xFF; }
constexpr uint8_t ColorGreen(TColor c) { return (c >> 8) & 0xFF; }
constexpr uint8_t ColorBlue(TColor c) { return (c >> 16) & 0xFF; }

// Screen colour as 0xAARRGGBB (what QColor::fromRgba takes), fully opaque. System colours have
// no fixed screen value; callers resolve them first (IsSystemColor).
constexpr uint32_t ColorToArgb(TColor c) {
    return 0xFF000000u | (static_cast<uint32_t>(ColorRed(c)) << 16) |
           (static_cast<uint32_t>(ColorGreen(c)) << 8) | ColorBlue(c);
}
constexpr TColor ArgbToColor(uint32_t argb) {
    return RGBToColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

} // namespace w5
