/*
 * Tries boolean operations on the first two selected shapes and shows one result at a time.
 * Clicks, and hovers where these are enabled, end in Apply, which takes the previous try back
 * through step, sets the selection, runs the host's operation and notes in current which result is
 * showing. Reset and rejection take the try back, and rejection also restores the selection given
 * at construction. Either host callback may be empty, so both are tested before use.
 */
#include "editing/booleanhelper.h"

#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "platform/desktopservices.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "undo/undolist.h"
#include "ui_booleanhelper.h"

namespace {
// From this many prims in the two shapes together, hovering no longer runs an operation and a
// click is needed: 1499 still previews, 1500 does not.
constexpr int kHoverPrimLimit = 1500;

// Prims of a shape's outline, a group's summed over its members.
int PrimCount(Shape* shape)
{
    if (shape->GetType() == ShapeType::Group) {
        int n = 0;
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            n += PrimCount(c);
        return n;
    }
    PathShape* outline = shape->GetPath();
    return outline ? outline->prims.Size() : 0;
}
} // namespace

BooleanHelper::BooleanHelper(const QVector<Shape*>& sel, Host h, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::BooleanHelper>()), host(std::move(h)),
      selection(sel)
{
    ui->setupUi(this);
    // The subtraction depends on the order of its operands, so the second difference runs the same
    // operation code on this reversed pair.
    if (selection.size() >= 2)
        swapped = QVector<Shape*>{selection[1], selection[0]};
    int prims = 0;
    for (int i = 0; i < std::min(2, int(selection.size())); ++i)
        prims += PrimCount(selection[i]);
    hoverPreview = prims < kHoverPrimLimit;

    connect(ui->pbUnion, &QPushButton::clicked, this, &BooleanHelper::doUnion);
    connect(ui->pbIntersection, &QPushButton::clicked, this, &BooleanHelper::doIntersection);
    connect(ui->pbDiff1, &QPushButton::clicked, this, &BooleanHelper::doDifference1);
    connect(ui->pbDiff2, &QPushButton::clicked, this, &BooleanHelper::doDifference2);
    connect(ui->pbReset, &QPushButton::clicked, this, &BooleanHelper::doReset);
    connect(ui->pbUnion, &HoverPushButton::HoverTrigger, this, &BooleanHelper::doUnion_hover);
    connect(ui->pbIntersection, &HoverPushButton::HoverTrigger, this, &BooleanHelper::doIntersection_hover);
    connect(ui->pbDiff1, &HoverPushButton::HoverTrigger, this, &BooleanHelper::doDifference1_hover);
    connect(ui->pbDiff2, &HoverPushButton::HoverTrigger, this, &BooleanHelper::doDifference2_hover);
    connect(ui->pbReset, &HoverPushButton::HoverTrigger, this, &BooleanHelper::doReset_hover);
}

BooleanHelper::~BooleanHelper() = default;

// Passing null matches none of the four buttons and so unchecks them all.
void BooleanHelper::CheckOnly(QAbstractButton* button)
{
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(ui->pbUnion), static_cast<QAbstractButton*>(ui->pbIntersection),
                               static_cast<QAbstractButton*>(ui->pbDiff1), static_cast<QAbstractButton*>(ui->pbDiff2)})
        b->setChecked(b == button);
}

// The value 1 to 4 identifies the button and is what current holds afterwards; 0 is kept for
// "nothing applied". The operation is the host's own code, which is numbered differently.
void BooleanHelper::Apply(int value, int operation, bool swap, QAbstractButton* button)
{
    // With hover preview on, the hover has usually applied this value before the click arrives, so
    // the click must not run the operation again.
    if (current == value) {
        // A click toggles a checkable button; the shown result stays.
        CheckOnly(button);
        return;
    }
    // The last try has to go before the selection is set and the operation runs, so that each
    // button starts from the original shapes and not from another button's result.
    step.TakeBack();
    if (host.setSelection)
        host.setSelection(swap ? swapped : selection);
    step.Begin();
    const bool ok = host.booleanOperation && host.booleanOperation(operation);
    // Only a step the operation pushed counts as applied.
    const bool pushed = step.End();
    // After a failure current is 0, so touching the same button again makes a new attempt instead
    // of returning early.
    current = ok && pushed ? value : 0;
    CheckOnly(current ? button : nullptr);
}

void BooleanHelper::doUnion() { Apply(1, 2, false, ui->pbUnion); }
void BooleanHelper::doIntersection() { Apply(2, 1, false, ui->pbIntersection); }
void BooleanHelper::doDifference1() { Apply(3, 0, false, ui->pbDiff1); }
void BooleanHelper::doDifference2() { Apply(4, 0, true, ui->pbDiff2); }

void BooleanHelper::doUnion_hover()
{
    if (hoverPreview)
        doUnion();
}
void BooleanHelper::doIntersection_hover()
{
    if (hoverPreview)
        doIntersection();
}
void BooleanHelper::doDifference1_hover()
{
    if (hoverPreview)
        doDifference1();
}
void BooleanHelper::doDifference2_hover()
{
    if (hoverPreview)
        doDifference2();
}

void BooleanHelper::doReset()
{
    step.TakeBack();
    current = 0;
    CheckOnly(nullptr);
}

void BooleanHelper::doReset_hover()
{
    if (hoverPreview)
        doReset();
}

void BooleanHelper::on_BooleanHelper_rejected()
{
    step.TakeBack();
    current = 0;
    // The second difference may have left the selection in swapped order.
    if (host.setSelection)
        host.setSelection(selection);
}

void BooleanHelper::on_BooleanHelper_finished(int)
{
    AppState* app = AppState::Current();
    if (app && app->preferences) {
        // QDialog emits finished for OK and for rejection alike, so the position is stored either
        // way.
        app->preferences->BoolHelpPosX = float(pos().x());
        app->preferences->BoolHelpPosY = float(pos().y());
    }
}

void BooleanHelper::showEvent(QShowEvent* e)
{
    if (firstShow) {
        firstShow = false;
        AppState* app = AppState::Current();
        const Preferences* prefs = app ? app->preferences.get() : nullptr;
        // A negative x counts as no stored position, and holding Shift while opening skips the
        // restore. The screen test below leaves the dialog where it is if the stored point lies on
        // no current screen.
        if (prefs && !(InputModifiers::Query() & Qt::ShiftModifier) && prefs->BoolHelpPosX >= 0) {
            qDebug("restoring preview window");
            const QPoint at(int(prefs->BoolHelpPosX), int(prefs->BoolHelpPosY));
            if (QGuiApplication::screenAt(at))
                move(at);
        }
    }
    QDialog::showEvent(e);
}

void BooleanHelper::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F1) {
        AppState* app = AppState::Current();
        // Without application preferences, the site comes from a default-constructed Preferences.
        const QString site = app && app->preferences ? app->preferences->DocumentationSite
                                                     : Preferences().DocumentationSite;
        QUrl page = DocumentationPage(site, QStringLiteral("ModifierTools.html"));
        page.setFragment(QStringLiteral("boolean-assistant.html"));
        OpenUrl(page);
        return;
    }
    // QDialog handles Escape and Enter itself, so the other keys have to reach it.
    QDialog::keyPressEvent(e);
}
