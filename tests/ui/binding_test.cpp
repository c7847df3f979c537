/*
 * Tests the binding engine that ties variables to named form controls. A variable change is marked
 * with VariableChanged and shown when ProcessBindingEvents runs for a category, or at once with
 * ForceBindingEvents. A user's edit through the bound event writes the variable and then runs the
 * form's own handler. The fixture owns the controls' form, the variable list and the engine. The
 * cases cover combo-box mappings, configuration errors, failure counting, unbinding, page
 * categories and marks made from another thread.
 */
#include "ui/framework/binding.h"

#include "variables/variable_list.h"
#include "test_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QSpinBox>
#include <QStackedWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include <thread>

using namespace w5;

namespace {

class Binding : public ::testing::Test {
protected:
    void SetUp() override { test::App(); }

    // A form's control, named as controls always are.
    template <class W> W* Make(const char* name) {
        auto* w = new W(&form);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    QComboBox* Combo(const char* name, const QStringList& items) {
        auto* c = Make<QComboBox>(name);
        c->addItems(items);
        return c;
    }
    // What a user's choice in a combo box does.
    static void Choose(QComboBox* c, int index) {
        // setCurrentIndex alone does not emit activated, the signal of a user's choice, so that
        // signal is emitted by hand afterwards.
        c->setCurrentIndex(index);
        emit c->activated(index);
    }

    // Declared before form, so its constructor creates the application first: members are built in
    // declaration order, ahead of SetUp.
    struct TAppFirst {
        TAppFirst() { test::App(); }
    } appFirst; // widgets need the application before they are made
    QWidget form;
    TVariableList vars;
    TBindingEngine engine;
};

// Runs f and returns the message of an EError it throws, or the text "<no error>" when it returns
// normally; any other exception passes through.
QString Error(const std::function<void()>& f) {
    try {
        f();
    } catch (const EError& e) {
        return e.Message();
    }
    return "<no error>";
}

} // namespace

TEST_F(Binding, ManyChangesBetweenCyclesUpdateTheControlOnce) {
    auto* v = TWordVariable::Create(&vars, "AppReadings:Rpm");
    auto* label = Make<QLabel>("LblRpm");
    int updates = 0;
    engine.BindReadOnly(v, label, [&](const TVariableChange& c) {
        ++updates;
        EXPECT_EQ(c.Reason, crInternal);
    });
    for (int i = 1; i <= 10; ++i) {
        v->SetIntValue(i * 100);
        engine.VariableChanged(v);
    }
    // Ten marks made before one processing cycle give a single update. The second cycle finds no
    // mark and calls nothing.
    engine.ProcessBindingEvents(QString());
    engine.ProcessBindingEvents(QString());
    EXPECT_EQ(updates, 1);

    // A binding made after the changes sees the latest value, 10 × 100 = 1000, when forced,
    // without a fresh mark.
    engine.Bind(v, Make<QLabel>("LblRpm2"), "Caption", TBindOptions{boReadOnly, boFormatted});
    engine.ForceBindingEvents(v);
    EXPECT_EQ(form.findChild<QLabel*>("LblRpm2")->text(), "1000");
}

TEST_F(Binding, OneBasedComboBox) {
    auto* v = TByteVariable::CreateParam(&vars, "AppBasic:Cylinders", 1);
    auto* combo = Combo("CmBCylinders", {"1", "2", "3", "4"});
    // With boOneBased the value 3 selects item index 2, and choosing index 0 writes 1.
    engine.Bind(v, combo, "ItemIndex", TBindOptions{boReadWrite, boIntValue, boOneBased}, "OnChange");
    v->SetIntValue(3);
    engine.VariableChanged(v);
    engine.ProcessBindingEvents(QString());
    EXPECT_EQ(combo->currentIndex(), 2);
    Choose(combo, 0);
    EXPECT_EQ(v->IntValue(), 1);
}

TEST_F(Binding, DisabledItemOfAFormattedCombo) {
    auto* v = TWordVariable::CreateParam(&vars, "AppStrategies:MaxRpm", 1000);
    auto* combo = Combo("CmBMaxRpm", {"Disabled", "1000", "2000"});
    int formHandler = 0;
    SetControlEvent(combo, "OnChange", [&](QObject*, int) { ++formHandler; });
    engine.Bind(v, combo, "ItemIndex", TBindOptions{boReadWrite, boFormatted, boDisabledItem}, "OnChange");

    // A raw value of all 0xFF bytes counts as the disabled value and is shown as item 0.
    v->SetRawData({0xFF, 0xFF}, true);
    engine.ForceBindingEvents(QString());
    EXPECT_EQ(combo->currentIndex(), 0);

    v->SetIntValue(1000);
    // Choosing the disabled item fills the variable's raw data with 0xFF and then runs the form's
    // handler.
    Choose(combo, 0);
    EXPECT_TRUE(v->RawDataContainsOnly(0xFF));
    EXPECT_EQ(formHandler, 1);
    Choose(combo, 0); // already disabled: nothing written, nothing called
    EXPECT_EQ(formHandler, 1);

    Choose(combo, 2);
    EXPECT_EQ(v->IntValue(), 2000);
    EXPECT_EQ(formHandler, 2) << "the form's handler runs after the binding wrote the variable";

    // 1500 matches no item text, so the combo shows no selection.
    v->SetIntValue(1500);
    engine.ForceBindingEvents(v);
    EXPECT_EQ(combo->currentIndex(), -1);
}

TEST_F(Binding, ArrayTables) {
    auto* v = TByteVariable::CreateParam(&vars, "AppBasic:Delay", 0);
    QStringList items;
    for (int i = 0; i < 10; ++i) items << QString::number(i);
    auto* combo = Combo("CmBDelay", items);
    TBinding* b = engine.Bind(v, combo, "ItemIndex", TBindOptions{boReadWrite, boIntArray}, "OnChange");
    // The table maps each item index to a value, with 2 as the default; 10 sits at index 6, and
    // the table has 9 entries.
    b->SetArray(std::vector<int32_t>{0, 1, 2, 3, 4, 5, 10, 20, 30}, 2);
    v->SetIntValue(10);
    engine.ForceBindingEvents(v);
    EXPECT_EQ(combo->currentIndex(), 6);
    v->SetIntValue(7);
    engine.ForceBindingEvents(v);
    EXPECT_EQ(combo->currentIndex(), -1);
    Choose(combo, 9); // beyond the table: the default entry
    EXPECT_EQ(v->IntValue(), 2);
    // The default has to be one of the table's values, or SetArray throws.
    EXPECT_EQ(Error([&] { b->SetArray(std::vector<int32_t>{1, 2}, 5); }), "Default value (5) not found in passed IntArray");

    auto* d = TDoubleVariable::Create(&vars, "AppBasic:Ratio", "", 2);
    auto* ratio = Combo("CmBRatio", {"0.5", "0.6", "0.7", "0.8"});
    engine.Bind(d, ratio, "ItemIndex", TBindOptions{boReadOnly, boDoubleArray})
        ->SetArray(std::vector<double>{0.5, 0.6, 0.7, 0.8}, 0.5);
    // 0.74 is not an entry of the table, yet it selects item 2, the entry for 0.7.
    d->SetDoubleValue(0.74);
    engine.ForceBindingEvents(d);
    EXPECT_EQ(ratio->currentIndex(), 2);

    // SetArray on a binding without the matching array option throws.
    TBinding* plain = engine.Bind(v, Make<QLabel>("LblDelay"), "Caption", TBindOptions{boReadOnly, boFormatted});
    EXPECT_EQ(Error([&] { plain->SetArray(std::vector<double>{1.0}, 1.0); }),
              "Unable to set Double array-index information for TBinding, use boDoubleArray if you need this");
}

TEST_F(Binding, ConfigurationErrors) {
    auto* v = TByteVariable::CreateParam(&vars, "AppBasic:Fuel", 1);
    auto* label = Make<QLabel>("LblFuel");
    auto* spin = Make<QSpinBox>("SpEFuel");
    engine.Bind(v, label, "Caption", TBindOptions{boReadOnly, boFormatted});
    EXPECT_EQ(Error([&] { engine.Bind(v, label, "Caption", TBindOptions{boReadOnly, boFormatted}); }),
              "Control LblFuel has been already bound to Fuel");
    EXPECT_EQ(Error([&] { engine.Bind(v, label, "Hint", TBindOptions{boReadOnly, boVarHint}); }), "<no error>")
        << "a hint may join a value binding (by Qt's name of the property)";
    // A read-write binding needs the control's event, and a read-only one must not name one.
    EXPECT_EQ(Error([&] { engine.Bind(v, spin, "Value", TBindOptions{boReadWrite, boIntValue}); }),
              "Error while binding Fuel to SpEFuel, with [boReadWrite] option and unknown control OnChange event");
    EXPECT_EQ(Error([&] { engine.Bind(v, Make<QSpinBox>("SpE2"), "Value", TBindOptions{boReadOnly, boIntValue}, "OnChange"); }),
              "Error while binding Fuel to SpE2, with [boReadOnly] option and non-empty control OnChange event (OnChange)");
    EXPECT_EQ(Error([&] { engine.Bind(v, Make<QSpinBox>("SpE3"), "Nope", TBindOptions{boReadOnly, boIntValue}); }),
              "Not found property Nope for control SpE3 (QSpinBox)");
    // An integer property needs an option saying how the value is turned into it.
    EXPECT_EQ(Error([&] { engine.Bind(v, Make<QSpinBox>("SpE4"), "Value", TBindOptions{boReadOnly}); }),
              "No required binding option specified for Integer property, use one of: boFormatted, boIntValue, boBoolValue");
    EXPECT_EQ(Error([&] { engine.Bind(v, Make<QLabel>("Lbl5"), "Caption", TBindOptions{boReadOnly, boStringValue}); }),
              "Unable to bind StringValue (read mode) for variable Fuel (TByteVariable), it is not a TStringVariable");
    EXPECT_EQ(Error([&] { engine.BindReadOnly(v, label, [](const TVariableChange&) {}); }),
              "Control LblFuel has been already bound to Fuel and custom BindReadOnly/BindReadWrite is not allowed");

    // An event the control does not have: the binding only shows the value.
    auto* shown = Make<QSpinBox>("SpEShown");
    shown->setRange(0, 255);
    engine.Bind(v, shown, "Value", TBindOptions{boReadWrite, boIntValue}, "OnNothing");
    engine.ForceBindingEvents(v);
    EXPECT_EQ(shown->value(), 1);
    // Without a known event, the spin box's change reaches no binding, so the variable keeps 1.
    shown->setValue(9);
    EXPECT_EQ(v->IntValue(), 1);
}

TEST_F(Binding, ProgrammaticUpdatesAreNotClicks) {
    auto* src = TBoolByteVariable::CreateParam(&vars, "AppBasic:Options", 0);
    // The bit variable views mask 0x02 of src, so writing src shows as the box's state.
    auto* bit = TBoolByteVariable::CreateMasked(&vars, "AppBasic:Beep", "", src, 0x02);
    auto* box = Make<QCheckBox>("ChBBeep");
    int clicks = 0;
    SetControlEvent(box, "OnClick", [&](QObject*, int) { ++clicks; });
    engine.Bind(bit, box, "Checked", TBindOptions{boReadWrite, boBoolValue}, "OnClick");
    // Updating the box from the variable emits no click, so the form's OnClick handler does not
    // run.
    src->SetIntValue(0x02);
    engine.ForceBindingEvents(QString());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(clicks, 0);

    box->click(); // the user unticks it
    EXPECT_FALSE(box->isChecked());
    // Unticking clears the masked bit in src, here leaving 0, and the form's handler runs once.
    EXPECT_EQ(src->IntValue(), 0);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Binding, UpdateFailuresAreCountedNotRetried) {
    auto* v = TWordVariable::Create(&vars, "AppReadings:Map");
    auto* nameless = new QLabel(&form); // a control without a name cannot be updated
    engine.Bind(v, nameless, "Caption", TBindOptions{boReadOnly, boFormatted});
    v->SetIntValue(5);
    engine.VariableChanged(v);
    engine.ProcessBindingEvents(QString());
    // The failed update is counted once and its mark is cleared.
    EXPECT_EQ(engine.BindingErrorsCount(), 1);
    engine.ProcessBindingEvents(QString());
    EXPECT_EQ(engine.BindingErrorsCount(), 1) << "not retried until the variable changes";
    engine.VariableChanged(v);
    // With raising on, the same failure throws EBindingError from processing instead of being
    // counted.
    engine.SetRaiseBindingErrors(true);
    EXPECT_THROW(engine.ProcessBindingEvents(QString()), EBindingError);
    // The mark is cleared even when processing threw.
    EXPECT_FALSE(engine.BindInfo(v)->Binding(0)->RequiresUpdate());
}

TEST_F(Binding, ARefusedUserValueIsShownBackNotThrown) {
    auto* v = TByteVariable::CreateParam(&vars, "AppBasic:Temp", 40);
    auto* spin = Make<QSpinBox>("SpETemp");
    spin->setRange(0, 1000);
    engine.Bind(v, spin, "Value", TBindOptions{boReadWrite, boIntValue}, "OnChange");
    engine.ForceBindingEvents(v);
    spin->setValue(300); // beyond the byte: refused by the variable
    EXPECT_EQ(v->IntValue(), 40);
    // The refused value is shown back so the control matches the variable, and the refusal is
    // counted rather than thrown.
    EXPECT_EQ(spin->value(), 40);
    EXPECT_EQ(engine.BindingErrorsCount(), 1);
}

TEST_F(Binding, AFailingCustomHandlerIsCountedNotThrown) {
    auto* v = TByteVariable::CreateParam(&vars, "AppBasic:Sensor", 1);
    auto* combo = Combo("CmBSensor", {"A", "B"});
    // The first handler shows the variable and the second writes the user's choice; an
    // EVariableError from it is caught by the engine and counted.
    engine.BindReadWrite(
        v, combo, [](const TVariableChange&) {}, [](const TVariableChange&) { throw EVariableError("refused"); },
        "OnChange");
    EXPECT_NO_THROW(Choose(combo, 1));
    EXPECT_EQ(engine.BindingErrorsCount(), 1);
}

TEST_F(Binding, UnbindGivesTheFormItsHandlerBack) {
    auto* v = TByteVariable::CreateParam(&vars, "AppBasic:Mode", 0);
    auto* combo = Combo("CmBMode", {"a", "b", "c"});
    int formHandler = 0;
    SetControlEvent(combo, "OnChange", [&](QObject*, int) { ++formHandler; });
    engine.Bind(v, combo, "ItemIndex", TBindOptions{boReadWrite, boIntValue}, "OnChange");
    engine.Bind(v, combo, "Hint", TBindOptions{boReadOnly, boVarHint});
    // Unbind removes both bindings of the control, the value and the hint, and gives OnChange back
    // to the form's handler.
    engine.Unbind(combo);
    EXPECT_EQ(engine.BindInfo(v)->BindingCount(), 0);
    Choose(combo, 2);
    EXPECT_EQ(v->IntValue(), 0) << "no binding writes any more";
    EXPECT_EQ(formHandler, 1) << "the form's own handler is back";
}

TEST_F(Binding, CategoriesFollowTheNotebookPage) {
    auto* book = Make<QStackedWidget>("NbkPages");
    auto* page = new QWidget;
    page->setObjectName("PageBasic");
    book->addWidget(page);
    auto* label = new QLabel(page);
    label->setObjectName("LblOnPage");
    auto* v = TWordVariable::Create(&vars, "AppReadings:Tps");
    // The category is the object name of the notebook page that holds the control.
    TBinding* b = engine.Bind(v, label, "Caption", TBindOptions{boReadOnly, boFormatted});
    EXPECT_EQ(b->Category(), "PageBasic");

    v->SetIntValue(7);
    engine.VariableChanged(v);
    // Processing for another page's category leaves the mark pending; the next call with the
    // label's own category shows 7.
    engine.ProcessBindingEvents("PageOther");
    EXPECT_EQ(label->text(), "");
    engine.ProcessBindingEvents("PageBasic");
    EXPECT_EQ(label->text(), "7");

    // UnbindControls removes the bindings of controls inside the given widget, here the label on
    // the book's page.
    engine.UnbindControls(book);
    EXPECT_EQ(engine.BindInfo(v)->BindingCount(), 0);
}

TEST_F(Binding, EditsAndTrackBarsBothWays) {
    auto* name = TStringVariable::CreateParam(&vars, "AppPanel:Workshop", "Garage", "", 12);
    auto* edit = Make<QLineEdit>("EdtWorkshop");
    engine.Bind(name, edit, "Text", TBindOptions{boReadWrite, boStringValue}, "OnChange");
    engine.ForceBindingEvents(name);
    EXPECT_EQ(edit->text(), "Garage");
    edit->setText("Other"); // programmatic: no write-back
    EXPECT_EQ(name->StringValue(), "Garage");
    edit->clear();
    // Typed keys are user edits and write the variable, which ends as North.
    QTest::keyClicks(edit, "North");
    EXPECT_EQ(name->StringValue(), "North");

    auto* level = TByteVariable::CreateParam(&vars, "AppPanel:Brightness", 3);
    auto* bar = Make<QSlider>("TrBBrightness");
    bar->setRange(0, 10);
    engine.Bind(level, bar, "Position", TBindOptions{boReadWrite, boIntValue}, "OnChange");
    engine.ForceBindingEvents(level);
    EXPECT_EQ(bar->value(), 3);
    level->SetIntValue(7);
    engine.VariableChanged(level);
    engine.ProcessBindingEvents(QString()); // the update writes the bar with its signals blocked
    EXPECT_EQ(bar->value(), 7);
    // Blocked signals keep the programmatic move from writing back to the variable.
    EXPECT_EQ(level->IntValue(), 7);
    QTest::keyClick(bar, Qt::Key_Right); // the user moves it one step
    EXPECT_EQ(level->IntValue(), 8);
}

TEST_F(Binding, MarksFromAnotherThreadAreProcessedInOneBatch) {
    std::vector<TVariable*> readings;
    std::vector<QLabel*> labels;
    for (int i = 0; i < 20; ++i) {
        readings.push_back(TWordVariable::Create(&vars, QString("AppReadings:R%1").arg(i)));
        labels.push_back(Make<QLabel>(QString("LblR%1").arg(i).toLatin1().constData()));
        engine.Bind(readings.back(), labels.back(), "Caption", TBindOptions{boReadOnly, boFormatted});
    }
    std::thread worker([&] {
        // What the worker does while copying device values: change, mark, never touch a widget.
        for (int round = 1; round <= 50; ++round)
            for (auto* v : readings) {
                // The lock keeps each change together with its mark.
                std::lock_guard lock(TVariable::AtomicSection());
                v->SetIntValue(round);
                engine.VariableChanged(v);
            }
    });
    worker.join();
    // After the join, one cycle on the GUI thread shows the last round, 50, on all 20 labels and
    // clears each mark.
    engine.ProcessBindingEvents(QString());
    for (auto* l : labels) EXPECT_EQ(l->text(), "50");
    for (auto* v : readings) EXPECT_FALSE(engine.BindInfo(v)->Binding(0)->RequiresUpdate());
}
