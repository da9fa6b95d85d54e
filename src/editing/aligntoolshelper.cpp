/*
 * Previews alignments while the dialog is open. Each button passes its code to Apply, which takes
 * back the preceding preview, runs the caller's callback inside a new undo step and remembers the
 * code. Rejecting the dialog takes the last step back.
 */
#include "editing/aligntoolshelper.h"

#include "foundation/appstate.h"
#include "undo/undolist.h"
#include "ui_aligntoolshelper.h"


AlignToolsHelper::AlignToolsHelper(Align a, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::AlignToolsHelper>()), align(std::move(a))
{
    ui->setupUi(this);
    const std::pair<HoverPushButton*, void (AlignToolsHelper::*)()> buttons[] = {
        {ui->pbAlignTop, &AlignToolsHelper::doAlignTop},         {ui->pbAlignBottom, &AlignToolsHelper::doAlignBottom},
        {ui->pbAlignLeft, &AlignToolsHelper::doAlignLeft},       {ui->pbAlignRight, &AlignToolsHelper::doAlignRight},
        {ui->pbAlignCenter, &AlignToolsHelper::doAlignCenter},   {ui->pbAlignHCenter, &AlignToolsHelper::doAlignHCenter},
        {ui->pbAlignVCenter, &AlignToolsHelper::doAlignVCenter},
    };
    for (const auto& [button, slot] : buttons) {
        connect(button, &QPushButton::pressed, this, slot);
        // Resting on a button and then pressing it sends the same code twice; Apply drops the
        // second one.
        connect(button, &HoverPushButton::HoverTrigger, this, slot);
    }
}

AlignToolsHelper::~AlignToolsHelper() = default;

void AlignToolsHelper::Apply(int value)
{
    if (current == value)
        return;
    // Taking back comes before Begin, so left followed by top gives top alone and not both
    // stacked.
    step.TakeBack();
    step.Begin();
    if (align)
        align(value);
    // An alignment that changed nothing recorded nothing: there is nothing
    // of ours to take back before the next one.
    step.End();
    current = value;
}

void AlignToolsHelper::doAlignTop() { Apply(3); }
void AlignToolsHelper::doAlignBottom() { Apply(4); }
void AlignToolsHelper::doAlignLeft() { Apply(1); }
void AlignToolsHelper::doAlignRight() { Apply(2); }
void AlignToolsHelper::doAlignCenter() { Apply(5); }
void AlignToolsHelper::doAlignHCenter() { Apply(7); }
void AlignToolsHelper::doAlignVCenter() { Apply(6); }

void AlignToolsHelper::on_AlignToolsHelper_rejected()
{
    step.TakeBack();
    // Zero is none of the seven codes, so any button works again afterwards.
    current = 0;
}
