#pragma once

#include <QWidget>

class ClickableLabel;
class QNumEntry;
class QXYControl;

// Told when the user has finished changing X or Y of a QXYControl.
class QXYControlChange
{
public:
    virtual ~QXYControlChange() = default;
    // isX true for X, false for Y; value in millimetres.
    virtual void XYControlChanged(QXYControl* sender, bool isX, float value) = 0;
};

// Two unit-aware entries for a position or size. Shows values in its own
// units and reports edits to its listener in millimetres, only when the
// value really changed.
class QXYControl : public QWidget
{
    Q_OBJECT

public:
    QXYControl(QWidget* parent, QXYControlChange* listener);

    void SetRange(float min, float max, float step, int decimals, int system);
    // 0 millimetres, 1 inches, 2 unitless (no unit label).
    void SetUnits(int units);
    void SetUnitLabels(const QString& text);
    void SetAxisLabels(const QString& xText, const QString& yText);
    // unit of x and y: 0 millimetres, 1 inches, 2 the entries' own.
    void SetValues(float x, float y, int unit);
    // value in millimetres; isY false for X, true for Y.
    void SetAxisValue(float value, bool isY);
    // Empties both entries, telling no one: there is nothing to show.
    void Clear();

    QNumEntry* XEntry() const { return sbX; }
    QNumEntry* YEntry() const { return sbY; }
    // The values last reported or set, in millimetres.
    float XValue() const { return xValue; }
    float YValue() const { return yValue; }

public slots:
    void XClicked();
    void YClicked();

private slots:
    void on_sbX_editingFinished();
    void on_sbY_editingFinished();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Finished(QNumEntry* entry, float& stored, bool isX);

    ClickableLabel* lblX = nullptr;
    QNumEntry* sbX = nullptr;
    ClickableLabel* lblXPostfix = nullptr;
    ClickableLabel* lblY = nullptr;
    QNumEntry* sbY = nullptr;
    ClickableLabel* lblYPostfix = nullptr;
    float xValue = 0;
    float yValue = 0;
    bool updating = false;
    QXYControlChange* listener = nullptr; // not owned; may be none
    bool firstShow = true;
};
