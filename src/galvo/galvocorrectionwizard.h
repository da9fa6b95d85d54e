#pragma once

#include <QPixmap>
#include <QWizard>

#include <memory>
#include <vector>

#include "galvo/galvocorrectionsolver.h"
#include "galvo/galvojobhooks.h"

class CutSetting;
class Document;
class QPainter;
class Shape;
struct Point2;

namespace Ui {
class GalvoCorrectionWizard;
}

// The lens calibration of galvo marking machines. It marks a fixed test
// pattern with the lens correction switched to neutral, lets the user pick
// which of eight mirrored or rotated variants the laser made, takes twelve
// measured distances, solves scale, bulge and trapezoid per axis and, on
// Done, writes the field, the galvo-to-axis assignment, both signs and six
// factors into the current device. The protocol reloads the device's own
// correction when the wizard goes, so Cancel leaves the machine as it was.
class GalvoCorrectionWizard : public QWizard
{
    Q_OBJECT

public:
    static constexpr int kMirrorX = 1;
    static constexpr int kMirrorY = 2;
    static constexpr int kSwapAxes = 4;

    explicit GalvoCorrectionWizard(QWidget* parent = nullptr, GalvoJobHooks hooks = {});
    ~GalvoCorrectionWizard() override;

    // The smallest multiple of 10 mm above 85 % of the field.
    static int ProposedBoxSize(int fieldSize);
    // The picture under one orientation (mirror and swap bits).
    static QPixmap Oriented(const QPixmap& picture, int orientation);

    int FieldSize() const { return fieldSize; }
    int BoxSize() const { return boxSize; }
    // The checked orientation button's index, 0 when none.
    int GetOrientation() const;
    const GalvoCorrectionSolver& Solver() const { return solver; }
    // The test shapes of the last Start or Frame (the document owns them).
    const std::vector<Shape*>& TestShapes() const { return shapes; }
    CutSetting* TestCutSetting() const { return cutSetting.get(); }
    Ui::GalvoCorrectionWizard* Form() const { return ui.get(); }

    // Reads the compiled-in pattern into a new test document; false (and no
    // document) when it cannot be read.
    bool LoadTestPattern();
    // Loads the pattern, moves the box lines to the box size and sets the
    // marking values; false when there is no pattern to mark.
    bool PrepareTestJob();
    void ClearTestJob();

private slots:
    void on_sbFieldSize_valueChanged(int value);
    void on_sbBoxSize_valueChanged(int value);
    void on_pbFrame_clicked();
    void on_pbStart_clicked();
    void on_pbStop_clicked();
    void on_GalvoCorrectionWizard_currentIdChanged(int id);
    void on_GalvoCorrectionWizard_finished(int result);
    void on_cbMaximizeArea_stateChanged(int state);

private:
    // The scales and field as the results page and Done take them; false
    // (with a message) when a scale is no usable number.
    bool MaximizedResults(float& scaleX, float& scaleY, float& field) const;
    void AssignCutSetting(Shape* shape, CutSetting* setting);
    void SetupOrientationIcons();
    void DrawGuide(bool horizontal);
    static void DrawGuideArrow(QPainter& painter, const Point2& start, const Point2& end, int number);
    void SolveCorrection();
    void UpdateResults();

    std::unique_ptr<Ui::GalvoCorrectionWizard> ui;
    GalvoJobHooks hooks;
    int fieldSize = 300;
    int boxSize = 280;
    std::unique_ptr<Document> document;
    std::vector<Shape*> shapes;
    std::unique_ptr<CutSetting> cutSetting;
    GalvoCorrectionSolver solver;
    bool solved = false;
};
