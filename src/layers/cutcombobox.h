#pragma once

#include <QComboBox>

class CutSetting;
class QTreeWidgetItem;

// The Mode cell of the layer list: Line, Fill or Offset Fill. Choosing an
// item asks for the layer's cut type to change; scrolling the wheel over it
// scrolls the list instead of changing the mode.
class CutComboBox : public QComboBox
{
    Q_OBJECT

public:
    CutComboBox(QTreeWidgetItem* item, QWidget* parent = nullptr);

    // Shows a cut type without asking for a change.
    void SetTypeQuietly(int type);

    bool updating = false;  // set while the list writes into the box
    QTreeWidgetItem* item;  // not owned: the row the box sits in
    int column = 2;

signals:
    // The user asked for field `fieldId` of the layer to become `value`.
    void editRequested(CutSetting* layer, int fieldId, int value);

public slots:
    void changeItem(int index);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
