/*
 * Tests single variables: the raw bytes each type stores and formats, naming and creation errors,
 * and range checks that refuse a value without changing it. Change notifications and their
 * reasons, masked bit views over a shared variable, doubles and their conversion handlers, text
 * changes, translation, string parameters and the reentrant variable lock are covered too.
 * EventLog records notifications in order, and ErrorOf turns a thrown EVariableError into its
 * message for comparison.
 */
#include "variables/variable.h"
#include "variables/variable_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>

using namespace w5;

namespace {

// Records every change notification of the variables it watches, in order.
struct EventLog {
    // Holds the variable name and reason of each OnChange, in order of arrival.
    std::vector<std::pair<QString, TVariableReasonChange>> changes;
    // Counts OnAfterChange calls, which are expected to match the changes one for one.
    int afterChanges = 0;
    void Watch(TVariable* v) {
        // Watching replaces any change handlers the variable already had.
        v->OnChange = [this](TVariable* var, TVariableReasonChange r) { changes.emplace_back(var->Name(), r); };
        v->OnAfterChange = [this](TVariable*) { ++afterChanges; };
    }
};

QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVariableError& e) {
        return e.Message();
    }
    // Returned when nothing throws, so a test that expects an error fails with a readable value.
    return QStringLiteral("<no error>");
}

} // namespace

TEST(Variable, RawLayoutPerType) {
    struct Case {
        const char* what;
        std::function<TVariable*(TVariableList&)> make;
        std::function<void(TVariable*)> set;
        TBytes raw;
        QString formatted;
    };
    // Word and smallint store the high byte first, while the two-byte bool stores the low byte
    // first and formats 0x1234 as 1. Strings pad with zeros up to the field length and cut longer
    // texts to fit it.
    const std::vector<Case> cases = {
        {"byte", [](auto& l) { return TByteVariable::Create(&l, "v"); }, [](auto* v) { v->SetIntValue(200); },
         {0xC8}, "200"},
        {"word", [](auto& l) { return TWordVariable::Create(&l, "v"); }, [](auto* v) { v->SetIntValue(0x1234); },
         {0x12, 0x34}, "4660"},
        {"smallint", [](auto& l) { return TSmallIntVariable::Create(&l, "v"); }, [](auto* v) { v->SetIntValue(-2); },
         {0xFF, 0xFE}, "-2"},
        {"int", [](auto& l) { return TIntVariable::Create(&l, "v"); }, [](auto* v) { v->SetIntValue(-2); },
         {0xFF, 0xFF, 0xFF, 0xFE}, "-2"},
        {"bool2", [](auto& l) { return TBoolByteVariable::Create(&l, "v", "", 2); },
         [](auto* v) { v->SetIntValue(0x1234); }, {0x34, 0x12}, "1"},
        {"single", [](auto& l) { return TSingleVariable::Create(&l, "v"); }, [](auto* v) { v->SetDoubleValue(1.0); },
         {0x00, 0x00, 0x80, 0x3F}, "1.00"},
        {"string short", [](auto& l) { return TStringVariable::Create(&l, "v", "", 4); },
         [](auto* v) { static_cast<TStringVariable*>(v)->SetStringValue("AB"); }, {0x41, 0x42, 0, 0}, "AB"},
        {"string long", [](auto& l) { return TStringVariable::Create(&l, "v", "", 4); },
         [](auto* v) { static_cast<TStringVariable*>(v)->SetStringValue("ABCDEF"); }, {0x41, 0x42, 0x43, 0x44},
         "ABCD"},
        // Two-byte characters are never cut in half at the end of the field.
        {"string utf8", [](auto& l) { return TStringVariable::Create(&l, "v", "", 2); },
         [](auto* v) { static_cast<TStringVariable*>(v)->SetStringValue(QString::fromUtf8("A\xC4\x84")); },
         {0x41, 0x00}, "A"},
    };
    for (const auto& c : cases) {
        TVariableList list;
        TVariable* v = c.make(list);
        c.set(v);
        EXPECT_EQ(v->RawData(), c.raw) << c.what;
        EXPECT_EQ(v->Formatted(), c.formatted) << c.what;

        // Decoding the same bytes into a fresh variable gives the same value back.
        TVariableList other;
        TVariable* w = c.make(other);
        w->SetRawData(c.raw, false);
        EXPECT_EQ(w->Formatted(), c.formatted) << c.what;
        EXPECT_EQ(w->DoubleValue(), v->DoubleValue()) << c.what;
    }
}

