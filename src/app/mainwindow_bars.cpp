// The widgets the constructor adds to the tool bars and the status bar, and
// the window's extra shortcuts.
#include "app/mainwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>

#include "app/pendingslots.h"
#include "canvas/editwindow.h"
#include "foundation/appstate.h"
#include "foundation/widgets/originwidget.h"
#include "foundation/widgets/kxspinbox.h"
#include "foundation/widgets/qnumentry.h"
#include "services/preferences.h"
#include "editing/qtextoptions.h"
#include "ui_mainwindow.h"

// Fills the numeric edit bar, text bar, status bar and File menu with widgets made in code, and
// connects them to the window's slots. The builders reach into the generated form for the bars,
// actions and canvas they extend, so the form has to be set up before they run. Widgets that need
// a selection, a command or loaded preferences start disabled or hidden. Later, a click on a
// handle box writes its preference and asks the canvas to repaint.
void MainWindow::BuildNumericEditBar()
{
    const QString distanceUnit = QStringLiteral("mm");

    positionControl = new QXYControl(this, this);
    positionControl->setObjectName(QStringLiteral("positionControl"));
    // Each control gets one range per unit system, chosen by the last argument. Index 0 goes with
    // the mm label set below, and 9000 / 25.4 = 354.3 gives the limit of index 1, rounded down to
    // 354, with a finer step of 1/16.
    positionControl->SetRange(-9000.0f, 9000.0f, 1.0f, 3, 0);
    positionControl->SetRange(-354.0f, 354.0f, 0.0625f, 4, 1);
    positionControl->SetValues(0.0f, 0.0f, 0);
    positionControl->SetAxisLabels(tr("XPos"), tr("YPos"));
    positionControl->SetUnitLabels(distanceUnit);
    // Inserted before the lock action, while the controls that follow are appended at the end of
    // the bar. The position therefore stays to the left of that action and the size to the right
    // of it.
    ui->tbNumericEdits->insertWidget(ui->actionLock_Aspect, positionControl);

    sizeControl = new QXYControl(this, this);
    sizeControl->setObjectName(QStringLiteral("sizeControl"));
    sizeControl->SetRange(0.0f, 20000.0f, 1.0f, 3, 0);
    sizeControl->SetRange(0.0f, 780.0f, 0.0625f, 4, 1);
    sizeControl->SetValues(0.0f, 0.0f, 0);
    sizeControl->SetAxisLabels(tr("Width"), tr("Height"));
    sizeControl->SetUnitLabels(distanceUnit);
    // Shift+Tab from the width goes back to the Y position. The target must already exist, so the
    // controls are built in their tab order.
    sizeControl->XEntry()->SetBacktabTarget(positionControl->YEntry());
    ui->tbNumericEdits->addWidget(sizeControl);

    scaleControl = new QXYControl(this, this);
    scaleControl->setObjectName(QStringLiteral("scaleControl"));
    // The scale is a percentage and does not follow the distance unit. It has its own unit index
    // 2, and its range and values are given for that index only.
    scaleControl->SetUnits(2);
    scaleControl->SetRange(0.0f, 9000.0f, 1.0f, 3, 2);
    scaleControl->SetValues(100.0f, 100.0f, 2);
    scaleControl->SetAxisLabels(QStringLiteral(" "), QStringLiteral(" "));
    scaleControl->SetUnitLabels(QStringLiteral("%"));
    scaleControl->XEntry()->SetBacktabTarget(sizeControl->YEntry());
    ui->tbNumericEdits->addWidget(scaleControl);

    editOriginWidget = new OriginWidget(this);
    editOriginWidget->setObjectName(QStringLiteral("editOriginWidget"));
    editOriginWidget->SetCompact();
    editOriginWidget->SetOrigin(ALIGN_CENTER, ALIGN_MIDDLE);
    ui->tbNumericEdits->addWidget(editOriginWidget);
    // Connected after the starting origin is set, so that setting it cannot run the slot while the
    // bar is still being built.
    connect(editOriginWidget, &OriginWidget::originChanged, this, &MainWindow::on_EditOriginChanged);

    rotateBox = new QNumEdit(this, this);
    rotateBox->setObjectName(QStringLiteral("rotateBox"));
    rotateBox->SpinBox()->setDecimals(2);
    rotateBox->SpinBox()->setRange(-360.0, 360.0);
    rotateBox->Label()->setText(tr("Rotate"));
    ui->tbNumericEdits->addWidget(rotateBox);
    ui->tbNumericEdits->addSeparator();

    unitsButton = new QPushButton(distanceUnit, this);
    unitsButton->setObjectName(QStringLiteral("unitsButton"));
    ui->tbNumericEdits->addWidget(unitsButton);
    connect(unitsButton, &QPushButton::clicked, this, &MainWindow::pbUnits_clicked);

    // Nothing is selected yet.
    for (QWidget* w : {static_cast<QWidget*>(positionControl), static_cast<QWidget*>(sizeControl),
                       static_cast<QWidget*>(scaleControl), static_cast<QWidget*>(rotateBox)})
        w->setEnabled(false);

    textOptionsBar = new QTextOptions(this);
    textOptionsBar->setEnabled(false);
    ui->tbText->addWidget(textOptionsBar);
}

