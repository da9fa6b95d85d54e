#pragma once

class BarCodeShape;
class Core_MachineControl;
class QString;
class QTextOptions;

// Commands of the window that the selection tool fires: its letter keys
// (align, flip, centre on the page) and the editors a double click opens.
enum class HostCommand {
    AlignBottom,
    AlignVerticalCenters,
    AlignHorizontalCenters,
    FlipHorizontal,
    AlignLeft,
    MoveToPageCenter,
    AlignRight,
    AlignTop,
    FlipVertical,
    ShowEditTextDialog,  // the text dialog for the single selected text
    EditText,            // the text tool on the selected text
    EditBarCode,         // the barcode dialog for the selected barcode
};

// What the canvas asks of the window that holds it: the tool mode (the
// window keeps it and switches the canvas tool), deleting the selection,
// framing it, the machine control that the keypad jogs, and what the
// selection tool asks: rotating the selection, the highlighted hint in the
// status bar and the window's commands. The main window implements it; a
// canvas without a host switches its own tool, jogs nothing, rotates
// nothing and shows no hints.
class EditWindowHost
{
public:
    virtual ~EditWindowHost();

    virtual void SetToolMode(int mode) = 0;
    virtual void DeleteSelection(bool cut) = 0;
    virtual void FrameSelection() = 0;
    // Null when there is none.
    virtual Core_MachineControl* MachineControl() const = 0;

    // Rotates the unlocked selected shapes about the centre of their bounds
    // by the angle in radians, as one undo step.
    virtual void RotateSelection(float angle) = 0;
    // A hint on a highlighted background in the status bar (two shades,
    // chosen by the flag) until it is cleared.
    virtual void SetHighlitMessage(const QString& text, bool highlight) = 0;
    virtual void ClearHighlitMessage_Slot() = 0;
    virtual void RunCommand(HostCommand command) = 0;

    // ---- text and barcode tools ------------------------------------------
    // A text is being typed (on) or no longer: the canvas has set its own
    // text-editing flag already; the window may follow it.
    virtual void SetTextEditingActive(bool) {}
    // The text options bar new texts take their font from; null: the
    // preferences' default font.
    virtual QTextOptions* TextOptionsBar() { return nullptr; }
    // Whether a modeless tool dialog is open (a new barcode waits for it).
    virtual bool ModelessDialogOpen() const { return false; }
    // Opens the barcode dialog on a provisional barcode that stands in the
    // document; its result decides the shape's fate. False when no dialog
    // could be opened (the caller takes the shape out again).
    virtual bool ShowBarCodeDialog(BarCodeShape*) { return false; }

    // ---- fillet and measure tools ------------------------------------------
    // The fillet radius box in millimetres (negative: a notch); 0 when there
    // is no box.
    virtual float GetFilletRadius() const { return 0.0f; }
    // Shows or hides the "Radius:" label and its box while the fillet tool
    // exists.
    virtual void ShowFilletRadiusControls(bool) {}
};