TEST(Variable, NamesSectionsAndCreationErrors) {
    TVariableList list;
    auto* v = TByteVariable::Create(&list, "AppBasic:ConfigFuelType", "V");
    EXPECT_EQ(v->Section(), "AppBasic");
    EXPECT_EQ(v->Name(), "ConfigFuelType");
    EXPECT_EQ(v->FullName(), "AppBasic:ConfigFuelType");
    EXPECT_EQ(v->VarDesc(), "ConfigFuelType");
    EXPECT_EQ(v->DblUnit(), "V");
    // A variable made with Create is read-only and not persistable, and its description defaults
    // to its bare name.
    EXPECT_EQ(v->MinimumVersion(), "A");
    EXPECT_TRUE(v->ReadOnly());
    EXPECT_FALSE(v->Persistable());

    auto* plain = TWordVariable::Create(&list, "Plain");
    EXPECT_EQ(plain->Section(), "");

    EXPECT_EQ(ErrorOf([&] { TByteVariable::Create(&list, "AppBasic:ConfigFuelType"); }),
              "TByteVariable named \"AppBasic:ConfigFuelType\" already exists");
    EXPECT_EQ(ErrorOf([&] { TStringVariable::Create(&list, "S", "", 0); }), "DataLength too low: 0");
    EXPECT_EQ(ErrorOf([&] { TBoolByteVariable::Create(&list, "B3", "", 3); }), "Unsupported DataLength (3)");
    // A one-byte variable refuses two bytes.
    EXPECT_EQ(ErrorOf([&] { v->SetRawData({1, 2}, true); }),
              "Internal data size (1) and passed data size (2) do not match");
    EXPECT_EQ(ErrorOf([&] { v->ResetDefault(true); }),
              "Variable \"ConfigFuelType\" has no default data, use CreateParam constructor first");
    // None of the failed creations added a variable: only the two made above are in the list.
    EXPECT_EQ(list.VariableCount(), 2);
}

TEST(Variable, RangeChecksLeaveTheValueAlone) {
    TVariableList list;
    auto* b = TByteVariable::CreateParam(&list, "B", 7);
    auto* w = TWordVariable::CreateParam(&list, "W", 7);
    auto* s = TSmallIntVariable::CreateParam(&list, "S", 7);
    auto* bits = TBoolByteVariable::CreateParam(&list, "Bits", 7);
    const std::vector<std::tuple<TVariable*, std::function<void()>, QString>> cases = {
        {b, [&] { b->SetIntValue(256); }, "Value (256) out of Byte range"},
        {b, [&] { b->SetIntValue(-1); }, "Value (-1) out of Byte range"},
        {b, [&] { b->SetDoubleValue(255.6); }, "Value (256) out of Byte range"},
        {b, [&] { b->SetDoubleValue(std::nan("")); }, "Value (nan) out of Byte range"},
        {w, [&] { w->SetIntValue(65536); }, "Value (65536) out of Word range"},
        {s, [&] { s->SetIntValue(40000); }, "Value (40000) out of SmallInt range"},
        {bits, [&] { bits->SetIntValue(0x10000); }, "Value (65536) out of Word range"},
    };
    for (const auto& [var, action, message] : cases) {
        const TBytes before = var->RawData();
        EXPECT_EQ(ErrorOf(action), message);
        EXPECT_EQ(var->IntValue(), 7);
        EXPECT_EQ(var->RawData(), before);
    }
    // Float settings round ties to even.
    b->SetDoubleValue(2.5);
    EXPECT_EQ(b->IntValue(), 2);
    b->SetDoubleValue(3.5);
    EXPECT_EQ(b->IntValue(), 4);
}

TEST(Variable, ChangeEventsAndReasons) {
    TVariableList list;
    auto* w = TWordVariable::CreateParam(&list, "W", 5);
    EventLog log;
    log.Watch(w);

    // A value or bytes equal to the current ones raise no event.
    w->SetIntValue(5); // unchanged: silent
    w->SetRawData({0x00, 0x05}, true);
    EXPECT_TRUE(log.changes.empty());

    w->SetIntValue(6);
    w->SetRawData({0x01, 0x00}, true);
    w->SetRawData({0x01, 0x01}, false);
    w->Clear(true);
    w->ResetDefault(true);
    w->Refresh(false);
    w->Refresh(true);
    // Seven calls give six events. SetRawData reports vcRawData when its flag is true and
    // vcInternal when false, Clear(true) reports vcValue, and one of the two Refresh calls raises
    // nothing.
    const std::vector<std::pair<QString, TVariableReasonChange>> expected = {
        {"W", vcValue}, {"W", vcRawData}, {"W", vcInternal}, {"W", vcValue}, {"W", vcInternal}, {"W", vcInternal}};
    EXPECT_EQ(log.changes, expected);
    EXPECT_EQ(log.afterChanges, int(expected.size()));
    // ResetDefault brought back the default 5, and the refreshes kept it.
    EXPECT_EQ(w->IntValue(), 5);
    EXPECT_EQ(w->RawData(), (TBytes{0x00, 0x05}));

    // A fresh variable's bytes are all zero.
    EXPECT_TRUE(TWordVariable::Create(&list, "Z")->RawDataContainsOnly(0));
    w->RawDataFillWith(0xFF);
    EXPECT_TRUE(w->RawDataContainsOnly(0xFF));
    EXPECT_EQ(w->IntValue(), 0xFFFF);
    // Filling the bytes is reported as a raw-data change.
    EXPECT_EQ(log.changes.back().second, vcRawData);
}

