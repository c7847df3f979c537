#pragma once
// "Banks Configuration": which gas injectors form bank 2, the correction of each injector and
// the correction of bank 2 (section AppBank). Only the rows of the engine's cylinders show.

#include "app/dialogs/section_settings_dialog.h"

#include <array>

class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace w5 {

struct TVariableChange;

class TDlgBanksConfig : public TSectionSettingsDialog {
    Q_OBJECT
public:
    static constexpr int InjectorCount = 8;

    explicit TDlgBanksConfig(QWidget* Parent);

    QRadioButton* RbBank1(int Injector) const { return FRows[size_t(Injector - 1)].Bank1; }
    QRadioButton* RbBank2(int Injector) const { return FRows[size_t(Injector - 1)].Bank2; }
    QSpinBox* SpEInjectorCorrection(int Injector) const { return FRows[size_t(Injector - 1)].Correction; }
    QSpinBox* SpEBank2CorrMult() const { return FSpEBank2CorrMult; }
    QLineEdit* EdtBank2CorrOffset() const { return FEdtBank2CorrOffset; }

private:
    struct TRow {
        QLabel* Injector = nullptr;
        QRadioButton* Bank1 = nullptr;
        QRadioButton* Bank2 = nullptr;
        QSpinBox* Correction = nullptr;
    };

    void Bind();
    void ShowCylinderRows(int Cylinders);
    void OffsetToEdit(const TVariableChange& Change);
    void OffsetEdited(const TVariableChange& Change);

    std::array<TRow, InjectorCount> FRows{};
    QSpinBox* FSpEBank2CorrMult;
    QLineEdit* FEdtBank2CorrOffset;
};

} // namespace w5
