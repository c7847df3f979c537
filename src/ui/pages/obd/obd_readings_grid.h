#pragma once
// A group of the car's OBD readings laid out in columns, each row: the check box by which the
// installer lets the adapter read the reading's PID or not, its description, its value and its
// unit. The OBD pages share it for the live data and for the extended data.

#include <QGroupBox>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;

namespace w5 {

class TBindingEngine;
class TVariable;
class TWrappedLabel;

class TOBDReadingsGrid : public QGroupBox {
    Q_OBJECT
public:
    // One reading: its variable and the name of its PID's view (the allow check box binds to
    // "OBD_alw_" + the name; none for a reading of the adapter's own).
    struct TRow {
        const char* Variable;
        const char* Pid;
    };
    // Finds a variable of the OBD module's UI state by name; null when there is none.
    using TLookup = std::function<TVariable*(const QString&)>;

    TOBDReadingsGrid(QWidget* Parent, const QString& Name, std::vector<TRow> Rows, TLookup Lookup);

    // Values read-only and formatted, allow boxes read-write.
    void Bind(TBindingEngine& Bindings);
    void RetranslateUI();

    const std::vector<TRow>& Rows() const { return FRows; }
    QLabel* ValueLabel(int Row) const { return FValues.at(size_t(Row)); }
    QLabel* UnitLabel(int Row) const { return FUnits.at(size_t(Row)); }
    QCheckBox* AllowBox(int Row) const { return FAllows.at(size_t(Row)); }

private:
    std::vector<TRow> FRows;
    TLookup FLookup;
    std::vector<TWrappedLabel*> FDescs;
    std::vector<QLabel*> FValues, FUnits;
    std::vector<QCheckBox*> FAllows;
};

} // namespace w5