TEST(Variable, MaskedViewsOfABitWord) {
    TVariableList list;
    auto* src = TBoolByteVariable::Create(&list, "Options");
    auto* bit0 = TBoolByteVariable::CreateMasked(&list, "Bit0", "", src, 0x01);
    auto* bit2 = TBoolByteVariable::CreateMasked(&list, "Bit2", "", src, 0x04);
    EventLog log;
    log.Watch(bit0);
    log.Watch(bit2);

    // Setting the source's bytes notifies only the views whose bit changed: bit0 turns on, and
    // bit2 stays off and silent.
    src->SetRawData({0x01}, true);
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_EQ(log.changes[0], std::make_pair(QString("Bit0"), vcRawData));
    EXPECT_TRUE(bit0->Enabled());
    EXPECT_EQ(bit0->Formatted(), "1");
    EXPECT_FALSE(bit2->Enabled());
    EXPECT_EQ(bit2->Formatted(), "0");

    bit2->SetEnabled(true);
    // Enabling a view sets its mask bit in the source; the view's own IntValue is just its masked
    // bits, 0x04.
    EXPECT_EQ(src->IntValue(), 0x05);
    EXPECT_EQ(src->RawData(), TBytes{0x05});
    EXPECT_EQ(src->Formatted(), "5"); // a word with views shows all its bits
    EXPECT_EQ(bit2->IntValue(), 0x04);
    EXPECT_EQ(log.changes.back(), std::make_pair(QString("Bit2"), vcRawData));

    bit0->SetEnabled(false);
    // Disabling bit0 clears only that bit, leaving 0x04.
    EXPECT_EQ(src->IntValue(), 0x04);
    // Clearing the views' own (meaningless) raw bytes must not lose their masks.
    list.ClearValues();
    src->SetIntValue(0x05);
    // After ClearValues the views still read their bits from the source.
    EXPECT_TRUE(bit0->Enabled());
    EXPECT_TRUE(bit2->Enabled());
}

TEST(Variable, DoubleNeedsHandlersUnlessReading) {
    TVariableList list;
    auto* param = TDoubleVariable::CreateParam(&list, "P", 2.5, "V", 2);
    EXPECT_EQ(param->DoubleValue(), 2.5);
    EXPECT_EQ(param->IntValue(), 2); // ties to even
    // The parameter keeps 2.5, but with no encoder its bytes stay zero.
    EXPECT_EQ(param->RawData(), (TBytes{0, 0}));
    EXPECT_EQ(param->Formatted(), "2.50");
    // Without handlers, a parameter refuses conversion in both directions; a reading made with
    // Create accepts doubles without them.
    EXPECT_EQ(ErrorOf([&] { param->SetDoubleValue(3.0); }),
              "Uncertain how to convert Double to array of bytes, please set OnValueToRaw event handler for variable: P");
    EXPECT_EQ(ErrorOf([&] { param->SetRawData({1, 2}, true); }),
              "Uncertain how to convert array of bytes to Double, please set OnRawToValue event handler for variable: P");

    auto* reading = TDoubleVariable::Create(&list, "R", "", 2);
    reading->SetDoubleValue(1e12);
    // 1e12 is past the int range, so IntValue gives the largest int, 2147483647.
    EXPECT_EQ(reading->IntValue(), 2147483647); // clamped, never undefined
}

namespace {
// A conversion owner like a device module: tenths of a volt in one byte.
struct Volts {
    int rawCalls = 0;
    void RawToValue(TVariable* v, TBytes& raw) {
        ++rawCalls;
        // The byte holds tenths, so 135 decodes to 13.5.
        v->SetDoubleValue(raw[0] / 10.0);
    }
    // 14.2 * 10 rounds to 142, which fits the single byte.
    void ValueToRaw(TVariable* v, TBytes& raw) { raw[0] = static_cast<uint8_t>(std::lround(v->DoubleValue() * 10)); }
    void Text(TVariable* v, QString& s) { s = QString::number(v->DoubleValue(), 'f', 1) + " V"; }
};
} // namespace

