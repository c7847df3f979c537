#pragma once

namespace w5 {

// A form whose settings can be written to the device: what the manager's pending settings
// writes hold. Pages, views and the main window implement it.
class IBaseSettings {
public:
    // Leaves the manager's queue of pending writes: the worker must never write through a form
    // that is gone.
    virtual ~IBaseSettings();
    // Write this form's settings to the device now.
    virtual void WriteSettings() = 0;
};

} // namespace w5
