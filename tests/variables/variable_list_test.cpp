/*
 * Exercises the paired device and UI state lists. Two modules' states are merged into global
 * lists, after which the UI list mirrors the device list index for index and appends its UI-only
 * variables. Copies run through the UI state in either direction under the state manager's atomic
 * section, skipping dirty values, other sections or blocked states. The UI state tracks user
 * modifications and forwards them through OnModified and OnVariableChange, and several flags widen
 * or narrow what is forwarded. Edits across threads, list ownership and lookup, section name
 * texts, thread options and translation of variable texts are covered too.
 */
#include "variables/variable_list.h"

#include "text/translation.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace w5;

namespace {

// A module's device state: one reading and two settings.
class TDevStateTest : public TBaseDevState {
public:
    // Rpm is made with Create and is therefore read-only; Fuel and Temp are parameters with
    // defaults 1 and 40.
    TDevStateTest(TGlobalDevState* parent, const QString& prefix) : TBaseDevState(parent) {
        Rpm = TWordVariable::Create(this, prefix + "Readings:Rpm", "rpm");
        Fuel = TByteVariable::CreateParam(this, prefix + "Basic:Fuel", 1);
        Temp = TWordVariable::CreateParam(this, prefix + "Basic:Temp", 40, "C");
    }
    TVariable* Rpm;
    TVariable* Fuel;
    TVariable* Temp;
};

// Its UI state: the same variables, then program-side ones.
class TUIStateTest : public TDevStateTest {
public:
    TUIStateTest(TGlobalDevState* parent, TDevStateTest* dev, const QString& prefix)
        : TDevStateTest(parent, prefix), FDevState(dev) {
        // Made with CreateLocal, Shown is UI-only: it has no device counterpart, ClearValues
        // leaves it alone, and changing it never marks a modification.
        Shown = TByteVariable::CreateLocal(this, "Local:" + prefix + "Shown");
        Derived = TWordVariable::Create(this, "Local:" + prefix + "Derived", "r/min");
    }
    void Merge(bool DevStateOnly) override { TBaseDevState::Merge(DevStateOnly, FDevState, this); }
    void CopyExtraFromDevState() override {
        ++extraCopies;
        // Runs on each copy from the device state, so Derived follows Rpm: 800 rpm gives 80.
        Derived->SetIntValue(Rpm->IntValue() / 10);
    }
    TDevStateTest* FDevState;
    TVariable* Shown;
    TVariable* Derived;
    int extraCopies = 0;
};

struct FakeManager : IStateManager {
    std::atomic<int> entered{0};
    bool writing = false;
    void EnterAtomicSection() override {
        // Fails the test if the variable lock is already held, which enforces the order: the
        // manager's section first, then the lock.
        EXPECT_FALSE(TVariableLock::HeldByCurrentThread()) << "the atomic section is taken before the variable lock";
        // Counted so tests can see that a copy or a clear entered the section.
        ++entered;
    }
    void LeaveAtomicSection() override {}
    // While this is true, copies from the device state are refused.
    bool WritingSettingsToDevice() const override { return writing; }
};

// Two modules merged into the global lists the way the program builds them.
class States : public ::testing::Test {
protected:
    void SetUp() override {
        ui.SetManager(&manager);
        // The first pass (DevStateOnly true) adds both modules' device variables, and the second
        // adds their UI-only ones, so the two lists share indices for the first six entries.
        for (int pass = 0; pass < 2; ++pass) {
            uiA.Merge(pass == 0);
            uiB.Merge(pass == 0);
        }
        // Binds the UI list to the device list; an unbound UI state throws on copies, as the
        // unbound case shows.
        ui.SyncEvents(dev);
        // Set after the setup so that merging and syncing record nothing; every forwarded change
        // must name the UI state as its source.
        ui.OnModified = [this](const TUIStateChange& c) {
            modifications.push_back(c.Reason);
            EXPECT_EQ(c.Source, &ui);
        };
    }

