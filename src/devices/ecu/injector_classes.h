#pragma once
// The drive of each gas-injector class: how long the injector needs to open fully and the PWM
// frequency and duty that hold it open afterwards. Every injector type of the brand tables names
// one class (TGasInjectorData::Ctl); choosing a type fills these three ECU settings.

#include <cstdint>

namespace w5 {

struct TInjectorClassW5 {
    uint16_t FullOpenTime; // raw, ticks of 1/187 ms
    uint8_t PwmFrequency;
    uint8_t PwmDuty;
};

constexpr int InjectorClassCountW5 = 24;
constexpr int InjectorTypeCountW5 = 31;

extern const TInjectorClassW5 InjectorClassesW5[InjectorClassCountW5];

// The class of an injector type, or nullptr for a type or class outside the tables.
const TInjectorClassW5* InjectorClassOfType(int InjectorType);

} // namespace w5
