#pragma once
// The OBD connection status panel of the readings column: a caption, then a label, an image and a
// circular progress indicator on a gradient fill. It shows one TOBDStatusLook at a time and
// hides itself when the look says so.

#include "ui/pages/obd/obd_views.h"

#include <QFrame>

class QLabel;

namespace w5 {

class TCircularProgress;

class TOBDStatusPanel : public QFrame {
    Q_OBJECT
public:
    explicit TOBDStatusPanel(QWidget* Parent = nullptr);
    void Apply(const TOBDStatusLook& Look);
    const TOBDStatusLook& Look() const { return FLook; }

    QLabel* LblCaption() const { return FLblCaption; }
    QLabel* LblStatus() const { return FLblStatus; }
    QLabel* ImgStatus() const { return FImgStatus; }
    TCircularProgress* Progress() const { return FProgress; }

private:
    QLabel* FLblCaption;
    QLabel* FLblStatus;
    QLabel* FImgStatus;
    TCircularProgress* FProgress;
    TOBDStatusLook FLook;
    bool FApplied = false;
};

} // namespace w5
