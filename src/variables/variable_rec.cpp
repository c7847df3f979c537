/*
 * Keeps an owned, ordered list of variable records, each pairing a source variable with a display
 * range, colour, flags and a category. Add stamps each new record with the list's current
 * category. Assign copies another list only when it differs record by record, and Changed reports
 * such a change once.
 */
#include "variables/variable_rec.h"

namespace w5 {

bool TVariableRec::Equals(const TVariableRec& Other) const {
    // Source is compared by pointer, so two records naming equal but distinct variables differ.
    return Source == Other.Source && RangeMin == Other.RangeMin && RangeMax == Other.RangeMax && Color == Other.Color &&
           Recorded == Other.Recorded && Visible == Other.Visible && Permanent == Other.Permanent &&
           Category == Other.Category;
}

int TVariableRecList::Add(TVariable* Variable, double RangeMin, double RangeMax, TColor Color, bool Recorded,
                          bool Visible, bool Permanent) {
    auto rec = std::make_unique<TVariableRec>();
    rec->Source = Variable;
    rec->RangeMin = RangeMin;
    rec->RangeMax = RangeMax;
    rec->Color = Color;
    rec->Recorded = Recorded;
    rec->Visible = Visible;
    rec->Permanent = Permanent;
    rec->Category = FCategory;
    return Add(std::move(rec));
}

int TVariableRecList::Add(std::unique_ptr<TVariableRec> Rec) {
    FList.push_back(std::move(Rec));
    // Index of the appended record: a third record returns 2.
    return Count() - 1;
}

void TVariableRecList::Assign(const TVariableRecList* Other) {
    if (!Other) {
        FChanged = true;
        FList.clear();
        return;
    }
    // Self-assignment leaves FChanged untouched.
    if (Other == this) return;
    bool same = Count() == Other->Count();
    // Equal counts are checked first so indexing Other stays in range; the loop stops at the first
    // mismatch.
    for (int i = 0; same && i < Count(); ++i) same = (*this)[i].Equals((*Other)[i]);
    if (same) return;
    FChanged = true;
    FList.clear();
    // Each record is copied, so the two lists never share records.
    for (const auto& rec : Other->FList) FList.push_back(std::make_unique<TVariableRec>(*rec));
}

// Unlike Assign(nullptr), this does not set FChanged.
void TVariableRecList::Clear() { FList.clear(); }

bool TVariableRecList::Contains(const QString& VariableName) const {
    // A colon selects the full-name comparison, as in "Section:Name".
    const bool full = VariableName.contains(QLatin1Char(':'));
    for (const auto& rec : FList) {
        if (!rec->Source) continue;
        if ((full ? rec->Source->FullName() : rec->Source->Name()) == VariableName) return true;
    }
    return false;
}

bool TVariableRecList::Changed() {
    const bool result = FChanged;
    FChanged = false;
    return result;
}

} // namespace w5
