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
    // ---- LEAST (dropped at merge: the status line's work defines these) ----
    void SetPrintAndCut(bool active, bool scaled) { printAndCut_ = active; (void)scaled; }
    bool PrintAndCut() const { return printAndCut_; }
    // ---- end of LEAST ----

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString state_;
    bool printAndCut_ = false; // LEAST
};
