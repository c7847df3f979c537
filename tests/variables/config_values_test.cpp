#include "variables/config_values.h"
#include "variables/variable.h"
#include "variables/variable_list.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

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
