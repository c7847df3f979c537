#pragma once
// The six task windows, in creation order (their view indexes 0 to 5). Each creates its pages
// after the base class has registered it; the pages come with their own work.

#include "ui/framework/base_window.h"

namespace w5 {

class TWndAutoCalibration : public TBaseWindow {
    Q_OBJECT
public:
    explicit TWndAutoCalibration(QWidget* Parent);
};

class TWndConfiguration : public TBaseWindow {
    Q_OBJECT
public:
    explicit TWndConfiguration(QWidget* Parent);
};

class TWndDisplay : public TBaseWindow {
    Q_OBJECT
public:
    explicit TWndDisplay(QWidget* Parent);
};

class TWndDiagnostics : public TBaseWindow {
    Q_OBJECT
public:
    explicit TWndDiagnostics(QWidget* Parent);
};

class TWndFirmwareUpgrade : public TBaseWindow {
    Q_OBJECT
public:
    explicit TWndFirmwareUpgrade(QWidget* Parent);
};

class TWndRecorder : public TBaseWindow {
    Q_OBJECT
public:
    explicit TWndRecorder(QWidget* Parent);
};

} // namespace w5
