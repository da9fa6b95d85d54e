#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "foundation/point2.h"
#include "undo/undonode.h"

class Shape;
class UndoReplaceCutSetting;

// One tab edit on one shape. Adding, removing or generating tabs may also
// switch the shape's layer to manual tabs and turn its tabs on (or, removing
// all tabs, off); those layer changes are kept and undone with the edit.
class UndoChangeTabs : public UndoNode
{
public:
    enum Kind : int {
        AddTab = 0,
        RemoveTab = 1,
        RemoveAllTabs = 2,
        SetAutomatic = 3,
        SetManual = 4,
        BackupTabState = 5,
        WizardTabs = 6,
    };

    UndoChangeTabs(Shape* shape, int kind, const Point2& point, bool makeLayerManual);
    // The tab wizard's result: the shape's tabs become the given list.
    UndoChangeTabs(Shape* shape, const QVector<Point2>& wizardTabs, bool makeLayerManual);
    ~UndoChangeTabs() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    void Save();
    // The layer steps after a tab change: manual tabs (when asked for), then
    // tabs on or off.
    void ChangeLayer(bool tabsOn);

    Shape* shape;
    QVector<Point2> savedTabs;
    QVector<Point2> wizardTabs;
    bool savedManual = false;
    Point2 point;
    int kind;
    bool makeLayerManual;
    std::vector<std::unique_ptr<UndoReplaceCutSetting>> layerChanges; // in the order made
};
