#pragma once

#include <QFrame>
#include <QString>

// The status line of the laser panel ("lsLaserStatus"): the machine state,
// or "Disconnected" while there is none.
class LaserStatus : public QFrame
{
    Q_OBJECT

public:
    explicit LaserStatus(QWidget* parent = nullptr);

    // Rebuilds the texts (after a language change).
    void UpdateText();
    void SetStateText(const QString& text);
    QString StateText() const { return state_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString state_;
};
