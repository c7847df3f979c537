#pragma once
// The product's recorder page: the generic page on the program's recorder, its channel menu
// ending in the controller's "Reset defaults", exports asked through the program's file dialog.

#include "ui/pages/recorder/page_recorder.h"

namespace w5 {

class TrPageRecorder : public TPageRecorder {
    Q_OBJECT
public:
    explicit TrPageRecorder(QWidget* AOwner);
    ~TrPageRecorder() override;
};

extern TrPageRecorder* rPageRecorder;

} // namespace w5
