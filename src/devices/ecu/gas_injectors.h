#pragma once
// The gas injector types the ECU knows (the value of its ConfigGasInjectors setting) and the fixed
// table behind them: display name, injector class, default auto-calibration offset and minimum
// injection time. The device side needs the classes and the user interface the names, so the
// table lives here, beside neither.

namespace w5 {

enum TInjControlType {
    ictDefualtMatrix, ictDefualtValtek, ictZEL, ictFullOpen, ictRAIL_IG3E3, ictRAIL_IG3E2, ictRAIL_3R, ictRAIL_2R,
    ictRAIL_1R, ictVALTEK_3R, ictVALTEK_2R, ictVALTEK_1R, ictSOLAN_JET, ictMATRIX_5R, ictMATRIX_2R, ictTAURUS,
    ictPLANI_JET, ictKEIHIN, ictMATRIX_3R, ictValtek_T34, ictSOLAN_FX, ictMATRIX_HS, ictHana_1_3R, ictHana_1_9R,
};
enum TGasInjectorTypeCodeW5 {
    injUnknown, injMATRIX5ohm_1, injZEL_2, injVALTEK3ohm_3, injAG_4, injZAVOLI_5, injSOLANJET_6, injMWMFOCUS_7,
    injTAURUS_8, injROMANO_9, injROMANOFAST_10, injMILANO3ohm_11, injRAIL3ohm_12, injVALTEK1ohm_13, injRAIL1ohm_14,
    injNXGAS3ohm_15, injNXGAS1ohm_16, injPLANIjet_17, injKEIHIN1ohm_18, injMATRIX3ohm_19, injKOLTEC3ohm_20,
    injRAIL_IG3E3_21, injRAIL_IG3E2_22, injRAIL2ohm_23, injVALTEK2ohm_24, injMATRIX2ohm_25, injHana1_9ohm_26,
    injValtek_T34_27, injSOLAN_FX_28, injMatrix_HS_29, injHana_1_3_ohm_30,
};

struct TGasInjectorData {
    const char* Name;
    TInjControlType Ctl;
    double Ofs;         // default auto-calibration offset, ms
    double MinInjTime;  // minimum injection time, ms
};
extern const TGasInjectorData GasInjectorData[31];

} // namespace w5