    FakeManager manager;
    TGlobalDevState dev;
    TGlobalUIState ui;
    TDevStateTest devA{&dev, "A"};
    TDevStateTest devB{&dev, "B"};
    TUIStateTest uiA{&ui, &devA, "A"};
    TUIStateTest uiB{&ui, &devB, "B"};
    std::vector<QString> modifications;
};

QStringList Names(const TVariableList& l) {
    QStringList names;
    for (int i = 0; i < l.VariableCount(); ++i) names << l.Variable(i)->FullName();
    return names;
}

} // namespace

TEST_F(States, MergeMirrorsDeviceVariablesIndexForIndex) {
    EXPECT_EQ(Names(dev), QStringList({"AReadings:Rpm", "ABasic:Fuel", "ABasic:Temp", "BReadings:Rpm", "BBasic:Fuel",
                                       "BBasic:Temp"}));
    EXPECT_EQ(Names(ui), Names(dev) + QStringList({"Local:AShown", "Local:ADerived", "Local:BShown", "Local:BDerived"}));
    EXPECT_EQ(ui.VariablesCountInDevState(), 6);
    EXPECT_EQ(ui.DevStateList().size(), 2u);
    EXPECT_FALSE(dev.OwnsObjects());
    EXPECT_FALSE(ui.OwnsObjects());
    EXPECT_EQ(ui.Variable("ABasic:Temp"), uiA.Temp);
    // Index lookups agree across the two lists, since the UI list mirrors the device one.
    EXPECT_EQ(ui.IndexOf(uiB.Fuel), dev.IndexOf(devB.Fuel));
}

TEST_F(States, DeviceToUiCopyRespectsDirtyAndCategory) {
    devA.Rpm->SetIntValue(800);
    devA.Fuel->SetIntValue(2);
    devA.Temp->SetIntValue(55);
    uiA.Temp->SetIntValue(60);
    uiA.Temp->SetDirty(true); // the user's unwritten edit
    const int extraBefore = uiA.extraCopies;

    // The device state belongs to the holder of the manager's section: a copy takes it first.
    const int entered = manager.entered;
    // Copies only the ABasic section, and the counter shows that the manager's section was taken.
    ui.CopyFromDevState("ABasic", vcopyAll);
    EXPECT_GT(manager.entered, entered);
    EXPECT_EQ(uiA.Rpm->IntValue(), 0) << "other section untouched";
    EXPECT_EQ(uiA.Fuel->IntValue(), 2);
    EXPECT_EQ(uiA.Temp->IntValue(), 60) << "a dirty UI value is not overwritten";

    // vcopyReadOnly selects the read-only variables, so Rpm now follows the device.
    // CopyExtraFromDevState ran once per copy, twice in all.
    ui.CopyFromDevState(TVariableCopyOptions{vcopyReadOnly});
    EXPECT_EQ(uiA.Rpm->IntValue(), 800);
    EXPECT_EQ(uiA.extraCopies, extraBefore + 2);
    EXPECT_EQ(uiA.Derived->IntValue(), 80);

    // UI -> device clears the dirty flag of every UI variable in range, even outside the section.
    uiB.Temp->SetDirty(true);
    // Writes ABasic back, so devA.Temp takes the UI's 60 while devB.Temp keeps its default 40.
    ui.CopyToDevState("ABasic", vcopyAll);
    EXPECT_EQ(devA.Temp->IntValue(), 60);
    EXPECT_FALSE(uiA.Temp->Dirty());
    EXPECT_FALSE(uiB.Temp->Dirty());
    EXPECT_EQ(devB.Temp->IntValue(), 40);
}

