#pragma once

#include <QByteArray>
#include <QWizardPage>

#include "devices/tarnix/tarnixmachinelink.h"

// A page of the lens-cleaning wizard that moves the machine: leaving it
// forwards sends its step's forward commands, leaving it backwards the
// backward ones. A forward refusal keeps the page; a backward one is
// caught by the wizard's Back button before the page is left.
class TarnixClean_SendGCode : public QWizardPage
{
    Q_OBJECT

public:
    explicit TarnixClean_SendGCode(QWidget* parent = nullptr);

    void SetStep(int value) { step = value; }
    int Step() const { return step; }
    void SetLink(const TarnixMachineLink* machine) { link = machine; }

    // The commands of a step (= page id); empty when it sends none.
    static QByteArray ForwardCommands(int step);
    static QByteArray BackwardCommands(int step);

    // Sent already by the wizard's Back button: the cleanup that follows
    // sends nothing more.
    void MarkBackwardSent() { backwardSent = true; }

    bool validatePage() override;
    void cleanupPage() override;

private:
    int step = -1;
    const TarnixMachineLink* link = nullptr; // owned by the wizard
    bool backwardSent = false;
};
