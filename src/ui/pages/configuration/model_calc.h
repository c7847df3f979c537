#pragma once
// The arithmetic of the calibration model: the polyline of up to 15 points (petrol time Tb, gas
// time Tg, both in ms, ascending in Tb) that the ECU uses to turn the car's petrol injection time
// into a gas injection time, the target points computed from the collected petrol and gas maps,
// the fit of the model to them, and the installer's edits (move, tilt, point edits).
//
// Everything here is pure: no variable, no widget. Every result that can reach the ECU is finite
// and held at the model's resolution of 0.1 ms, because a model time travels as a word of ticks
// and a NaN or an infinity would land on a nonsense raw value.

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace w5 {

struct TModelPt {
    double Tb = 0, Tg = 0;
    bool operator==(const TModelPt&) const = default;
};
using TModelPoints = std::vector<TModelPt>;

inline constexpr int ModelMaxPoints = 15;
// A model time the ECU treats as "no point" (its all-ones word).
inline constexpr double ModelInvalidTime = 65535.0;
// The largest time an ordinary model point may hold.
inline constexpr double ModelMaxTime = 30000.0;
// Model times are kept in tenths of a millisecond.
inline constexpr double ModelResolution = 0.1;
// A dragged or key-moved inner point keeps this distance from its neighbours.
inline constexpr double ModelMinGap = 0.5;
// The reach of a mouse hit around a point, in ms on both axes.
inline constexpr double ModelHitRadius = 0.45;
inline constexpr int MapPressureClasses = 80;

// A time held at the model's resolution (nearest tenth); a value that is not finite gives
// nullopt, so it can never be stored.
std::optional<double> ModelTime(double Ms);

// Whether a model point is an ordinary one (both times within 0 ... 30000 ms).
bool ModelPointValid(const TModelPt& P);
// The last index of the model: the point before the first invalid one (-1 when point 0 is
// invalid).
int FindLastPointForModelChart(std::span<const TModelPt> Points);
// The valid points, up to the first invalid one.
TModelPoints ValidModelPoints(std::span<const TModelPt> Points);

// --- template of the maps: per manifold-pressure class, the average Tb of the collected points

struct TMapPointData {
    double Tb = 0;
    int PcolClass = 0;
    double Pcol = 0; // bar
};
struct TTemplateEntry {
    double Average = 0, Pcol = 0, Sum = 0;
    int Count = 0;
};
using TMapTemplate = std::array<TTemplateEntry, MapPressureClasses>;

TMapTemplate CalculateTemplate(std::span<const TMapPointData> Points);

// The least-squares line y = A x + B; nullopt when the x values do not spread (all equal, or
// fewer than two points), so that no division by zero can take place.
struct TLine {
    double A = 0, B = 0;
    double At(double X) const { return A * X + B; }
};
struct TXY {
    double X = 0, Y = 0;
};
std::optional<TLine> LeastSquaresLine(std::span<const TXY> Points);

// The target points: per gas pressure class, the gas time the car got on gas (Y, on the original
// model) placed at the petrol time the car would have commanded at the same load (X, from the
// petrol map). Empty with fewer than four gas map points.
std::vector<TXY> CalculateTargetPoints(std::span<const TMapPointData> PetrolMap, std::span<const TMapPointData> GasMap,
                                       std::span<const TModelPt> OriginalModel);

// The model fitted to the target points ("Set model"), starting from the original model. With
// fewer than four gas map points (no target) the original comes back unchanged.
struct TModelFit {
    TModelPoints Model;
    std::vector<int> Fitted;  // the points whose Tg was fitted
    int MovedOrInserted = -1; // the point placed below the largest target, if any
};
TModelFit FitModel(std::span<const TModelPt> OriginalModel, std::span<const TXY> Targets);

// --- the installer's edits. Each returns false (and changes nothing) where the system beeps.

// Every Tg moves by `Delta` ms (not below 0).
void MoveModel(TModelPoints& Model, double Delta);
// The Tg of points 1 ... last are multiplied by `Factor` (point 0 stays; not below 0).
void TiltModel(TModelPoints& Model, double Factor);

// The displayed move and tilt, and the reference line of the tilt (through the first point and
// point min(last, 4), continued to the right end of the axis).
struct TModelParameters {
    double Move = 0;  // Tg of point 0
    double Slope = 0; // Tg per Tb of the reference line
    double TiltPercent = 0;
    std::vector<TXY> ReferenceLine;
};
TModelParameters ModelParameters(const TModelPoints& Model, double AxisMax);

// Point editing. `LeftAxisMax`: Tg must stay below it on a step up.
int LocateExact(const TModelPoints& Model, double X, double Y);
int LocateNearest(const TModelPoints& Model, double X);
// Inserts a point where the mouse is, keeping Tb ascending; the new index or -1 (full, or at the
// Tb of an existing point).
int InsertModelPoint(TModelPoints& Model, double Tb, double Tg);
// Inserts a point half-way between `Index` and the next one; the new index or -1.
int InsertHalfway(TModelPoints& Model, int Index);
// Deletes an inner point.
bool DeleteModelPoint(TModelPoints& Model, int Index);
// Drags a point to (Tb, Tg): Tg not below 0; the first and the last point keep their Tb, an
// inner one stays ModelMinGap from its neighbours.
bool DragModelPoint(TModelPoints& Model, int Index, double Tb, double Tg);
// Steps of the keys: Tb of an inner point (kept from the neighbours; false at the limit), Tg up
// (false when it would reach `LeftAxisMax`) and down (false below 0).
bool StepModelPointTb(TModelPoints& Model, int Index, double Step);
bool StepModelPointTg(TModelPoints& Model, int Index, double Step, double LeftAxisMax);

// The chart's scales: the left axis maximum (39, or the largest Tg + 2.5 rounded when above) and
// the multiplier Tg/Tb per point (Tg of point 0 where Tb is 0).
double ModelLeftAxisMax(const TModelPoints& Model);
std::vector<double> ModelMultipliers(const TModelPoints& Model);

} // namespace w5