TEST_F(States, CopiesAreBlockedWhileWritingOrPrevented) {
    devA.Rpm->SetIntValue(900);
    manager.writing = true;
    // Refused while the manager reports that it is writing settings, so Rpm stays 0.
    ui.CopyFromDevState(vcopyAll);
    EXPECT_EQ(uiA.Rpm->IntValue(), 0);
    manager.writing = false;
    ui.PreventCopyFromDevState = true;
    ui.CopyFromDevState(vcopyAll);
    // PreventCopyFromDevState blocks single-variable copies as well as whole ones.
    ui.CopyVariableFromDevState(uiA.Rpm);
    EXPECT_EQ(uiA.Rpm->IntValue(), 0);
    ui.PreventCopyFromDevState = false;
    // The raw bytes differ (900 on the device, 0 in the UI) until the single copy below.
    EXPECT_FALSE(ui.CompareRawDataFromDevState(uiA.Rpm));
    ui.CopyVariableFromDevState(uiA.Rpm);
    EXPECT_EQ(uiA.Rpm->IntValue(), 900);
    EXPECT_TRUE(ui.CompareRawDataFromDevState(uiA.Rpm));
    EXPECT_TRUE(ui.CompareRawDataFromDevState(uiA.Shown)) << "UI-only variables have no counterpart";

    uiA.Fuel->SetIntValue(3);
    ui.PreventCopyToDevState = true;
    // Blocked, so devA.Fuel keeps its default 1.
    ui.CopyToDevState(vcopyAll);
    EXPECT_EQ(devA.Fuel->IntValue(), 1);

    TGlobalUIState unbound;
    // Copying with no device list bound throws rather than doing nothing.
    EXPECT_THROW(unbound.CopyFromDevState(vcopyAll), std::runtime_error);
    EXPECT_THROW(unbound.CopyToDevState(vcopyAll), std::runtime_error);
}

TEST_F(States, UserChangesMarkModifiedProgramChangesDoNot) {
    std::vector<TVariable*> marked;
    ui.OnVariableChange = [&](TVariable* v) { marked.push_back(v); };

    devA.Rpm->SetIntValue(700);
    ui.CopyFromDevState(vcopyAll);
    // A copy from the device is the program's doing, so Modified stays false.
    EXPECT_FALSE(ui.Modified());

    // A refresh copy notifies unchanged variables too, as copies: still not a modification.
    marked.clear();
    ui.RefreshAllVariables = true;
    ui.CopyFromDevState(vcopyAll);
    // There is at least one notification per device-mirrored variable (six), unchanged ones
    // included.
    EXPECT_GE(marked.size(), 6u);
    EXPECT_FALSE(ui.Modified());
    EXPECT_TRUE(modifications.empty());

    uiA.Shown->SetIntValue(1); // local: never a modification
    EXPECT_FALSE(ui.Modified());

    uiB.Fuel->SetIntValue(2);
    // A user edit of a device-mirrored variable marks the state and forwards the variable's
    // section as the reason.
    EXPECT_TRUE(ui.Modified());
    EXPECT_EQ(modifications, std::vector<QString>{"BBasic"});
    uiB.Temp->SetIntValue(41); // already modified: forwarded only when every change is wanted
    EXPECT_EQ(modifications.size(), 1u);
    ui.NotifyAllChanges = true;
    uiB.Temp->SetIntValue(42);
    EXPECT_EQ(modifications.size(), 2u);

    // With MonitorChanges off, edits no longer mark the state.
    ui.MonitorChanges = false;
    ui.NotifyAllChanges = false;
    ui.SetModified(false);
    uiA.Fuel->SetIntValue(5);
    EXPECT_FALSE(ui.Modified());
}

TEST_F(States, ModifiedNotificationsAndTheCheckFunction) {
    std::vector<TVariable*> cleared;
    ui.OnVariableChange = [&](TVariable* v) { cleared.push_back(v); };
    ui.SetModified(true);
    ASSERT_EQ(modifications.size(), 1u);
    ui.DoubleNotifyChanges = true;
    ui.SetModified(false);
    // The count goes from one forwarded change to three, and OnVariableChange receives a single
    // nullptr rather than a variable.
    EXPECT_EQ(modifications.size(), 3u) << "clearing with double notification forwards twice";
    EXPECT_EQ(cleared, std::vector<TVariable*>{nullptr});
    ui.SetModified(false);
    EXPECT_EQ(modifications.size(), 3u) << "clearing a clear mark again changes nothing";
    EXPECT_EQ(cleared.size(), 1u) << "and marks no control for rewriting";

    ui.DoubleNotifyChanges = false;
    modifications.clear();
    bool allow = false;
    // While the check returns false, edits still mark the state but are not forwarded.
    ui.CheckNotifyVariableChange = [&] { return allow; };
    uiA.Fuel->SetIntValue(4);
    EXPECT_TRUE(ui.Modified());
    EXPECT_TRUE(modifications.empty());
    allow = true;
    uiA.Fuel->SetIntValue(5);
    EXPECT_EQ(modifications, std::vector<QString>{"ABasic"});

    modifications.clear();
    // The state is already modified, so setting it true again changes nothing; clearing it
    // forwards the given reason.
    ui.SetModificationState(true, QStringLiteral("why"));
    EXPECT_TRUE(modifications.empty()) << "no change, not notifying every change";
    ui.SetModificationState(false, QStringLiteral("why"));
    EXPECT_EQ(modifications, std::vector<QString>{"why"});
}

