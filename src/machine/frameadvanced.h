#pragma once

#include <QDialog>
#include <QList>
#include <QSet>

#include <memory>

class CutSetting;
class Protocol;
class Shape;

namespace Ui {
class FrameAdvanced;
}

// The live framing dialog of galvo machines: the head traces the job's
// outline over and over while it is open. This first form takes the shapes
// and run options the main window hands it and can be closed; choosing the
// outline, moving the job and running jobs from the dialog are not built
// yet, and their controls say so.
class FrameAdvanced : public QDialog
{
    Q_OBJECT

public:
    explicit FrameAdvanced(QWidget* parent = nullptr);
    ~FrameAdvanced() override;

    // The machine (not owned), the shapes to frame (not owned; they outlive
    // the dialog) and the layers they use.
    void SetShapes(Protocol* protocol, const QList<Shape*>& shapes, const QSet<CutSetting*>& layers);
    // Arrow keys move / scale / rotate the job; the third option is kept for
    // the caller; without jobs in the dialog its repeat and counter controls
    // are hidden.
    void SetRunOptions(bool move, bool scale, bool rotate, bool third, bool jobsInDialog);
    void StartFraming();

    // Whether the main window is asked to start the job once the dialog ends.
    bool StartRequested() const { return startRequested; }
    // Whether the job was started from the dialog.
    bool StartedNow() const { return startedNow; }
    int ShapeCount() const { return shapes.size(); }
    Ui::FrameAdvanced* Form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::FrameAdvanced> ui;
    Protocol* protocol = nullptr;
    QList<Shape*> shapes;
    QSet<CutSetting*> layers;
    bool allowMove = false;
    bool allowScale = false;
    bool allowRotate = false;
    bool thirdOption = false;
    bool jobsInDialog = false;
    bool startRequested = false;
    bool startedNow = false;
};
