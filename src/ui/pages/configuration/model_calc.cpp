/*
 * Implements the calibration-model arithmetic declared in its header, and keeps no state between
 * calls. Collected map points go through CalculateTemplate into per-pressure-class averages. Each
 * map then loses the class farthest from its least-squares line, and the rest become target points
 * read on the original model's segments. FitModel reshapes a copy of the original toward those
 * targets, while the edit functions change a TModelPoints in place on the chart's mouse and key
 * input. ModelTime is the rounding step: a time that is not finite yields nullopt, and callers
 * then keep the earlier value instead of storing it.
 */
#include "ui/pages/configuration/model_calc.h"

#include <algorithm>
#include <cmath>

namespace w5 {

namespace {

// Comparisons of times that went through decimal steps (0.1 ms) allow for binary fractions.
constexpr double Eps = 1e-9;
// The pressure window (bar) around a gas class in which petrol classes give its petrol time.
constexpr double PcolWindow = 0.15;
// The petrol time of the largest target that the model's upper points are moved below.
constexpr double TopStopBand = 1.5, TopOffset = 0.5;
// How many windows FitModel tries around an upper point's Tb. The first spans 0.8 ... 1.2 times
// Tb, and each next one reaches 1 ms farther on both sides, so the last reaches 8 ms beyond the
// first.
constexpr int FitAttempts = 9;

bool Finite(double X) { return std::isfinite(X); }

// A fitted gas time the ECU can hold.
double HeldTg(double Tg) { return std::clamp(Tg, 0.0, ModelMaxTime); }

// The entry farthest from the line among the first `Limit` entries that have points (entry 0
// when none has).
int Outlier(const TMapTemplate& T, const TLine& Line, int Limit) {
    // worst stays 0 when no entry has points; the callers skip empty entries anyway, so that
    // answer excludes nothing real.
    int worst = 0;
    double largest = -1;
    // CalculateTargetPoints passes the number of petrol map points as Limit, so only the classes
    // below that count are examined there; the clip keeps the index inside the template.
    for (int k = 0; k < std::min(Limit, MapPressureClasses); ++k) {
        if (T[size_t(k)].Count <= 0) continue;
        // The vertical residual: the line's Tb at the class pressure minus the class's average Tb.
        const double d = Line.At(T[size_t(k)].Pcol) - T[size_t(k)].Average;
        if (d * d > largest) {
            largest = d * d;
            worst = k;
        }
    }
    return worst;
}

// A line of Tb over Pcol through every raw point of a map, not through the class averages. When
// the pressures do not spread, value_or gives the zero line, and Outlier then picks the class with
// the largest average Tb.
TLine MapLine(std::span<const TMapPointData> Map) {
    std::vector<TXY> xy;
    xy.reserve(Map.size());
    for (const TMapPointData& p : Map) xy.push_back({p.Pcol, p.Tb});
    return LeastSquaresLine(xy).value_or(TLine{});
}

// Tg of the model at `Tb` on the first segment whose right end lies above it; nullopt when no
// point lies above (no segment defines it) or the segment has no width.
std::optional<double> OnModelSegment(const TModelPoints& Model, double Tb) {
    // Segment k runs from point k-1 to point k. Example: points (0, 0), (5, 6), (10, 14) and Tb 7:
    // k = 1 is skipped because 5 <= 7, and k = 2 gives 6 + 2 * 8 / 5 = 9.2. A Tb below point 0 is
    // extrapolated on the first segment; a Tb at or beyond the last point's Tb gives nullopt.
    for (size_t k = 1; k < Model.size(); ++k) {
        if (Model[k].Tb <= Tb) continue;
        const double width = Model[k].Tb - Model[k - 1].Tb;
        if (width <= Eps) return std::nullopt;
        return Model[k - 1].Tg + (Tb - Model[k - 1].Tb) * (Model[k].Tg - Model[k - 1].Tg) / width;
    }
    return std::nullopt;
}

} // namespace

std::optional<double> ModelTime(double Ms) {
    if (!Finite(Ms)) return std::nullopt;
    // Rounds by scaling: 12.34 / 0.1 rounds to 123, giving 12.3 again. The result may carry a
    // binary residue, hence the Eps in comparisons elsewhere.
    return std::round(Ms / ModelResolution) * ModelResolution;
}

bool ModelPointValid(const TModelPt& P) {
    return P.Tb >= 0 && P.Tb <= ModelMaxTime && P.Tg >= 0 && P.Tg <= ModelMaxTime;
}

// The loop stops at the first invalid point, so any valid points after it are ignored; an empty
// span gives -1.
int FindLastPointForModelChart(std::span<const TModelPt> Points) {
    int last = -1;
    for (const TModelPt& p : Points) {
        if (!ModelPointValid(p)) break;
        ++last;
    }
    return last;
}

TModelPoints ValidModelPoints(std::span<const TModelPt> Points) {
    const int last = FindLastPointForModelChart(Points);
    return TModelPoints(Points.begin(), Points.begin() + (last + 1));
}

// Points whose class lies outside 0 ... 79 are dropped. Each entry's Pcol is overwritten by every
// point of its class, so it holds the last one's pressure. Entries without points keep Average 0,
// which is why the users test Count first.
TMapTemplate CalculateTemplate(std::span<const TMapPointData> Points) {
    TMapTemplate t{};
    for (const TMapPointData& p : Points) {
        if (p.PcolClass < 0 || p.PcolClass >= MapPressureClasses) continue;
        TTemplateEntry& e = t[size_t(p.PcolClass)];
        e.Pcol = p.Pcol;
        e.Sum += p.Tb;
        ++e.Count;
    }
    for (TTemplateEntry& e : t)
        if (e.Count > 0) e.Average = e.Sum / e.Count;
    return t;
}

std::optional<TLine> LeastSquaresLine(std::span<const TXY> Points) {
    const double n = double(Points.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const TXY& p : Points) {
        sx += p.X;
        sy += p.Y;
        sxx += p.X * p.X;
        sxy += p.X * p.Y;
    }
    // d is n times the sum of squared deviations of x from their mean, so it is 0 for equal x. The
    // test below compares it with n * sxx, so that a rounding residue also counts as zero.
    const double d = n * sxx - sx * sx;
    // Equal x values make d zero, or a rounding residue of it: no line through them.
    if (Points.size() < 2 || !(d > Eps * std::max(1.0, n * sxx))) return std::nullopt;
    // Slope, then intercept. Example: (0, 1) and (1, 3) give n = 2, sx = 1, sy = 4, sxx = 1, sxy =
    // 3, d = 1, A = (6 - 4) / 1 = 2 and B = (4 - 3) / 1 = 1, which is y = 2x + 1.
    const TLine line{(n * sxy - sx * sy) / d, (sy * sxx - sx * sxy) / d};
    if (!Finite(line.A) || !Finite(line.B)) return std::nullopt;
    return line;
}

std::vector<TXY> CalculateTargetPoints(std::span<const TMapPointData> PetrolMap, std::span<const TMapPointData> GasMap,
                                       std::span<const TModelPt> OriginalModel) {
    std::vector<TXY> out;
    // Fewer than four gas points give no target at all, even where classes would match.
    if (GasMap.size() < 4) return out;
    const TModelPoints original = ValidModelPoints(OriginalModel);
    // With fewer than two valid original points there is no segment to read a gas time on.
    if (original.size() < 2) return out;
    const TMapTemplate petrol = CalculateTemplate(PetrolMap), gas = CalculateTemplate(GasMap);
    // The one class of each template farthest from its map's line is left out of every target.
    const int petrolOutlier = Outlier(petrol, MapLine(PetrolMap), int(PetrolMap.size()));
    const int gasOutlier = Outlier(gas, MapLine(GasMap), MapPressureClasses);
    for (int g = 0; g < MapPressureClasses; ++g) {
        const TTemplateEntry& entry = gas[size_t(g)];
        if (g == gasOutlier || entry.Count <= 0) continue;
        const double p = entry.Pcol;
        std::vector<TXY> near;
        int below = 0, above = 0;
        for (int r = 0; r < MapPressureClasses; ++r) {
            const TTemplateEntry& e = petrol[size_t(r)];
            if (r == petrolOutlier || e.Count <= 0) continue;
            // Only petrol classes within 0.15 bar of the gas class count; Eps keeps a class that
            // sits exactly on the border after decimal arithmetic.
            if (e.Pcol < p - PcolWindow - Eps || e.Pcol > p + PcolWindow + Eps) continue;
            near.push_back({e.Pcol, e.Average});
            (e.Pcol < p ? below : above) += 1;
        }
        // The gas pressure must be bracketed, with at least one petrol class below it and one at
        // or above it, so the line interpolates rather than extrapolates.
        if (below < 1 || above < 1) continue;
        const std::optional<TLine> line = LeastSquaresLine(near);
        if (!line) continue;
        // A gas time beyond the model's last point has no segment to be read on: no target.
        const std::optional<double> y = OnModelSegment(original, entry.Average);
        // Example: a gas class at 0.5 bar with average Tb 6, and petrol classes at 0.4 bar (7 ms)
        // and 0.6 bar (9 ms). The line gives x = 8, so the target is (8, the original model's Tg
        // at 6).
        const double x = line->At(p);
        if (!y || !Finite(x) || !Finite(*y)) continue;
        out.push_back({x, *y});
    }
    return out;
}

TModelFit FitModel(std::span<const TModelPt> OriginalModel, std::span<const TXY> AllTargets) {
    TModelFit fit;
    std::vector<TXY> Targets;
    // Non-finite targets are dropped before any of them can set m or enter a window.
    for (const TXY& t : AllTargets)
        if (Finite(t.X) && Finite(t.Y)) Targets.push_back(t);
    TModelPoints& model = fit.Model;
    model = ValidModelPoints(OriginalModel);
    if (Targets.empty() || model.empty()) return fit;
    // The starting copy is the fallback for any time that cannot be rounded at the end.
    const TModelPoints start = model;

    // The model's upper end goes just below the largest target, where the maps end.
    double m = Targets.front().X;
    for (const TXY& t : Targets) m = std::max(m, t.X);
    const int last = int(model.size()) - 1;
    // Runs only with at least three points and m beyond point 2's Tb. A point already within 1.5
    // ms below m stops the walk with nothing moved, and points at or below m are passed. The first
    // point above m gets a new point at m - 0.5 on the segment from its predecessor. That point
    // replaces an inner point; before the last point it is inserted while there is room. Example:
    // Tb 0, 3, 6, 9, 15 with m = 12: 15 is last, so (11.5, Tg read on 9 ... 15) is inserted at
    // index 4.
    if (last >= 2 && m > model[2].Tb) {
        for (int i = 0; i <= last; ++i) {
            const double tb = model[size_t(i)].Tb;
            if (tb > m - TopStopBand && tb < m) break;
            if (tb <= m) continue;
            if (i == 0) break;
            const TModelPt s = model[size_t(i - 1)];
            const double width = tb - s.Tb;
            if (width <= Eps) break;
            const double u = m - TopOffset;
            const std::optional<double> ut = ModelTime(u);
            const std::optional<double> ug = ModelTime(s.Tg + (u - s.Tb) * (model[size_t(i)].Tg - s.Tg) / width);
            if (!ut || !ug) break;
            const TModelPt placed{*ut, HeldTg(*ug)};
            if (i != last) {
                model[size_t(i)] = placed;
                fit.MovedOrInserted = i;
            } else if (last < ModelMaxPoints - 1) {
                model.insert(model.begin() + i, placed);
                fit.MovedOrInserted = i;
            }
            break;
        }
    }

    // Each upper point's Tg on the line through the targets around its Tb.
    std::vector<double> before(model.size());
    // before keeps each Tg from before the fitting; the scaling step below measures the last
    // fitted point's change against it.
    for (size_t q = 0; q < model.size(); ++q) before[q] = model[q].Tg;
    // Points 0 ... 2 are never fitted, so the model's lower end stays as placed above.
    for (size_t q = 3; q < model.size(); ++q) {
        const double tb = model[q].Tb;
        double lo = 0.8 * tb, hi = 1.2 * tb;
        for (int attempt = 0; attempt < FitAttempts; ++attempt, lo -= 1, hi += 1) {
            std::vector<TXY> window;
            int below = 0, above = 0;
            for (const TXY& t : Targets) {
                // The window is open at both ends; a target exactly at Tb counts as above.
                if (t.X <= lo || t.X >= hi) continue;
                window.push_back(t);
                (t.X < tb ? below : above) += 1;
            }
            // Without targets on both sides, the window widens by 1 ms each way and tries again.
            // Once bracketed, the loop ends whether or not a line came out.
            if (below < 1 || above < 1) continue;
            // Points all at one petrol time give no line: the point keeps its Tg.
            const std::optional<TLine> line = LeastSquaresLine(window);
            const std::optional<double> tg = line ? ModelTime(line->At(tb)) : std::nullopt;
            if (tg) {
                model[q].Tg = HeldTg(*tg);
                fit.Fitted.push_back(int(q));
            }
            break;
        }
    }

    // The points above the last fitted one follow its change, relative to the model's rise.
    if (!fit.Fitted.empty()) {
        const size_t f = size_t(fit.Fitted.back());
        const double rise = before[f] - model[0].Tg;
        // c is the relative change of that point's rise above point 0, plus 1. Example: point 0 at
        // Tg 1 and before[f] = 9, fitted to 11: the rise is 8, c = 2 / 8 + 1 = 1.25, and every
        // later Tg is multiplied by 1.25. With no rise, c stays 1 and nothing later moves.
        const double c = std::abs(rise) > Eps ? (model[f].Tg - before[f]) / rise + 1 : 1.0;
        if (Finite(c) && c != 1.0)
            for (size_t q = f + 1; q < model.size(); ++q)
                if (const std::optional<double> tg = ModelTime(model[q].Tg * c)) model[q].Tg = HeldTg(*tg);
    }

    // What goes to the ECU is at the model's resolution; whatever could not be computed stays.
    for (size_t q = 0; q < model.size(); ++q) {
        // An inserted point has no starting value; it falls back to 0 when a time cannot be
        // rounded.
        const std::optional<double> tb = ModelTime(model[q].Tb), tg = ModelTime(model[q].Tg);
        model[q].Tb = tb ? *tb : (q < start.size() ? start[q].Tb : 0);
        model[q].Tg = tg ? *tg : (q < start.size() ? start[q].Tg : 0);
    }
    return fit;
}

void MoveModel(TModelPoints& Model, double Delta) {
    for (TModelPt& p : Model) p.Tg = std::max(0.0, p.Tg + Delta);
}

void TiltModel(TModelPoints& Model, double Factor) {
    for (size_t i = 1; i < Model.size(); ++i) Model[i].Tg = std::max(0.0, Model[i].Tg * Factor);
}

TModelParameters ModelParameters(const TModelPoints& Model, double AxisMax) {
    TModelParameters r;
    if (Model.empty()) return r;
    r.Move = Model[0].Tg;
    // k is the last point, but at most point 4. With a single point k is 0, so Slope stays 0, no
    // reference line is built and TiltPercent comes out -100. Example: point 0 at (0, 2) and point
    // 4 at (8, 10) give Slope 1 and a tilt of 0 %.
    const size_t k = std::min<size_t>(Model.size() - 1, 4);
    if (k >= 1) {
        const double width = Model[k].Tb - Model[0].Tb;
        r.Slope = std::abs(width) > Eps ? (Model[k].Tg - Model[0].Tg) / width : 0;
        r.ReferenceLine = {{Model[0].Tb, Model[0].Tg},
                           {Model[k].Tb, Model[k].Tg},
                           {AxisMax + 1, Model[0].Tg + (AxisMax + 1 - Model[0].Tb) * r.Slope}};
    }
    r.TiltPercent = (r.Slope - 1) * 100;
    return r;
}

// A hit lies inside a square of twice the radius around a point; where squares overlap, the lowest
// index wins.
int LocateExact(const TModelPoints& Model, double X, double Y) {
    for (size_t i = 0; i < Model.size(); ++i)
        if (std::abs(Model[i].Tb - X) < ModelHitRadius && std::abs(Model[i].Tg - Y) < ModelHitRadius) return int(i);
    return -1;
}

// Each point owns the Tb range between the midpoints to its neighbours, open to the left for the
// first point and to the right for the last. Example: Tb 0, 4, 10 and X = 6: point 0 fails (6 is
// not below 2), point 1 holds (6 >= 2 and 6 < 7). An empty model gives -1.
int LocateNearest(const TModelPoints& Model, double X) {
    for (size_t i = 0; i < Model.size(); ++i) {
        const bool fromLeft = i == 0 || X >= (Model[i - 1].Tb + Model[i].Tb) / 2;
        const bool toRight = i + 1 == Model.size() || X < (Model[i].Tb + Model[i + 1].Tb) / 2;
        if (fromLeft && toRight) return int(i);
    }
    return -1;
}

int InsertModelPoint(TModelPoints& Model, double Tb, double Tg) {
    if (int(Model.size()) >= ModelMaxPoints || !Finite(Tb) || !Finite(Tg) || Tb < 0 || Tb > ModelMaxTime) return -1;
    // lower_bound finds the first point not below Tb, so inserting there keeps Tb ascending.
    const auto at = std::lower_bound(Model.begin(), Model.end(), Tb,
                                     [](const TModelPt& p, double tb) { return p.Tb < tb; });
    // A point within Eps of an existing Tb would make a segment of no width.
    if (at != Model.end() && std::abs(at->Tb - Tb) < Eps) return -1;
    const int index = int(at - Model.begin());
    Model.insert(at, TModelPt{Tb, std::clamp(Tg, 0.0, ModelMaxTime)});
    return index;
}

int InsertHalfway(TModelPoints& Model, int Index) {
    // Needs a next point and room; the new point takes the unrounded mean of both coordinates.
    if (Index < 0 || Index + 1 >= int(Model.size()) || int(Model.size()) >= ModelMaxPoints) return -1;
    const TModelPt a = Model[size_t(Index)], b = Model[size_t(Index + 1)];
    Model.insert(Model.begin() + Index + 1, TModelPt{(a.Tb + b.Tb) / 2, (a.Tg + b.Tg) / 2});
    return Index + 1;
}

bool DeleteModelPoint(TModelPoints& Model, int Index) {
    // Point 0 and the last point can never be deleted, so a model always keeps its two ends.
    if (Index <= 0 || Index >= int(Model.size()) - 1) return false;
    Model.erase(Model.begin() + Index);
    return true;
}

bool DragModelPoint(TModelPoints& Model, int Index, double Tb, double Tg) {
    if (Index < 0 || Index >= int(Model.size()) || !Finite(Tb) || !Finite(Tg)) return false;
    TModelPt& p = Model[size_t(Index)];
    p.Tg = std::clamp(Tg, 0.0, ModelMaxTime);
    // An inner point's Tb is clamped between the neighbours' Tb plus and minus the gap, and stays
    // as it was when they are closer than two gaps. The result is true even when only Tg changed.
    if (Index > 0 && Index + 1 < int(Model.size())) {
        const double lo = Model[size_t(Index - 1)].Tb + ModelMinGap, hi = Model[size_t(Index + 1)].Tb - ModelMinGap;
        if (lo <= hi) p.Tb = std::clamp(Tb, lo, hi);
    }
    return true;
}

bool StepModelPointTb(TModelPoints& Model, int Index, double Step) {
    if (Index <= 0 || Index + 1 >= int(Model.size())) return false;
    TModelPt& p = Model[size_t(Index)];
    const double lo = Model[size_t(Index - 1)].Tb + ModelMinGap, hi = Model[size_t(Index + 1)].Tb - ModelMinGap;
    if (lo > hi) return false;
    const double tb = std::clamp(p.Tb + Step, lo, hi);
    // A step that the clamp reduces to nothing counts as refused.
    if (std::abs(tb - p.Tb) < Eps) return false;
    p.Tb = tb;
    return true;
}

bool StepModelPointTg(TModelPoints& Model, int Index, double Step, double LeftAxisMax) {
    if (Index < 0 || Index >= int(Model.size())) return false;
    TModelPt& p = Model[size_t(Index)];
    const double tg = p.Tg + Step;
    // Example: Tg 0.05 stepped by -0.1 gives -0.05, which is below -Eps and refused; a residue
    // just under 0 is set to 0.
    if (Step > 0 && tg >= LeftAxisMax - Eps) return false;
    if (tg < -Eps) return false;
    p.Tg = std::max(0.0, tg);
    return true;
}

double ModelLeftAxisMax(const TModelPoints& Model) {
    double top = 0;
    for (const TModelPt& p : Model) top = std::max(top, p.Tg);
    // Example: a largest Tg of 40.2 gives round(42.7) = 43; up to 39 the axis stays at 39.
    return top > 39 ? std::round(top + 2.5) : 39;
}

std::vector<double> ModelMultipliers(const TModelPoints& Model) {
    std::vector<double> out;
    out.reserve(Model.size());
    // A point at Tb 0 has no ratio and shows Tg of point 0 instead; an empty model gives an empty
    // list.
    for (const TModelPt& p : Model) out.push_back(p.Tb > 0 ? p.Tg / p.Tb : Model.front().Tg);
    return out;
}

} // namespace w5
