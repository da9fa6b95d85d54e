#pragma once

#include <QWizard>

// The lens cleaning of a second-generation Tarnix 2: five pages of
// instructions; it never talks to the machine.
class TarnixLensCleanWizard2 : public QWizard
{
    Q_OBJECT

public:
    explicit TarnixLensCleanWizard2(QWidget* parent = nullptr);
    ~TarnixLensCleanWizard2() override;
};
