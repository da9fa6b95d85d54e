#pragma once

#include <QDialog>

#include <vector>

#include "galvo/rotaryslice.h"
#include "gcode/galvorotarysettings.h"

class Protocol;
class QLabel;
class QPushButton;

// The "Rotary Framing" dialog: turns the rotary to one framing slice at a
// time and keeps that slice's outline traced by the galvo's framing light.
// Previous / Next and the arrow keys step through the slices (wrapping);
// the machine's external stop input closes it.
class RotaryRunner_Frame : public QDialog
{
    Q_OBJECT

public:
    explicit RotaryRunner_Frame(QWidget* parent = nullptr);
    ~RotaryRunner_Frame() override;

    void SetProtocol(Protocol* protocol, const GalvoRotarySettings& settings);
    // Takes the slices; empty outlines are dropped while another is left.
    void SetSlices(std::vector<FrameSlice> slices);
    // Ends the framing that runs, if any.
    void EndFraming();

    void StepSegment(int delta);
    int SliceCount() const { return int(slices.size()); }
    int CurrentSlice() const { return current; }
    QLabel* StatusLabel() const { return lblStatus; }

public slots:
    void on_pbPrevSlice_clicked() { StepSegment(-1); }
    void on_pbNextSlice_clicked() { StepSegment(+1); }

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Protocol* protocol = nullptr;   // not owned
    GalvoRotarySettings settings;
    std::vector<FrameSlice> slices;
    QPushButton* pbPrevSlice = nullptr;
    QPushButton* pbNextSlice = nullptr;
    QLabel* lblStatus = nullptr;
    bool firstShow = true;
    int current = 0;
    int shown = -1;
    int lastCommanded = INT32_MAX;
    int frameTimer = 0;
};
