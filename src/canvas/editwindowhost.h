#pragma once

class Core_MachineControl;

// What the canvas asks of the window that holds it: the tool mode (the
// window keeps it and switches the canvas tool), deleting the selection,
// framing it, and the machine control that the keypad jogs. The main window
// implements it; a canvas without a host switches its own tool and jogs
// nothing.
class EditWindowHost
{
public:
    virtual ~EditWindowHost();

    virtual void SetToolMode(int mode) = 0;
    virtual void DeleteSelection(bool cut) = 0;
    virtual void FrameSelection() = 0;
    // Null when there is none.
    virtual Core_MachineControl* MachineControl() const = 0;
};