TEST_F(States, ClearingAndResettingDefaults) {
    devA.Rpm->SetIntValue(1);
    ui.CopyFromDevState(vcopyAll);
    uiA.Shown->SetIntValue(7);
    uiA.Temp->SetIntValue(99);
    ui.SetModified(false);
    const int before = manager.entered;
    // Clears the device-mirrored values inside the manager's section.
    ui.ClearValues();
    EXPECT_GT(manager.entered, before);
    EXPECT_EQ(uiA.Rpm->IntValue(), 0);
    EXPECT_EQ(uiA.Temp->IntValue(), 0);
    EXPECT_EQ(uiA.Shown->IntValue(), 7) << "UI-only variables are not cleared";
    EXPECT_FALSE(ui.Modified()) << "clearing is the program's doing";

    uiA.Rpm->SetIntValue(5);
    // An empty section resets every variable of the module; Rpm, made without a default, goes to
    // 0.
    uiA.ResetDefaultValues("");
    EXPECT_EQ(uiA.Rpm->IntValue(), 0);
    EXPECT_EQ(uiA.Fuel->IntValue(), 1);
    EXPECT_EQ(uiA.Temp->IntValue(), 40);

    uiB.Temp->SetIntValue(9);
    uiB.Rpm->SetIntValue(9);
    // Only BBasic variables return to their defaults, so BReadings:Rpm keeps 9.
    uiB.ResetDefaultValues("BBasic");
    EXPECT_EQ(uiB.Temp->IntValue(), 40);
    EXPECT_EQ(uiB.Rpm->IntValue(), 9);
}

TEST_F(States, AnEditOnAnotherThreadDuringACopyStillCounts) {
    std::atomic<bool> copying{false}, edited{false};
    std::thread worker([&] {
        // The worker holds TPreventModifications for the whole time the main thread edits, and the
        // edit still marks the state modified.
        TGlobalUIState::TPreventModifications prevent(ui);
        copying = true;
        while (!edited) std::this_thread::yield();
    });
    while (!copying) std::this_thread::yield();
    uiA.Fuel->SetIntValue(3);
    edited = true;
    worker.join();
    EXPECT_TRUE(ui.Modified());
}

TEST_F(States, AnotherThreadChangesTheUiStateOnlyUnderTheVariableLock) {
    std::thread([&] {
        // Holding TVariable::AtomicSection is what allows a change from another thread.
        std::lock_guard lock(TVariable::AtomicSection()); // as the worker's copies do
        uiA.Fuel->SetIntValue(4);
    }).join();
    EXPECT_EQ(uiA.Fuel->IntValue(), 4);
#ifndef NDEBUG
    // The threadsafe style runs the death test in a fresh process, which gtest advises once a test
    // has started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In debug builds, a change from a thread that does not hold the lock aborts with this
    // message.
    EXPECT_DEATH(std::thread([&] { uiA.Fuel->SetIntValue(5); }).join(), "UI state changed off its thread");
#endif
}

TEST(VariableList, OwnershipLookupAndSync) {
    TVariableList list;
    auto* a = TByteVariable::Create(&list, "S:A");
    // Adding an object that is already in the list is ignored.
    list.Add(a); // the same object again: nothing
    EXPECT_EQ(list.VariableCount(), 1);
    // A list that already owns a variable cannot give up ownership; the empty one below can.
    EXPECT_THROW(list.SetOwnsObjects(false), EVariableError);
    // Lookup accepts the bare name or the full name; a wrong section finds nothing.
    EXPECT_EQ(list.Variable("A"), a);
    EXPECT_EQ(list.Variable("S:A"), a);
    EXPECT_EQ(list.Variable("T:A"), nullptr);

    TVariableList empty;
    empty.SetOwnsObjects(false);
    EXPECT_FALSE(empty.OwnsObjects());

    TVariableList other;
    TByteVariable::Create(&other, "S:B");
    try {
        // Lists whose variables differ at an index cannot be synced. The error names the index and
        // both full names, the other list's name first.
        list.SyncEvents(other);
        FAIL();
    } catch (const EVariableError& e) {
        EXPECT_EQ(e.Message(), "Incompatible variables at index 0 (S:B - S:A)");
    }
}

