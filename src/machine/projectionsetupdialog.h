#pragma once

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>

#include "foundation/rect2.h"

namespace Ui {
class ProjectionSetupDialog;
}
class Protocol;
class Shape;
class UndoNode;

// What "Show Valid Boundary" asks of the main window, which lives above this
// area. The window fills them when it opens the dialog; a test fills them
// with recorders. An empty hook does nothing.
struct ProjectionSetupHooks
{
    // The shapes a job would output; false (after telling the user) when
    // there are none.
    std::function<bool(QList<Shape*>& shapes)> collectOutputShapes;
    // With the protocol's cylinder correction in force: 1 and the area that
    // can be engraved, or any other answer when there is none.
    std::function<int(const QList<Shape*>& shapes, Rect2& area)> validArea;
    // Adds the area as a selected rectangle on the first tool layer under
    // one undo step and answers that step (null when nothing was added).
    std::function<UndoNode*(const Rect2& area)> showValidArea;
};

// "Cylinder Correction Setup": marking on a cylinder that does not turn. The
// opener fills the values from the protocol and writes them back after OK;
// Cancel writes back the values the dialog was shown with, since Show Valid
// Boundary gives the form's values to the protocol at once.
class ProjectionSetupDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProjectionSetupDialog(Protocol* protocol, QWidget* parent = nullptr);
    ~ProjectionSetupDialog() override;

    bool galvo = false;
    float diameter = 50;        // mm
    float mirrorDistance = 100; // mm, focus point to the galvo mirrors
    int axis = 0;               // 0 curves along X, 1 along Y
    bool on = false;
    bool convex = true;
    ProjectionSetupHooks hooks;

    Ui::ProjectionSetupDialog* Form() const { return ui.get(); }
    void SetAxis(int value);
    void SetConvex(bool value);

public slots:
    void accept() override;
    void reject() override;
    void collect_values();
    void push_values();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pbUseX_clicked();
    void on_pbUseY_clicked();
    void on_rbUseX_clicked();
    void on_rbUseY_clicked();
    void on_cbEnable_stateChanged(int state);
    void on_pbConvex_clicked();
    void on_pbConcave_clicked();
    void on_rbConvex_clicked();
    void on_rbConcave_clicked();
    void on_pbShowValid_clicked();

private:
    float savedDiameter = 50;
    float savedMirrorDistance = 100;
    int savedAxis = 0;
    bool savedOn = false;
    bool savedConvex = true;
    std::unique_ptr<Ui::ProjectionSetupDialog> ui;
    UndoNode* boundaryGroup = nullptr;  // not owned: the undo list holds it
    Protocol* protocol = nullptr;       // not owned
};
