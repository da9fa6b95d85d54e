#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "foundation/rect2.h"
#include "machine/testpatternoutput.h"

class CutSetting;
class DeviceProfile;
class Protocol;
class Shape;

namespace Ui {
class FocusTest;
}

// The focus test: a row of short vertical lines, each burned with the head
// at another Z height and labelled with it, so that the user can pick the
// height of the finest line. The pattern lives in the dialog and never
// enters the document. Each device keeps its own values.
class FocusTest : public QDialog
{
    Q_OBJECT

public:
    explicit FocusTest(QWidget* parent = nullptr, TestPatternHooks hooks = {});
    ~FocusTest() override;

    // The current machine and device (not owned; either may be null).
    void SetProtocol(Protocol* p) { protocol = p; }
    void SetDevice(DeviceProfile* d) { device = d; }

    // Rebuilds the lines and labels from the form; answers their bounds.
    Rect2 BuildPattern();
    void ClearPattern();
    // Sends the pattern through the job output (1 start, 3 save, 4
    // preview) with the output switches off meanwhile.
    void RunOutput(const Rect2& bounds, int mode);

    const std::vector<std::unique_ptr<Shape>>& PatternShapes() const { return shapes; }
    const std::vector<std::unique_ptr<CutSetting>>& PatternLayers() const { return layers; }
    Ui::FocusTest* Form() const { return ui.get(); }

    // The text of a label at a Z offset (millimetres), given the integer
    // part of the last full label (updated when this one is full).
    static QString LabelText(float zOffset, bool first, int& lastWhole);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pbPreview_clicked();
    void on_pbStart_clicked();
    void on_pbSave_clicked();
    void on_pbFrame_clicked();
    void on_FocusTest_accepted();
    void on_cbHighPowerLaser_stateChanged(int state);

private:
    void FirstShow();

    std::unique_ptr<Ui::FocusTest> ui;
    TestPatternHooks hooks;
    Protocol* protocol = nullptr;
    DeviceProfile* device = nullptr;
    std::vector<std::unique_ptr<Shape>> shapes;
    std::vector<std::unique_ptr<CutSetting>> layers;
    bool firstShow = true;
};