TEST(Sections, TextsAndOptions) {
    EXPECT_EQ(SectionNameText(snUnknown), "");
    EXPECT_EQ(SectionNameText(snAppBasic), "AppBasic");
    EXPECT_EQ(SectionNameText(snAppMapGas6000), "AppMapGas6000");
    EXPECT_EQ(SectionNameText(snTestMode), "TestMode");
    // Every section name except snUnknown at index 0 turns into text and back again.
    for (int i = 1; i < SectionNameCount; ++i) {
        const auto s = static_cast<TSectionName>(i);
        EXPECT_EQ(SectionNameFromText(SectionNameText(s)), s);
    }
    EXPECT_EQ(SectionNameFromText("Nope"), std::nullopt);

    TThreadOptions opts{optRealVariables, optOBDRealVariables, optAIORealVariables};
    opts.Include(optMapGas3000);
    EXPECT_TRUE(opts.Contains(optMapGas3000));
    // Subtraction removes only the listed members: optRealVariables and optMapGas3000 go, and the
    // rest stay.
    opts = opts - TThreadOptions{optMapGas3000, optRealVariables};
    EXPECT_EQ(opts, (TThreadOptions{optOBDRealVariables, optAIORealVariables}));
}

// Units, descriptions and hints follow the language from the English texts kept when the lists
// were built, as often as it changes: spaces that align a text stay, and a member of a numbered
// family is found by its family's text.
TEST_F(States, TranslateVariablesFollowsTheLanguageFromTheEnglishTexts) {
    InitGnuGetText(TextDomain, "en");
    uiA.Rpm->SetVarDesc(" Input 3");
    uiA.Rpm->SetVarHint("Analog input 3");
    uiA.Temp->SetVarHint("Lambda on driver's panel");
    uiA.Fuel->SetVarHint("A text no catalogue has 2");
    // Keeps the UI list's current English texts for later translation.
    ui.PrepareTranslatableStrings();
    struct Case { const char* language; const char* desc; const char* hint; const char* panel; const char* unit; };
    const Case cases[] = {
        {"pl", " Wejście 3", "Wejście analogowe 3", "Lambda na panelu kierowcy", "obr/min"},
        {"de", " Eingang 3", "Analogeingang 3", "Lambda an der Fahrerbedieneinheit", "U/min"},
        {"it", " Ingresso 3", "Ingresso analogico 3", "Lambda sul commutatore", "giri/min"},
        {"en", " Input 3", "Analog input 3", "Lambda on driver's panel", "r/min"},
    };
    uiB.Rpm->SetVarHint("Analog input 3");  // changed after the English texts were kept: not translated
    TVariableTranslation english;
    uiB.Temp->PrepareTranslation(english);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        SwitchLanguage(QString::fromLatin1(c.language));
        // Each switch translates again from the kept English texts, not from the previous
        // language, so the loop can end in English.
        ui.TranslateVariables();
        EXPECT_EQ(uiA.Rpm->VarDesc(), QString::fromUtf8(c.desc));
        EXPECT_EQ(uiA.Rpm->VarHint(), QString::fromUtf8(c.hint));
        EXPECT_EQ(uiA.Temp->VarHint(), QString::fromUtf8(c.panel));
        // A text with no catalogue entry stays as it is, trailing number included.
        EXPECT_EQ(uiA.Fuel->VarHint(), "A text no catalogue has 2");
        EXPECT_EQ(uiB.Rpm->VarHint(), "Analog input 3");
        // Derived's unit follows the language too, although the variable is UI-only.
        EXPECT_EQ(uiA.Derived->VarUnit(), QString::fromUtf8(c.unit));
    }
}
