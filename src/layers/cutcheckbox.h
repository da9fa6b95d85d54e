#pragma once

#include <QCheckBox>

class CutSetting;
class QTreeWidgetItem;
class QWidget;

// A switch cell of the layer list: Frame (column 3), Output (4), Show (5) or
// Air (6). Switching it asks for the layer field of its column to change.
class CutCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    CutCheckBox(QTreeWidgetItem* item, int column, QWidget* parent = nullptr);

    // The field a column edits and the value a new state gives it: Frame 16,
    // Output 17 and Air 19 take the state, Show 18 (hidden) its opposite.
    // False for a column without a switch.
    static bool FieldFor(int column, bool on, int& fieldId, bool& value);

    // Puts the box, centred, into a holder widget with no margins: the
    // widget that goes into the cell.
    QWidget* MakeHolder();
    // Shows a state without asking for a change.
    void SetCheckedQuietly(bool on);

    bool updating = false;  // set while the list writes into the box
    QTreeWidgetItem* item;  // not owned: the row the box sits in
    int column;

signals:
    void editRequested(CutSetting* layer, int fieldId, int value);

public slots:
    void checkChanged(int state);
};
