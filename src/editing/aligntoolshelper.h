#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "editing/undopreviewstep.h"

namespace Ui {
class AlignToolsHelper;
}

// The "Align Tools Helper": the seven alignments as large buttons; pressing
// or resting on one applies it after taking back the one before. OK keeps
// it; every rejection takes it back. Only steps the window made are undone.
class AlignToolsHelper : public QDialog
{
    Q_OBJECT

public:
    // Alignment codes: 1 left, 2 right, 3 top, 4 bottom, 5 centres,
    // 6 vertical centres, 7 horizontal centres.
    using Align = std::function<void(int alignment)>;
    explicit AlignToolsHelper(Align align, QWidget* parent = nullptr);
    ~AlignToolsHelper() override;

    int Current() const { return current; }
    bool Applied() const { return step.Applied(); }
    Ui::AlignToolsHelper* Form() const { return ui.get(); }

public slots:
    void doAlignTop();
    void doAlignBottom();
    void doAlignLeft();
    void doAlignRight();
    void doAlignCenter();
    void doAlignHCenter();
    void doAlignVCenter();
    void on_AlignToolsHelper_rejected();

private:
    void Apply(int value);

    std::unique_ptr<Ui::AlignToolsHelper> ui;
    Align align;
    UndoPreviewStep step;
    int current = 0;
};