// Widgets appear from left to right in the order they are added: four handle boxes, cursor text,
// messages, modes. The number given with each is its stretch factor, its share of the spare width,
// not its position.
void MainWindow::BuildStatusBar()
{
    struct HandleBox {
        // Address of the window's member pointer, so that the loop can store the new check box in
        // it. It also identifies the row, as the test for the shear box does.
        QCheckBox** box;
        const char* text;
        const char* tip;
        void (MainWindow::*slot)(bool);
        int stretch;
    };
    const HandleBox boxes[] = {
        {&moveHandlesBox, QT_TRANSLATE_NOOP("Status Bar", "Move"),
         QT_TR_NOOP("Allow drag-movement of selected objects"), &MainWindow::ShowMove_Clicked, 1},
        {&sizeHandlesBox, QT_TRANSLATE_NOOP("Status Bar", "Size"), QT_TR_NOOP("Allow drag-scaling of selected objects"),
         &MainWindow::ShowScale_Clicked, 2},
        {&rotateHandlesBox, QT_TRANSLATE_NOOP("Status Bar", "Rotate"),
         QT_TR_NOOP("Allow drag-rotation of selected objects"), &MainWindow::ShowRotate_Clicked, 3},
        {&shearHandlesBox, QT_TRANSLATE_NOOP("Status Bar", "Shear"),
         QT_TR_NOOP("Allow drag-shearing of selected objects"), &MainWindow::ShowShear_Clicked, 4},
    };
    for (const HandleBox& b : boxes) {
        // Shear keeps five blanks after its name, the others two.
        const QString pad = (b.box == &shearHandlesBox) ? QStringLiteral("     ") : QStringLiteral("  ");
        // The label is looked up in the "Status Bar" context and the tip in the window's own,
        // matching the macros that mark them in the table. The blanks are added after the lookup,
        // since they are not part of the text to translate.
        auto* box = new QCheckBox(QCoreApplication::translate("Status Bar", b.text) + pad, this);
        box->setToolTip(tr(b.tip));
        box->setChecked(true);
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
        // The clicked signal is not emitted by setChecked, so ticking a box from code, as just
        // above, leaves the preference alone. A connection to toggled would write it back each
        // time.
        connect(box, &QCheckBox::clicked, this, b.slot);
        statusBar()->addWidget(box, b.stretch);
        *b.box = box;
    }
    moveHandlesBox->setObjectName(QStringLiteral("moveHandlesBox"));
    sizeHandlesBox->setObjectName(QStringLiteral("sizeHandlesBox"));
    rotateHandlesBox->setObjectName(QStringLiteral("rotateHandlesBox"));
    shearHandlesBox->setObjectName(QStringLiteral("shearHandlesBox"));

    cursorLabel = new QLabel(this);
    cursorLabel->setObjectName(QStringLiteral("cursorLabel"));
    cursorLabel->setMinimumWidth(300);
    statusBar()->addWidget(cursorLabel, 5);
    // The canvas writes straight into the label, without a slot of the window in between.
    connect(ui->ewEdit, &EditWindow::CursorTextChanged, cursorLabel, &QLabel::setText);
    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    // Controller text lands here: shown as sent, never read as markup.
    messageLabel->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(messageLabel, 6);
    modesLabel = new QLabel(this);
    modesLabel->setObjectName(QStringLiteral("modesLabel"));
    statusBar()->addWidget(modesLabel, 2);
}

// The index i ties four things together: the key, the member that keeps the shortcut, the slot,
// and the slot name looked up among the pending ones. For i = 1 these are F2, f2Shortcut,
// f2_action_triggered and the text "f2_action_triggered".
void MainWindow::BuildFunctionKeyShortcuts()
{
    // F1 to F4: quick help or framing, start, device settings, help; what
    // they do depends on the device.
    QShortcut** shortcuts[] = {&f1Shortcut, &f2Shortcut, &f3Shortcut, &f4Shortcut};
    void (MainWindow::*const targets[])() = {&MainWindow::f1_action_triggered, &MainWindow::f2_action_triggered,
                                             &MainWindow::f3_action_triggered, &MainWindow::f4_action_triggered};
    for (int i = 0; i < 4; ++i) {
        // Qt numbers the function keys consecutively, so adding i to Key_F1 gives F1 to F4.
        auto* s = new QShortcut(QKeySequence(Qt::Key_F1 + i), this);
        // The key works wherever the focus is within the active window, including its number
        // fields.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, targets[i]);
        // A key whose command is not built yet stays off.
        s->setEnabled(!PendingSlots::Contains(QByteArray("f") + QByteArray::number(i + 1) + "_action_triggered"));
        *shortcuts[i] = s;
    }
}

