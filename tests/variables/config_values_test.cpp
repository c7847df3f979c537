/*
 * Checks the text ConfigValueText gives for each variable class when a configuration file is
 * written. For a double with custom byte conversions, it also checks that the text is precise
 * enough to encode back to the same raw bytes. ConfigDoubleAsSet is checked to report the value a
 * setting would take.
 */
#include "variables/config_values.h"
#include "variables/variable.h"
#include "variables/variable_list.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace w5;

TEST(ConfigValueText, EachVariableClassAsConfigurationFilesWriteIt) {
    TVariableList list;
    auto* byte = TByteVariable::CreateParam(&list, "S:Byte", 200);
    auto* word = TWordVariable::CreateParam(&list, "S:Word", 65535);
    auto* small = TSmallIntVariable::CreateParam(&list, "S:Small", -1234);
    auto* single = TSingleVariable::Create(&list, "S:Single");
    single->SetDoubleValue(1.5);
    auto* negative = TSingleVariable::Create(&list, "S:Negative");
    negative->SetDoubleValue(-0.25);
    auto* plain = TBoolByteVariable::CreateParam(&list, "S:Plain", true);
    auto* off = TBoolByteVariable::CreateParam(&list, "S:Off", false);
    auto* bits = TBoolByteVariable::CreateParam(&list, "S:Bits", 0x05);
    TBoolByteVariable::CreateMasked(&list, "S:Bit0", "", bits, 0x01);
    auto* integer = TIntVariable::CreateParam(&list, "S:Int", 7);
    auto* text = TStringVariable::CreateParam(&list, "S:Text", "abc", "", 4);

    struct Case {
        TVariable* Variable;
        std::optional<QString> Text;
    };
    // Booleans are written On or Off, but a bool variable with masked views is written as its
    // number (5). TIntVariable and TStringVariable get no text at all (nullopt).
    const Case cases[] = {
        {byte, "200"},      {word, "65535"},       {small, "-1234"}, {single, "1.50"},
        {negative, "-0.25"}, {plain, "On"},         {off, "Off"},     {bits, "5"},
        {integer, std::nullopt}, {text, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Variable->Name().toStdString());
        EXPECT_EQ(ConfigValueText(*c.Variable), c.Text);
    }
}

// A time in ticks of 1/187 ms, as the ECU's conversions keep it: 375 ticks are 2.00535 ms.
TEST(ConfigValueText, DoublesGiveBackTheirRawBytes) {
    TVariableList list;
    auto* time = TDoubleVariable::CreateParam(&list, "S:Time", 0.0, "ms", 2);
    const auto toRaw = [](TVariable* v, TBytes& raw) {
        // Value to ticks: the value is clamped to the two-byte range before rounding, so negative
        // or oversized values never wrap, and the high byte is stored first.
        const long ticks = std::lround(std::clamp(v->GetDoubleValue() * 187.0, 0.0, 65535.0));
        raw = {uint8_t(ticks >> 8), uint8_t(ticks & 0xFF)};
    };
    const auto toValue = [](TVariable* v, TBytes& raw) { v->SetDoubleValue((raw[0] * 256 + raw[1]) / 187.0); };
    time->SetOnValueToRaw(TRawValueConversion(toRaw));
    time->SetOnRawToValue(TRawValueConversion(toValue));

    const struct Case {
        uint16_t Ticks;
        const char* Text;
    } cases[] = {{375, "2.005"}, {374, "2.00"}, {0, "0.00"}, {561, "3.00"}, {1, "0.005"}, {65535, "350.455"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ticks);
        time->SetRawData({uint8_t(c.Ticks >> 8), uint8_t(c.Ticks & 0xFF)}, false);
        const QString text = *ConfigValueText(*time);
        EXPECT_EQ(text, c.Text);
        // Read back, the text gives the same raw bytes.
        auto* copy = TDoubleVariable::CreateParam(&list, QStringLiteral("S:Copy%1").arg(c.Ticks), 0.0, "ms", 2);
        copy->SetOnValueToRaw(TRawValueConversion(toRaw));
        // The copy needs only the encoder, because setting a double uses just the value-to-raw
        // direction.
        copy->SetDoubleValue(text.toDouble());
        EXPECT_EQ(copy->RawData(), time->RawData());
    }
    // Trying a value leaves the variable as it was.
    EXPECT_DOUBLE_EQ(ConfigDoubleAsSet(*time, 1.0), 1.0);
    EXPECT_EQ(time->RawData(), (TBytes{0xFF, 0xFF}));
}
