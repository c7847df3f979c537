#pragma once
// The OBD connection status panel of the readings column: a caption, then a label, an image and a
// circular progress indicator on a gradient fill. It shows what the OBD UI state's status view
// computes and hides itself when the view says so.

#include "devices/obd/state.h"

#include <QFrame>

class QLabel;

namespace w5 {

class TCircularProgress;

class TOBDStatusPanel : public QFrame {
    Q_OBJECT
public:
    explicit TOBDStatusPanel(QWidget* Parent = nullptr);
    void Apply(const TOBDStatusPanelView& Look);
    const TOBDStatusPanelView& Look() const { return FLook; }

    QLabel* LblCaption() const { return FLblCaption; }
    QLabel* LblStatus() const { return FLblStatus; }
    QLabel* ImgStatus() const { return FImgStatus; }
    TCircularProgress* Progress() const { return FProgress; }

private:
    QLabel* FLblCaption;
    QLabel* FLblStatus;
    QLabel* FImgStatus;
    TCircularProgress* FProgress;
    TOBDStatusPanelView FLook;
    bool FApplied = false;
};

} // namespace w5
