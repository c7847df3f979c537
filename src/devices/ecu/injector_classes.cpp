#include "devices/ecu/injector_classes.h"

#include "devices/ecu/gas_injectors.h"

namespace w5 {

// clang-format off
const TInjectorClassW5 InjectorClassesW5[InjectorClassCountW5] = {
    //  open  freq duty
    {  561,  63, 25}, // 0  default matrix
    {  935, 125, 50}, // 1  default valtek
    {  617, 125, 38}, // 2
    { 9350,   0,  0}, // 3  full open, no PWM
    {  654, 125, 38}, // 4
    {  542, 125, 25}, // 5
    {  953, 125, 31}, // 6
    {  766, 125, 23}, // 7
    {  654, 125, 19}, // 8
    {  822, 125, 38}, // 9
    {  654, 125, 31}, // 10
    {  598, 125, 19}, // 11
    {  691, 125, 25}, // 12
    {  374,  63, 16}, // 13
    {  486,  63, 12}, // 14
    {  467, 125, 24}, // 15
    {  448, 125, 24}, // 16
    {  561, 125, 19}, // 17
    {  374,  63, 16}, // 18
    {  579, 125, 38}, // 19
    {  691, 125, 25}, // 20
    {  486, 114, 30}, // 21
    {  561, 125, 31}, // 22
    {  561, 125, 38}, // 23
};
// clang-format on

const TInjectorClassW5* InjectorClassOfType(int InjectorType) {
    if (InjectorType < 0 || InjectorType >= InjectorTypeCountW5) return nullptr;
    // The class index comes from a table that a brand may extend: check it rather than trust it.
    const int cls = static_cast<int>(GasInjectorData[InjectorType].Ctl);
    if (cls < 0 || cls >= InjectorClassCountW5) return nullptr;
    return &InjectorClassesW5[cls];
}

} // namespace w5