// Keys that would disturb typing or focus changes elsewhere are bound to the canvas. With
// WidgetShortcut a key acts only while the widget it belongs to has the focus.
void MainWindow::BuildCanvasShortcuts()
{
    ui->actionInvert_Selection->setShortcutContext(Qt::WidgetShortcut);
    struct Key {
        const char* key;
        bool onCanvas;
        Qt::ShortcutContext context;
    };
    const Key keys[] = {
        {"Tab", true, Qt::WidgetShortcut},         {"Shift+Tab", true, Qt::WidgetShortcut},
        {"Ctrl+Shift+I", true, Qt::WidgetShortcut}, {"Alt+Shift+Z", false, Qt::WindowShortcut},
    };
    for (const Key& k : keys) {
        // The parent is the widget whose focus counts for a WidgetShortcut. With the canvas as
        // parent, Tab still moves between fields everywhere else.
        QWidget* parent = k.onCanvas ? static_cast<QWidget*>(ui->ewEdit) : static_cast<QWidget*>(this);
        auto* s = new QShortcut(QKeySequence(QString::fromLatin1(k.key)), parent);
        s->setContext(k.context);
        // Their selection and draw-order commands come with the canvas; the
        // focus command needs a machine.
        s->setEnabled(false);
    }
    for (QAction* a : {ui->actionRotate_90_Counter_Clockwise, ui->actionRotate_90_Clockwise}) {
        a->setParent(ui->ewEdit);
        a->setShortcutContext(Qt::WidgetShortcut);
        // Adding the action is what gives the canvas its key: Qt checks the widgets an action was
        // added to, and being its parent is not enough.
        ui->ewEdit->addAction(a);
    }
    // Plain comma and period are characters people type in number and text fields. They can serve
    // as shortcuts only because the context was narrowed to the canvas above.
    ui->actionRotate_90_Counter_Clockwise->setShortcut(QKeySequence(QStringLiteral(",")));
    ui->actionRotate_90_Clockwise->setShortcut(QKeySequence(QStringLiteral(".")));
    // PgUp and PgDown move the selection in the drawing order where the
    // canvas has the focus; elsewhere (a list, a number) they keep their own
    // meaning.
    for (QAction* a : {ui->actionPush_forward_in_draw_order, ui->actionPush_backward_in_draw_order}) {
        a->setShortcutContext(Qt::WidgetShortcut);
        ui->ewEdit->addAction(a);
    }
    // Redo answers Ctrl+Y as well, the key most desktops use for it; the
    // menu keeps showing Ctrl+Shift+Z, and a hotkey given to Redo replaces
    // both.
    ui->actionRedo->setShortcuts({ui->actionRedo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y"))});
}

// Makes a fixed pool of entries once, all connected to the same slot. The connection passes no
// index, so the slot has to find out for itself which entry was chosen.
void MainWindow::BuildRecentMenu()
{
    recentMenu = new QMenu(tr("&Recent Projects", "recent project files menu item name"), ui->menu_File);
    recentMenu->setObjectName(QStringLiteral("recentMenu"));
    recentMenu->setIcon(QIcon(QStringLiteral(":/res/icons/blank.png")));
    ui->menu_File->insertMenu(ui->action_Open, recentMenu);
    for (int i = 0; i < Preferences::MaxRecentFiles; ++i) {
        auto* a = new QAction(recentMenu);
        // Hidden until it has a project to show, so unused entries leave no blank rows in the
        // menu.
        a->setVisible(false);
        recentMenu->addAction(a);
        connect(a, &QAction::triggered, this, &MainWindow::OpenRecentProject);
        recentActions << a;
    }
    // Filled once the preferences are read.
    recentMenu->setEnabled(false);
}

// The preference changes in memory only; nothing is written to disk here. The preferences must
// exist by the time a box can be clicked, since the pointer is used without a test.
void MainWindow::ShowMove_Clicked(bool checked)
{
    AppState::Current()->preferences->ShowMoveHandles = checked;
    ui->ewEdit->update();
}

// The box is labelled Size, while the preference behind it speaks of scale.
void MainWindow::ShowScale_Clicked(bool checked)
{
    AppState::Current()->preferences->ShowScaleHandles = checked;
    ui->ewEdit->update();
}

void MainWindow::ShowRotate_Clicked(bool checked)
{
    AppState::Current()->preferences->ShowRotateHandles = checked;
    ui->ewEdit->update();
}

void MainWindow::ShowShear_Clicked(bool checked)
{
    AppState::Current()->preferences->ShowShearHandles = checked;
    ui->ewEdit->update();
}
