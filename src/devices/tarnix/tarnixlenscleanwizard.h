#pragma once

#include <QWizard>

#include "devices/tarnix/tarnixmachinelink.h"

// Guides the owner of a first-generation Tarnix 2 through cleaning its
// lens. The lens housing comes out from below the laser unit, so some pages
// raise or lower the unit: on Continue, and on Back where a page's move must
// be undone. Each move is checked: when the machine refuses it the page
// stays, so the user never pulls the housing with the unit still down. The
// first page lets the user on only while the machine is connected.
class TarnixLensCleanWizard : public QWizard
{
    Q_OBJECT

public:
    TarnixLensCleanWizard(QWidget* parent, TarnixMachineLink link);
    ~TarnixLensCleanWizard() override;

    // One tick of the connection watch (the timer runs it every 250 ms).
    void WatchConnection();

protected:
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnBack();

    TarnixMachineLink link;
    bool detected = true;
    bool firstTickDone = false;
    int watchTimer = 0;
};
