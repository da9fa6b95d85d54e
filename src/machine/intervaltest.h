#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "foundation/rect2.h"
#include "machine/testpatternoutput.h"

class CutSetting;
class DeviceProfile;
class Shape;

namespace Ui {
class IntervalTest;
}

// The interval test: filled squares in rows of five, each scanned at
// another line interval from the minimum to the maximum and labelled with
// it; plain fills or dithered gradients. The pattern lives in the dialog
// and never enters the document. Each device keeps its own values.
class IntervalTest : public QDialog
{
    Q_OBJECT

public:
    explicit IntervalTest(QWidget* parent = nullptr, TestPatternHooks hooks = {});
    ~IntervalTest() override;

    void SetDevice(DeviceProfile* d) { device = d; }

    Rect2 BuildPattern();
    void ClearPattern();
    // Builds the pattern and sends it (1 start, 2 send, 3 save, 4 preview)
    // with the output preferences off meanwhile.
    void RunOutput(int mode);

    const std::vector<std::unique_ptr<Shape>>& PatternShapes() const { return shapes; }
    const std::vector<std::unique_ptr<CutSetting>>& PatternLayers() const { return layers; }
    Ui::IntervalTest* Form() const { return ui.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_IntervalTest_accepted();
    void on_pbPreview_clicked();
    void on_pbFrame_clicked();
    void on_pbStart_clicked();
    void on_pbSave_clicked();
    void on_pbSend_clicked();

private:
    void FirstShow();

    std::unique_ptr<Ui::IntervalTest> ui;
    TestPatternHooks hooks;
    DeviceProfile* device = nullptr;
    std::vector<std::unique_ptr<Shape>> shapes;
    std::vector<std::unique_ptr<CutSetting>> layers;
    bool firstShow = true;
};
