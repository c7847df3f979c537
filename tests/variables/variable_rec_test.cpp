/*
 * Checks that a record list tags each added record with the current category and finds records by
 * bare or full name. It also checks that its read-and-clear Changed flag reports whether Assign
 * altered the contents.
 */
#include "variables/variable_rec.h"
#include "variables/variable_list.h"

#include <gtest/gtest.h>

using namespace w5;

TEST(VariableRecList, CategoriesAssignAndChanged) {
    TVariableList vars;
    auto* rpm = TWordVariable::Create(&vars, "AppReadings:Rpm");
    auto* map = TWordVariable::Create(&vars, "AppReadings:Map");

    TVariableRecList source;
    source.SetCategory("W5");
    // Add returns the new record's index.
    EXPECT_EQ(source.Add(rpm, 0, 8000, clRed, true, true, false), 0);
    source.SetCategory("OBD");
    EXPECT_EQ(source.Add(map, 0, 250, clBlue, false, true, true), 1);
    EXPECT_EQ(source[0].Category, "W5");
    EXPECT_EQ(source[1].Category, "OBD");
    EXPECT_TRUE(source.Contains("Rpm"));
    EXPECT_TRUE(source.Contains("AppReadings:Map"));
    EXPECT_FALSE(source.Contains("Tps"));

    TVariableRecList channels;
    channels.Assign(&source);
    EXPECT_TRUE(channels.Changed());
    EXPECT_FALSE(channels.Changed()) << "read-and-clear";
    ASSERT_EQ(channels.Count(), 2);
    EXPECT_EQ(channels[1].Category, "OBD");

    channels.Assign(&source); // identical: the channel set stays
    EXPECT_FALSE(channels.Changed());

    source[0].Color = clGreen;
    channels.Assign(&source);
    EXPECT_TRUE(channels.Changed());
    EXPECT_EQ(channels[0].Color, clGreen);

    // Assigning nullptr empties the list and counts as a change.
    channels.Assign(nullptr);
    EXPECT_TRUE(channels.Changed());
    EXPECT_EQ(channels.Count(), 0);
}
