// The fault soak's short run: a few hundred exchanges with random faults between the program's
// link and the simulated ECU on a pseudo-terminal (scripts/soak runs the long one).

#include "fault_soak.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace w5;

TEST(FaultSoak, EveryInjectedFaultIsCountedByKindAndNoSpoiltAnswerIsAccepted) {
    soak::TSoakOptions options;
    options.Exchanges = 150;
    options.FaultRate = 0.2;
    options.Seed = 11;
    options.MaxDelayMs = 60; // far within the time-out, also on a loaded machine
    soak::TSoakFigures f;
    QString error;
    ASSERT_TRUE(soak::RunSoak(options, f, error)) << error.toStdString();
    std::ostringstream table;
    soak::PrintFigures(table, options, f);
    SCOPED_TRACE(table.str());

    for (const sim::TSimFaultKind kind :
         {sim::fkStrayBytes, sim::fkBadChecksum, sim::fkDroppedByte, sim::fkErrorFrame, sim::fkSlowAnswer})
        EXPECT_GT(f.Injected[kind], 0) << sim::FaultKindName(kind) << ": the run must exercise every kind";
    EXPECT_EQ(f.Noise, f.Injected[sim::fkStrayBytes]);
    EXPECT_EQ(f.ChecksumErrors, f.Injected[sim::fkBadChecksum]);
    EXPECT_EQ(f.IncompleteAnswers, f.Injected[sim::fkDroppedByte]);
    EXPECT_EQ(f.ErrorFrames, f.Injected[sim::fkErrorFrame]);
    EXPECT_EQ(f.NoAnswer, 0) << "a slow answer within the time-out is no missing answer";
    EXPECT_TRUE(f.CountersMatch());
    EXPECT_GT(f.Repeats, 0);
    EXPECT_GT(f.SettingsChecks, 0);
    EXPECT_GT(f.CheckedSettingsBytes, 50);
    EXPECT_EQ(f.WrongAnswers, 0);
    EXPECT_EQ(f.WrongValues, 0);
    EXPECT_TRUE(f.Problems.isEmpty()) << f.Problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(f.AcceptedAnswers, 100);
}
