// The long descriptions of the engine-configuration settings: what a setting does, its unit as
// the page shows it and a typical value. They are the variables' extra texts, so that they are
// translated with the variables' other texts; the pages show them as the settings' hints while
// the program option "Long descriptions of options" is on.

#include "devices/ecu/ui_state.h"

#include "text/translation.h"

namespace w5 {

namespace {

// One entry pairs a variable's name with its untranslated description. N_ only marks the text for
// the translation catalogue; the text itself stays as written until shown.
struct TSettingDescription {
    // The name must match a variable of the UI state exactly, since DescribeSettings looks it up
    // by this string. It is read as Latin-1, so it should stay plain ASCII.
    const char* Variable;
    // The text is read as UTF-8 when attached. Standard values and the firmware releases that
    // bring a setting are part of the text, so they must be kept in step with the defaults and
    // release checks elsewhere by hand.
    const char* Description;
};

// clang-format off
const TSettingDescription kSettingDescriptions[] = {
    // Installation
    {"ConfigFuelType", N_("The gas the installation runs on: LPG (liquid propane-butane) or CNG (compressed natural gas). It selects the pressure and temperature handling of that gas; standard: LPG.")},
    {"ConfigGasInjectors", N_("The type of the gas injectors fitted. The ECU drives the injectors with that type's opening time and control signal, so choose exactly the type installed.")},
    {"ConfigCylindersCount", N_("The number of engine cylinders served by gas injectors, at most the number of injector outputs of the ECU. Standard: 4.")},
    {"ConfigInjectionSystem", N_("How the petrol injectors of the car are driven: sequential (each cylinder on its own, most cars), semi-sequential (in pairs), full group (all at once) or other. Standard: sequential.")},
    {"ConfigRpmSource", N_("Where the ECU takes the engine speed from: the RPM signal wire, the petrol injector signals or a camshaft sensor (from firmware 4.0D); choose \"Wire not connected\" when no RPM wire is fitted, the standard setting.")},
    {"ConfigIgnitionSystem", N_("The ignition the RPM signal wire is connected to, so that the pulses are counted into the right engine speed: one coil per cylinder (1:1), a DIS coil firing twice per revolution (/2), or the rev counter signal. Standard: 1:1.")},
    {"LocalCamshaftRpmValue", N_("The engine speed shown by the car's rev counter now, in r/min (for example 800 at idle). With it, \"Determine divider\" works out how many camshaft sensor pulses make one revolution.")},
    {"ConfigWorkingPressure", N_("The gas pressure the reducer is set to, above the intake manifold pressure, in bar. The injection times are calculated for it; standard: 1.0 bar.")},
    {"ConfigReducerTempSensor", N_("The type of the temperature sensor on the reducer, so that its resistance is read as the right temperature.")},
    {"ConfigPressureSensor", N_("The type of the gas pressure and manifold pressure sensor connected to the ECU.")},
    // Switching to gas
    {"ConfigSwitchingTemp", N_("The reducer temperature, in degrees Celsius, that the engine must reach before the ECU switches to gas, so that the gas evaporates fully. Standard: 25 C.deg.")},
    {"OptionHotEngineStartOnGas", N_("When the reducer is still warm, the engine is started on gas at once instead of first on petrol (from firmware 4.0C).")},
    {"ConfigSwitchingRpm", N_("The engine speed, in r/min, the engine must exceed for the switch from petrol to gas. Standard: 400 r/min.")},
    {"ConfigSwitchingDelay", N_("The time, in seconds, the engine runs on petrol after starting before the ECU may switch to gas. Standard: 0 s.")},
    {"ConfigValveOpenTime", N_("The time, in seconds, between opening the gas valves and the first gas injection, for the pressure in the gas rail to build up. Standard: 1 s.")},
    {"ConfigCylinderSwitchTime", N_("The pause, in seconds, between switching one cylinder and the next from petrol to gas (0: all cylinders at once). A gradual switch keeps the engine smooth; standard: 0.5 s.")},
    {"ConfigFuelOverlapCycles", N_("The number of engine cycles during which a cylinder gets both petrol and gas while it is switched over, to avoid a lean moment. Standard: Disabled (no overlap).")},
    {"ConfigFuelOverlapTime", N_("The petrol injection time, in milliseconds, given during the petrol-gas overlap. Standard: 3 ms.")},
    {"ConfigInjectorsHeatingTemp", N_("Heats the gas injectors, when the reducer temperature is below the chosen value (in degrees Celsius), so that cold injectors open reliably. Standard: below 15 C.deg.")},
    // Switching to petrol
    {"ConfigMinimalPressure", N_("The lowest gas pressure, in bar, at which the engine may run on gas; below it (an empty tank) the ECU switches to petrol. Standard: 0.5 bar.")},
    {"ConfigMinimalPressureDelay", N_("How long, in seconds, the gas pressure must stay below the minimal pressure before the ECU switches to petrol, so that a short drop does not switch it. Standard: 0.4 s.")},
    {"ConfigPetrolSeqReturnTime", N_("When switching back to petrol, the pause in seconds between one cylinder and the next (Disabled: all cylinders at once, the standard).")},
    {"ConfigMicroInjectionTime", N_("A short petrol injection, in milliseconds, added while running on gas to cool and lubricate the petrol injectors and valves (Disabled: none). Standard: 1.1 ms.")},
    // Engine options
    {"OptionMasterMode", N_("The ECU works as the master of a second gas ECU on engines with more cylinders than one ECU drives (from firmware 4.0D).")},
    {"OptionPetrolInjPlusControl", N_("Tick when the car's petrol ECU switches the petrol injectors on the plus (+12 V) side instead of the usual ground side.")},
    {"OptionEngineTurbo", N_("Tick for a turbocharged engine: the gas injection follows the boost pressure above atmospheric pressure.")},
    {"OptionEngineHemi", N_("Tick for a HEMI engine, whose petrol injector signals need their own handling.")},
    {"OptionEngineValvetronic", N_("Tick for an engine with variable valve lift (Valvetronic) or with a throttle that stays open (+PPO), where the manifold pressure alone does not show the load.")},
    {"OptionAdvInjSysChangesSensing", N_("Sensitive detection of changes of the petrol injection pattern, needed on some cars (such as Mazda) that change the injection mode while running (from firmware 4.0C).")},
    // Strategies
    {"OptionStrategiesActive", N_("Turns on the strategies below: automatic return to petrol under the chosen conditions, with a return to gas once they are over.")},
    {"ConfigAutoRetRpmMin", N_("Switches to petrol while the engine speed is below this value, in r/min, and back to gas above it (Disabled: never).")},
    {"ConfigAutoRetRpmMax", N_("Switches to petrol while the engine speed is above this value, in r/min, where the gas injectors cannot deliver enough (Disabled: never, the standard).")},
    {"ConfigAutoRetTbMax", N_("Switches to petrol while the petrol injection time is longer than this value, in milliseconds: the load is higher than the gas installation can serve (Disabled: never).")},
    {"ConfigAutoRetLoadTbMax", N_("Switches to petrol while the load, as the share of the longest petrol injection time, is above this value in percent (Disabled: never).")},
    {"ConfigAutoRetLoadEngineMax", N_("Switches to petrol while the engine load is above this value in percent (Disabled: never).")},
    {"ConfigAutoRetPcolMin", N_("Switches to petrol while the intake manifold pressure (absolute, in bar) is below this value, that is at a deep vacuum (Disabled: never, the standard).")},
    {"ConfigAutoRetTgasMin", N_("Switches to petrol while the gas temperature, in degrees Celsius, is below this value and the load is above the value beside it (Disabled: never).")},
    {"ConfigAutoRetTgasLoadType", N_("Which load the low gas temperature condition compares: the load from the petrol injection time (the standard) or the engine load.")},
    {"ConfigAutoRetTgasLoadValue", N_("The load, in percent, above which a low gas temperature switches to petrol. Standard: 90 %.")},
    {"ConfigAutoRetTredMin", N_("Switches to petrol while the reducer temperature, in degrees Celsius, is below this value and the load is above the value beside it: the gas might not evaporate fully (Disabled: never).")},
    {"ConfigAutoRetTredLoadType", N_("Which load the low reducer temperature condition compares: the load from the petrol injection time (the standard) or the engine load.")},
    {"ConfigAutoRetTredLoadValue", N_("The load, in percent, above which a low reducer temperature switches to petrol. Standard: 90 %.")},
    {"ConfigAutoRetLongCutOffTime", N_("After a fuel cut-off (engine braking) longer than this time, in seconds, the engine restarts the injection on petrol and then returns to gas (Disabled: never).")},
    {"ConfigAutoRetLongCutOffCylTime", N_("After a long cut-off, the pause in seconds between switching one cylinder and the next back to gas. Standard: 0.5 s.")},
    {"ConfigAccelerationCorrect", N_("Enriches (plus) or leans (minus) the gas mixture while the car accelerates, in percent of the gas injection time. Standard: 0 %.")},
    {"ConfigAccelerationAggressiveness", N_("How sharp an acceleration must be before the acceleration correction applies (3: gentle accelerations too, 8: only sharp ones). Standard: 5.")},
    {"ConfigPetrolAddRpmMin", N_("The engine speed range, in r/min, in which petrol is added to the gas at high load, where the gas injectors alone cannot deliver enough (Disabled: never).")},
    {"ConfigPetrolAddRpmMax", N_("The upper end of the engine speed range, in r/min, in which petrol is added to the gas. Standard: 8000 r/min.")},
    {"ConfigPetrolAddTbMin", N_("Petrol is added only while the petrol injection time is longer than this value, in milliseconds. Standard: 7 ms.")},
    {"ConfigPetrolAddTbValue", N_("The most petrol added to one injection, in milliseconds of petrol injection time. Standard: 2 ms.")},
    {"ConfigPetrolAddPetrolTimeDiv", N_("How much petrol is added above the threshold: 0 adds the least, 9 the most. Standard: 0.")},
    {"ConfigCutOffPressLettingOff", N_("During a fuel cut-off, gas is injected while the gas pressure is above this value, in bar, so that the pressure does not rise too far (Disabled: never). Standard: 2.5 bar.")},
    {"ConfigCutOffEnrichTg", N_("During a fuel cut-off, once the engine speed falls below the value beside it, gas is pre-injected for this time, in milliseconds, so that the engine does not stall as it returns to idle (Disabled: never, the standard).")},
    {"ConfigCutOffEnrichRpm", N_("The engine speed, in r/min, below which gas is pre-injected during a fuel cut-off. Standard: 1000 r/min.")},
    {"ConfigMinInjectionTime", N_("The shortest gas injection time, in milliseconds: shorter ones are lengthened to it, since the injector cannot open for less (Disabled: no limit, the standard).")},
    {"ConfigMaxInjectionTime", N_("The longest gas injection time, in milliseconds: longer ones are cut to it (Disabled: no limit, the standard).")},
    {"ConfigInjectionSystemCorr", N_("Corrects the gas injection time, in percent, while the petrol ECU has changed its injection pattern (for example to full group when cold). Standard: 0 %.")},
    {"OptionSemiSeqGasControl", N_("Drives the gas injectors in pairs (semi-sequential) regardless of the petrol injection. Only for cars without OBD: the fuel trims of an OBD car would see the difference.")},
    {"ConfigNumberOfShiftedIgnitions", N_("On engines whose petrol injection is shifted against the ignition, the number of cycles by which the gas injection is shifted (Disabled: none; from firmware 4.0B).")},
    {"OptionPollPetrolReadingsEnabled", N_("Filters the measured petrol injection times, so that disturbed signals do not disturb the gas injection (from firmware 4.0C).")},
    {"ConfigPollPetrolReadingsFilter", N_("How strongly the petrol injection times are filtered: 1 least, 10 most. Standard: 5 (from firmware 4.0D).")},
    // Driver's panel
    {"ConfigGasLevelSensor", N_("The type of the gas level sensor on the tank, so that its signal lights the right number of level LEDs on the driver's panel. Choosing a type sets the four LED thresholds below to that sensor's values.")},
    {"OptionPanelLedStateColor", N_("The colour of the state LED of the driver's panel, the lamp that shows the fuel in use: red or blue. A click on a lamp beside the list chooses its colour too. Standard: blue.")},
    {"OptionPanelLedStateColorDisabled", N_("Turns the state LED of the driver's panel off, for a driver who finds its light disturbing at night. Standard: not ticked (the LED lights).")},
    {"PanelLedThreshold0", N_("Where the lowest gas level LED of the driver's panel switches: a level sensor reading from 1 to 255, shown beside it as the sensor's voltage. Choosing a gas level sensor sets it; standard: 200.")},
    {"PanelLedThreshold1", N_("Where the second gas level LED from the bottom of the driver's panel switches: a level sensor reading from 1 to 255, shown beside it as the sensor's voltage. Choosing a gas level sensor sets it; standard: 143.")},
    {"PanelLedThreshold2", N_("Where the third gas level LED from the bottom of the driver's panel switches: a level sensor reading from 1 to 255, shown beside it as the sensor's voltage. Choosing a gas level sensor sets it; standard: 92.")},
    {"PanelLedThreshold3", N_("Where the top gas level LED of the driver's panel, the full tank, switches: a level sensor reading from 1 to 255, shown beside it as the sensor's voltage. Choosing a gas level sensor sets it; standard: 40.")},
    {"PanelLowGasLevelIndicMethod", N_("How the driver's panel shows that the gas is running low: a blinking red LED, or the red and green LEDs (from firmware 4.0E). Standard: Blinking red.")},
    {"OptionPanelBlinkingTempToGasSwitching", N_("While the engine warms up after a start, the driver's panel shows on its LEDs how near the reducer is to the temperature for switching to gas. Standard: ticked.")},
    {"OptionPanelGasReserveSoundAtStart", N_("When the engine is started with the tank down to its reserve, the driver's panel sounds an extra warning besides the reserve LED. Standard: not ticked.")},
    {"OptionPanelBlinkingErrorCodes", N_("When the ECU finds an error, the driver's panel flashes its code in colours, so that the driver can tell the workshop what happened. Standard: ticked.")},
    {"OptionPanelBuzzerEnabled", N_("Lets the buzzer of the driver's panel sound: at the switches between petrol and gas, at errors and at the gas reserve. Untick for a silent panel. Standard: ticked.")},
    {"OptionPanelHideSwitchingToPetrol", N_("The driver's panel does not show the ECU's own switches to petrol, so that a driver is not troubled by a short return to petrol. Standard: not ticked.")},
    {"OptionPanelSignalizingDrivingOnPetrol", N_("While the car runs on petrol, the driver's panel signals it, so that the driver notices a car that did not switch to gas. Standard: ticked.")},
    {"OptionPanelAutoSwitchToSilenMalf", N_("After the driver's panel has signalled a malfunction, it goes by itself into the silent malfunction mode, without the buzzer (from firmware 4.0E). Standard: not ticked.")},
    {"OptionPanelSignalingSwitchingToGas", N_("The driver's panel signals the moment the ECU switches from petrol to gas (from firmware 4.0E). Standard: not ticked.")},
    {"PanelDarkAtdValue", N_("The light sensor reading, from 1 to 255, at which the driver's panel dims its LEDs for the dark; compare it with the current sunlight level shown above. Standard: 210.")},
    {"PanelBuzzerVolume", N_("How loud the buzzer of the driver's panel sounds, from quiet to loud. \"Buzzer test\" sounds the buzzer of the connected ECU once. Standard: 20.")},
};
// clang-format on

} // namespace

// Each table entry is looked up by name and its description set as the variable's extra text. An
// entry whose variable the UI state does not have is skipped without a trace, so a misspelt or
// renamed variable simply loses its hint. Each entry touches only its own variable, so the table's
// order, grouped as the pages are, does not change the result. The call belongs after the
// variables exist, since only variables found by Var get a text.
void TUIStateW5::DescribeSettings() {
    for (const TSettingDescription& d : kSettingDescriptions)
        if (TVariable* v = Var(QString::fromLatin1(d.Variable))) v->SetVarExtra(QString::fromUtf8(d.Description));
}

} // namespace w5