TEST(Variable, ConversionHandlers) {
    TVariableList list;
    Volts volts;
    auto* v = TDoubleVariable::CreateParam(&list, "U", 12.0, "V", 1);
    v->SetOnValueToRaw(TRawValueConversion::Bind(&volts, &Volts::ValueToRaw));
    EXPECT_EQ(v->RawData(), TBytes{120}); // installing the encoder makes the bytes follow the value
    v->SetOnRawToValue(TRawValueConversion::Bind(&volts, &Volts::RawToValue));
    // Installing the decoder runs it once on the current bytes.
    EXPECT_EQ(volts.rawCalls, 1);
    v->SetOnRawToValue(TRawValueConversion::Bind(&volts, &Volts::RawToValue)); // same handler: nothing
    EXPECT_EQ(volts.rawCalls, 1);

    v->SetRawData({135}, true);
    EXPECT_DOUBLE_EQ(v->DoubleValue(), 13.5);
    v->SetOnValueToString(TValueToStringConversion::Bind(&volts, &Volts::Text));
    EXPECT_EQ(v->Formatted(), "13.5 V");
    v->SetDoubleValue(14.2);
    EXPECT_EQ(v->RawData(), TBytes{142});
    EXPECT_EQ(v->Formatted(), "14.2 V");

    v->SetOnValueToColor([](TVariable* var, TColor& c) {
        if (var->DoubleValue() > 14) c = clRed;
    });
    // The handler changes the colour only above 14; otherwise the passed default would come back.
    EXPECT_EQ(v->GetColor(clBlack), clRed);

    // A handler that resizes the bytes cannot change the variable's length.
    auto* w = TWordVariable::Create(&list, "W");
    w->SetOnValueToRaw([](TVariable*, TBytes& raw) { raw.assign(5, 9); });
    // The length stays at the word's two bytes whatever the handler assigns.
    EXPECT_EQ(w->DataLength(), 2);
}

TEST(Variable, TextsAndTranslation) {
    TVariableList list;
    auto* v = TByteVariable::Create(&list, "S:N", "V");
    std::vector<TVariableStringChange> changes;
    v->OnStringChange = [&](TVariable*, TVariableStringChange c) { changes.push_back(c); };
    v->SetVarHint("hint");
    v->SetVarHint("hint");
    v->SetVarDesc("desc");
    v->SetDblExtra("x");
    // OnStringChange fires only when a text actually changes, so the repeated hint is silent;
    // SetDblExtra reports vstrDblStr.
    EXPECT_EQ(changes, (std::vector<TVariableStringChange>{vstrHint, vstrDesc, vstrDblStr}));

    TVariableTranslation saved;
    v->PrepareTranslation(saved);
    EXPECT_EQ(saved.DblHint, "hint"); // the second set falls back to the first hint
    v->SetVarDesc("changed");
    v->Translate(saved); // no catalogue loaded: the saved English texts come back
    EXPECT_EQ(v->VarDesc(), "desc");
    EXPECT_EQ(v->DblHint(), "hint");
}

TEST(Variable, StringParameterKeepsItsTextOnReset) {
    TVariableList list;
    auto* s = TStringVariable::CreateParam(&list, "Name", "Garage", "", 10);
    EXPECT_TRUE(s->Persistable());
    EXPECT_EQ(s->VariableType(), vtypeStringParam);
    EXPECT_EQ(s->StringValue(), "Garage");
    // A string's IntValue is its length in characters: six for the default text.
    EXPECT_EQ(s->IntValue(), 6);
    s->SetStringValue("Other");
    s->ResetDefault(true);
    EXPECT_EQ(s->StringValue(), "Other");
}

TEST(VariableLock, ReentrantAndExclusive) {
    auto& lock = TVariable::AtomicSection();
    EXPECT_FALSE(TVariableLock::HeldByCurrentThread());
    {
        std::lock_guard a(lock);
        // The lock is recursive, and HeldByCurrentThread stays true while any hold remains.
        std::lock_guard b(lock); // the same thread may take it again
        EXPECT_TRUE(TVariableLock::HeldByCurrentThread());
        bool otherGotIt = true;
        bool otherSeesHeld = true;
        std::thread t([&] {
            // try_lock from another thread fails while the lock is held; if it did succeed, the
            // lock is released at once so that it is not left taken.
            otherGotIt = lock.try_lock();
            if (otherGotIt) lock.unlock();
            // HeldByCurrentThread answers for the calling thread only.
            otherSeesHeld = TVariableLock::HeldByCurrentThread();
        });
        t.join();
        EXPECT_FALSE(otherGotIt);
        EXPECT_FALSE(otherSeesHeld);
    }
    // The lock is released once both guards are gone.
    EXPECT_FALSE(TVariableLock::HeldByCurrentThread());
}
