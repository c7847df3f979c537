/*
 * A fixed lookup table of gas injector types. Each row gives a translatable display name (marked
 * with N_), the injector control class, the default auto-calibration offset and the minimum
 * injection time, both in ms. Rows follow the order of TGasInjectorTypeCodeW5, so a type code read
 * from the ECU indexes its row directly. Several types share one control class.
 */
#include "devices/ecu/gas_injectors.h"

#include "text/translation.h"

namespace w5 {

// Row i belongs to code i. For example, injTAURUS_8 reads row 8, {TAURUS, ictTAURUS, 0.7, 2.5}. A
// new code needs its row at the same position, and the size 31 must match the code count.
const TGasInjectorData GasInjectorData[31] = {
    {N_("Unknown"), ictDefualtMatrix, 1.1, 1.5},
    {N_("MATRIX (5ohms)"), ictMATRIX_5R, 0.3, 1.5},
    {N_("ZEL"), ictZEL, 0.9, 2.5},
    {N_("VALTEK (3ohms)"), ictVALTEK_3R, 1.7, 2.5},
    {N_("AG (12ohms)"), ictFullOpen, 1.1, 2.5},
    {N_("ZAVOLI"), ictDefualtValtek, 1.5, 2.5},
    {N_("SOLAN JET"), ictSOLAN_JET, 1.0, 2.2},
    {N_("MWM-FOCUS"), ictZEL, 0.9, 2.5},
    {N_("TAURUS"), ictTAURUS, 0.7, 2.5},
    {N_("ROMANO"), ictDefualtValtek, 1.5, 2.5},
    {N_("ROMANO-FAST"), ictDefualtValtek, 1.5, 2.5},
    {N_("MILANO (3ohms)"), ictDefualtValtek, 1.7, 2.5},
    {N_("RAIL IG1,IG2 (3ohms)"), ictRAIL_3R, 1.5, 2.5},
    {N_("VALTEK (1ohm)"), ictVALTEK_1R, 0.8, 2.5},
    {N_("RAIL IG1,IG2 (1ohm)"), ictRAIL_1R, 0.8, 2.5},
    {N_("NXGAS (3ohms)"), ictDefualtValtek, 1.5, 2.5},
    {N_("NXGAS (1ohm)"), ictDefualtMatrix, 0.8, 2.5},
    {N_("PLANI jet"), ictPLANI_JET, 0.8, 2.5},
    {N_("KEIHIN (1ohm)"), ictKEIHIN, 0.8, 1.5},
    {N_("MATRIX (3ohms)"), ictMATRIX_3R, 0.3, 1.5},
    {N_("KOLTEC"), ictDefualtMatrix, 1.1, 2.5},
    {N_("RAIL HORIZON IG3(E3)"), ictRAIL_IG3E3, 1.1, 2.2},
    {N_("RAIL HORIZON IG3(E2)"), ictRAIL_IG3E2, 1.1, 2.2},
    {N_("RAIL IG1,IG2 (2ohms)"), ictRAIL_2R, 0.9, 2.5},
    {N_("VALTEK (2ohms)"), ictVALTEK_2R, 0.9, 2.5},
    {N_("MATRIX (2ohms)"), ictMATRIX_2R, 0.3, 1.5},
    {N_("HANA (1.9ohms)"), ictHana_1_9R, 1.1, 2.2},
    {N_("VALTEK TYPE34"), ictValtek_T34, 1.1, 2.5},
    {N_("SOLAN FX"), ictSOLAN_FX, 0.8, 2.2},
    {N_("MATRIX HS"), ictMATRIX_HS, 0.8, 1.5},
    {N_("HANA (1.3ohms)"), ictHana_1_3R, 1.1, 2.2},
};

} // namespace w5
