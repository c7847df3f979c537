#pragma once
// The recorder's view of a module's variables: which may be recorded, with display range, colour
// and flags, grouped by category.

#include "variables/colors.h"
#include "variables/variable.h"

#include <QString>
#include <memory>
#include <vector>

namespace w5 {

struct TVariableRec {
    TVariable* Source = nullptr;
    double RangeMin = 0.0;
    double RangeMax = 0.0;
    TColor Color = clBlack;
    bool Recorded = false;
    bool Visible = false;
    bool Permanent = false;
    QString Category;

    // Same source object, equal ranges, colour, flags and category.
    bool Equals(const TVariableRec& Other) const;
};

class TVariableRecList {
public:
    // Appends a record carrying the list's current category; returns its index.
    int Add(TVariable* Variable, double RangeMin, double RangeMax, TColor Color, bool Recorded, bool Visible,
            bool Permanent);
    int Add(std::unique_ptr<TVariableRec> Rec);
    // Takes over Other's records when they differ from the own ones (setting Changed); with no
    // Other, empties the list and sets Changed.
    void Assign(const TVariableRecList* Other);
    void Clear();
    // A record whose source variable has this name (a "Section:Name" matches the full name).
    bool Contains(const QString& VariableName) const;

    int Count() const { return static_cast<int>(FList.size()); }
    const TVariableRec& operator[](int Index) const { return *FList.at(static_cast<size_t>(Index)); }
    TVariableRec& operator[](int Index) { return *FList.at(static_cast<size_t>(Index)); }

    const QString& Category() const { return FCategory; }
    void SetCategory(const QString& Value) { FCategory = Value; }
    // Read-and-clear: true once after the set of records changed.
    bool Changed();

private:
    std::vector<std::unique_ptr<TVariableRec>> FList;
    bool FChanged = false;
    QString FCategory;
};

} // namespace w5
