// The calibration model's arithmetic: the model's extent, the target points from the maps, the
// fit of "Set model" with its degenerate inputs, and the installer's edits.

#include "ui/pages/configuration/model_calc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace w5 {
namespace {

constexpr double Tol = 1e-9;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TModelPoints Model(std::initializer_list<double> Tb, std::initializer_list<double> Tg) {
    TModelPoints m;
    auto g = Tg.begin();
    for (double b : Tb) m.push_back({b, *g++});
    return m;
}

void ExpectModel(const TModelPoints& Got, const TModelPoints& Want, const char* Name) {
    ASSERT_EQ(Got.size(), Want.size()) << Name;
    for (size_t i = 0; i < Got.size(); ++i) {
        EXPECT_NEAR(Got[i].Tb, Want[i].Tb, Tol) << Name << " Tb of point " << i;
        EXPECT_NEAR(Got[i].Tg, Want[i].Tg, Tol) << Name << " Tg of point " << i;
    }
}

void ExpectFinite(const TModelPoints& M, const char* Name) {
    for (const TModelPt& p : M) EXPECT_TRUE(std::isfinite(p.Tb) && std::isfinite(p.Tg)) << Name;
}

TEST(ModelCalc, ModelEndsBeforeTheFirstInvalidPoint) {
    std::array<TModelPt, 15> points{};
    for (int i = 0; i < 15; ++i) points[size_t(i)] = {2.0 * i, 2.2 * i};
    EXPECT_EQ(FindLastPointForModelChart(points), 14);
    points[5] = {ModelInvalidTime, ModelInvalidTime};
    EXPECT_EQ(FindLastPointForModelChart(points), 4);
    EXPECT_EQ(ValidModelPoints(points).size(), 5u) << "the points after the gap do not count";
    points[0].Tg = -1;
    EXPECT_EQ(FindLastPointForModelChart(points), -1);
}

TEST(ModelCalc, TimesAreKeptInTenthsAndNeverNotFinite) {
    const struct {
        double In, Out;
    } cases[] = {{11.8, 11.8}, {11.84, 11.8}, {11.76, 11.8}, {0.04, 0}, {2.02, 2.0}, {25, 25}};
    for (const auto& c : cases) EXPECT_NEAR(*ModelTime(c.In), c.Out, Tol) << c.In;
    EXPECT_FALSE(ModelTime(NaN));
    EXPECT_FALSE(ModelTime(Inf));
    EXPECT_FALSE(ModelTime(-Inf));
}

TEST(ModelCalc, LeastSquaresNeedsSpreadPressures) {
    const std::vector<TXY> line{{0.3, 4}, {0.4, 5}, {0.5, 6}};
    ASSERT_TRUE(LeastSquaresLine(line));
    EXPECT_NEAR(LeastSquaresLine(line)->At(0.4), 5, Tol);
    const std::vector<TXY> equal{{0.4, 4}, {0.4, 5}, {0.4, 6}};
    EXPECT_FALSE(LeastSquaresLine(equal)) << "all pressures equal";
    const std::vector<TXY> one{{0.4, 4}};
    EXPECT_FALSE(LeastSquaresLine(one));
    EXPECT_FALSE(LeastSquaresLine({}));
    const std::vector<TXY> residue{{0.1 + 0.2, 4}, {0.3, 5}};
    EXPECT_FALSE(LeastSquaresLine(residue)) << "a rounding residue is no spread";
}

// Petrol map: Tb = 1 + 10 Pcol for the classes 3 ... 8, class 2 far off (the outlier). Gas map:
// the petrol time commanded on gas, 2 + 10 Pcol for the classes 3 ... 7, class 5 far off.
std::vector<TMapPointData> PetrolMap() {
    std::vector<TMapPointData> m{{7, 2, 0.2}};
    for (int c = 3; c <= 8; ++c) m.push_back({1.0 + c, c, c / 10.0});
    return m;
}
std::vector<TMapPointData> GasMap() {
    std::vector<TMapPointData> m;
    for (int c = 3; c <= 7; ++c) m.push_back({c == 5 ? 10.0 : 2.0 + c, c, c / 10.0});
    return m;
}

TEST(ModelCalc, TargetPointsPlaceTheGasTimeAtThePetrolTimeOfTheSameLoad) {
    const TModelPoints original = Model({0, 5, 10, 15}, {0, 6, 12, 18});
    const std::vector<TXY> t = CalculateTargetPoints(PetrolMap(), GasMap(), original);
    // Class 3 has no petrol class below it once the petrol outlier is out; class 5 is the gas
    // outlier. The others: X the petrol line at their pressure, Y the model at their gas-time Tb.
    ASSERT_EQ(t.size(), 3u);
    const TXY want[] = {{5, 7.2}, {7, 9.6}, {8, 10.8}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(t[i].X, want[i].X, 1e-6) << i;
        EXPECT_NEAR(t[i].Y, want[i].Y, 1e-6) << i;
    }

    const std::vector<TMapPointData> gas = GasMap();
    const std::vector<TMapPointData> threeGas(gas.begin(), gas.begin() + 3);
    EXPECT_TRUE(CalculateTargetPoints(PetrolMap(), threeGas, original).empty()) << "three gas points are too few";
    // A gas time beyond the model's last point has no segment to be read on.
    EXPECT_EQ(CalculateTargetPoints(PetrolMap(), GasMap(), Model({0, 5, 8.5}, {0, 6, 10.2})).size(), 2u);
    // A segment without width (equal Tb) gives no target rather than a division by zero.
    const std::vector<TXY> flat = CalculateTargetPoints(PetrolMap(), GasMap(), Model({9.5, 9.5, 20}, {10, 11, 20}));
    for (const TXY& p : flat) EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
    EXPECT_TRUE(flat.empty()) << "every gas time lies below the two equal first points";
}

TEST(ModelCalc, SetModelPlacesTheUpperPointBelowTheLargestTarget) {
    // Tg = 1.2 Tb + 0.5; one target at 12.3 ms: no point has targets on both sides, so only the
    // upper end moves.
    const std::vector<TXY> top{{12.3, 15.26}};
    const struct {
        const char* Name;
        TModelPoints Original, Want;
        int Placed;
    } cases[] = {
        {"the point above moves to 11.8 on its segment", Model({2, 4, 6, 10, 14, 18}, {2.9, 5.3, 7.7, 12.5, 17.3, 22.1}),
         Model({2, 4, 6, 10, 11.8, 18}, {2.9, 5.3, 7.7, 12.5, 14.7, 22.1}), 4},
        {"a last point above gets a new point before it", Model({2, 4, 6, 10, 14}, {2.9, 5.3, 7.7, 12.5, 17.3}),
         Model({2, 4, 6, 10, 11.8, 14}, {2.9, 5.3, 7.7, 12.5, 14.7, 17.3}), 4},
        {"a point just below the target stops the walk", Model({2, 4, 6, 11, 14, 18}, {2.9, 5.3, 7.7, 13.7, 17.3, 22.1}),
         Model({2, 4, 6, 11, 14, 18}, {2.9, 5.3, 7.7, 13.7, 17.3, 22.1}), -1},
        {"a target below point 2 changes nothing", Model({2, 4, 14, 18}, {2.9, 5.3, 17.3, 22.1}),
         Model({2, 4, 14, 18}, {2.9, 5.3, 17.3, 22.1}), -1},
    };
    for (const auto& c : cases) {
        const TModelFit fit = FitModel(c.Original, top);
        ExpectModel(fit.Model, c.Want, c.Name);
        EXPECT_EQ(fit.MovedOrInserted, c.Placed) << c.Name;
        EXPECT_TRUE(fit.Fitted.empty()) << c.Name;
    }
    // 11.8 is stored as 11.8, not as a whole millisecond.
    const TModelFit fit = FitModel(cases[0].Original, top);
    EXPECT_EQ(fit.Model[4].Tb, *ModelTime(11.8));

    // Fifteen points and the target below the last one only: no room for a new point.
    TModelPoints full;
    for (int i = 0; i < 15; ++i) full.push_back({2.0 * i, 2.4 * i + 0.5});
    const std::vector<TXY> nearEnd{{27.9, 34}};
    ExpectModel(FitModel(full, nearEnd).Model, full, "full model");
}

TEST(ModelCalc, SetModelFitsUpperPointsAndScalesTheRest) {
    // Targets on Tg = 1.2 Tb + 0.5.
    const std::vector<TXY> targets{{5.5, 7.1}, {6.5, 8.3}, {7.5, 9.5}, {8.5, 10.7}};
    const struct {
        const char* Name;
        TModelPoints Original, Want;
    } cases[] = {
        // Points 3 (6 ms) and 4 (8 ms) have targets on both sides; point 5 has none above and
        // grows as point 4 did relative to the model's rise: c = (10.1 - 8) / (8 - 0) + 1.
        {"fitted and scaled", Model({0, 2, 4, 6, 8, 10}, {0, 2, 4, 6, 8, 10}),
         Model({0, 2, 4, 6, 8, 10}, {0, 2, 4, 7.7, 10.1, 12.6})},
        // A model without rise up to the last fitted point gives no factor: the rest keeps its Tg.
        {"equal times keep the rest", Model({0, 2, 4, 6, 8, 10}, {5, 5, 5, 5, 5, 5}),
         Model({0, 2, 4, 6, 8, 10}, {5, 5, 5, 7.7, 10.1, 5})},
    };
    for (const auto& c : cases) {
        const TModelFit fit = FitModel(c.Original, targets);
        ExpectModel(fit.Model, c.Want, c.Name);
        EXPECT_EQ(fit.Fitted, (std::vector<int>{3, 4})) << c.Name;
    }
}

TEST(ModelCalc, SetModelNeverProducesNotFiniteTimes) {
    const TModelPoints original = Model({0, 2, 4, 6, 8, 10}, {1, 3, 5, 7, 9, 11});
    const std::vector<std::vector<TXY>> inputs{
        {},                                       // no targets: the model as it was
        {{NaN, 3}, {Inf, 4}, {6, NaN}},           // nothing usable
        {{5.9, 7}, {6.0, 7.1}, {6.0, 7.2}},       // targets at one petrol time
        {{1e308, 1e308}, {-1e308, 1e308}},        // overflowing sums
        {{6, 7}, {6, 8}, {6.5, 1e300}},           // huge gas times
        {{5.5, 1e300}, {6.5, -1e300}, {7.5, 1}},  // a line of huge slope
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        const TModelFit fit = FitModel(original, inputs[i]);
        ExpectFinite(fit.Model, "fit");
        for (const TModelPt& p : fit.Model) EXPECT_TRUE(ModelPointValid(p)) << "input " << i;
    }
    ExpectModel(FitModel(original, {}).Model, original, "no targets");
    ExpectModel(FitModel(original, inputs[1]).Model, original, "no usable target");
}

TEST(ModelCalc, MoveTiltAndTheirDisplay) {
    TModelPoints m = Model({0, 2, 4, 6, 8, 10}, {0.5, 3, 5, 7, 9, 11});
    MoveModel(m, 0.1);
    ExpectModel(m, Model({0, 2, 4, 6, 8, 10}, {0.6, 3.1, 5.1, 7.1, 9.1, 11.1}), "move up");
    MoveModel(m, -1);
    ExpectModel(m, Model({0, 2, 4, 6, 8, 10}, {0, 2.1, 4.1, 6.1, 8.1, 10.1}), "move down stops at 0");
    TiltModel(m, 1.1);
    ExpectModel(m, Model({0, 2, 4, 6, 8, 10}, {0, 2.31, 4.51, 6.71, 8.91, 11.11}), "tilt keeps point 0");

    // Tilt reference through point 0 and point 4 (the model's fifth): slope 8.91 / 8.
    const TModelParameters p = ModelParameters(m, 25);
    EXPECT_NEAR(p.Move, 0, Tol);
    EXPECT_NEAR(p.Slope, 8.91 / 8, Tol);
    EXPECT_NEAR(p.TiltPercent, (8.91 / 8 - 1) * 100, Tol);
    ASSERT_EQ(p.ReferenceLine.size(), 3u);
    EXPECT_NEAR(p.ReferenceLine[2].X, 26, Tol);
    EXPECT_NEAR(p.ReferenceLine[2].Y, 26 * 8.91 / 8, Tol);

    // A model whose point 5 is missing: tilt scales points 1 ... 4 only.
    std::array<TModelPt, 15> vars{};
    vars.fill({ModelInvalidTime, ModelInvalidTime});
    for (int i = 0; i < 5; ++i) vars[size_t(i)] = {2.0 * i, 2.0 * i};
    TModelPoints short5 = ValidModelPoints(vars);
    TiltModel(short5, 1.01);
    ASSERT_EQ(short5.size(), 5u);
    EXPECT_NEAR(short5[4].Tg, 8.08, Tol);

    EXPECT_NEAR(ModelParameters(Model({3, 3}, {4, 6}), 25).Slope, 0, Tol) << "equal Tb: no slope";
    EXPECT_TRUE(ModelParameters(Model({3}, {4}), 25).ReferenceLine.empty());
}

TEST(ModelCalc, PointEditsKeepTheModelAscending) {
    const TModelPoints base = Model({0, 2, 4, 6}, {1, 3, 5, 7});
    struct TEdit {
        const char* Name;
        std::function<bool(TModelPoints&)> Do;
        bool Done;
        TModelPoints Want;
    };
    const TEdit edits[] = {
        {"insert between", [](TModelPoints& m) { return InsertModelPoint(m, 3, 4.2) == 2; }, true,
         Model({0, 2, 3, 4, 6}, {1, 3, 4.2, 5, 7})},
        {"insert on an existing Tb", [](TModelPoints& m) { return InsertModelPoint(m, 4, 4.2) >= 0; }, false, base},
        {"insert a NaN", [](TModelPoints& m) { return InsertModelPoint(m, NaN, 4.2) >= 0; }, false, base},
        {"insert half-way", [](TModelPoints& m) { return InsertHalfway(m, 1) == 2; }, true,
         Model({0, 2, 3, 4, 6}, {1, 3, 4, 5, 7})},
        {"insert after the last", [](TModelPoints& m) { return InsertHalfway(m, 3) >= 0; }, false, base},
        {"delete an inner point", [](TModelPoints& m) { return DeleteModelPoint(m, 2); }, true,
         Model({0, 2, 6}, {1, 3, 7})},
        {"delete point 0", [](TModelPoints& m) { return DeleteModelPoint(m, 0); }, false, base},
        {"delete the last", [](TModelPoints& m) { return DeleteModelPoint(m, 3); }, false, base},
        {"drag left stops 0.5 above the left neighbour", [](TModelPoints& m) { return DragModelPoint(m, 2, 1, 6); },
         true, Model({0, 2, 2.5, 6}, {1, 3, 6, 7})},
        {"drag right stops 0.5 below the right neighbour", [](TModelPoints& m) { return DragModelPoint(m, 1, 9, -3); },
         true, Model({0, 3.5, 4, 6}, {1, 0, 5, 7})},
        {"drag of the first point keeps its Tb", [](TModelPoints& m) { return DragModelPoint(m, 0, 1, 2); }, true,
         Model({0, 2, 4, 6}, {2, 3, 5, 7})},
        {"step Tb", [](TModelPoints& m) { return StepModelPointTb(m, 1, 1); }, true, Model({0, 3, 4, 6}, {1, 3, 5, 7})},
        {"step Tb of the last", [](TModelPoints& m) { return StepModelPointTb(m, 3, 0.1); }, false, base},
        {"step Tb at the gap", [](TModelPoints& m) { return StepModelPointTb(m, 1, -1.5) && StepModelPointTb(m, 1, -0.1); },
         false, Model({0, 0.5, 4, 6}, {1, 3, 5, 7})},
        {"step Tg up", [](TModelPoints& m) { return StepModelPointTg(m, 3, 1, 39); }, true,
         Model({0, 2, 4, 6}, {1, 3, 5, 8})},
        {"step Tg up to the axis", [](TModelPoints& m) { return StepModelPointTg(m, 3, 32, 39); }, false, base},
        {"step Tg below 0", [](TModelPoints& m) { return StepModelPointTg(m, 0, -1.1, 39); }, false, base},
    };
    for (const TEdit& e : edits) {
        TModelPoints m = base;
        EXPECT_EQ(e.Do(m), e.Done) << e.Name;
        ExpectModel(m, e.Want, e.Name);
    }
    TModelPoints full;
    for (int i = 0; i < 15; ++i) full.push_back({2.0 * i, 2.0 * i});
    EXPECT_EQ(InsertModelPoint(full, 3, 3), -1) << "fifteen points are the most";
    EXPECT_EQ(InsertHalfway(full, 3), -1);
}

TEST(ModelCalc, LocatingAndScales) {
    const TModelPoints m = Model({0, 2, 4, 10}, {1, 3, 5, 12});
    EXPECT_EQ(LocateExact(m, 2.3, 2.7), 1);
    EXPECT_EQ(LocateExact(m, 2.5, 3), -1);
    const struct {
        double X;
        int Index;
    } nearest[] = {{-5, 0}, {0.9, 0}, {1, 1}, {2.9, 1}, {3, 2}, {6.9, 2}, {7, 3}, {40, 3}};
    for (const auto& n : nearest) EXPECT_EQ(LocateNearest(m, n.X), n.Index) << n.X;
    EXPECT_EQ(LocateNearest({}, 3), -1);
    EXPECT_EQ(ModelLeftAxisMax(m), 39);
    EXPECT_EQ(ModelLeftAxisMax(Model({0, 25}, {1, 40.2})), 43);
    const std::vector<double> mult = ModelMultipliers(m);
    EXPECT_NEAR(mult[0], 1, Tol) << "Tb 0 shows point 0's Tg";
    EXPECT_NEAR(mult[3], 1.2, Tol);
}

} // namespace
} // namespace w5
