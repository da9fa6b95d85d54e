/*
 * Builds the widgets of the galvo settings dialog in code: three tabs of captions, boxes and
 * buttons, plus OK and Cancel. Small helpers create a widget and set its object name, tip and
 * limits, and setupUi places the results in grids, often from local tables of rows. The layouts
 * and the tab widget give the widgets their parents, so they are deleted with the dialog and the
 * form's pointers do not own them. Object names are the contract with the dialog, because setupUi
 * ends by connecting slots by name. No profile value is read or written here. The form's pointers
 * are null until setupUi has run, so it comes before any other use.
 */
#include "devices/devicesettingsdialog_galvo_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

// The order is shared with portTexts in setupUi: both are read with the same index, so a row moved
// here must be moved there too. Entry 8 is also picked out by its number there, to keep its
// widgets in members. The stem is not used while the form is built.
const Ui_DeviceSettingsDialog_Galvo::PortRow Ui_DeviceSettingsDialog_Galvo::kPortRows[9] = {
    {"Ready", "cbReadyPort", "pbReadyHiLo"},
    {"Busy", "cbBusyPort", "pbBusyHiLo"},
    {"RedLight", "cbRedLightPort", "pbRedLightHiLo"},
    {"StartFrame", "cbStartFramePort", "pbStartFrameHiLo"},
    {"StartMark", "cbStartMarkPort", "pbStartMarkHiLo"},
    {"StopMark", "cbStopMarkPort", "pbStopMarkHiLo"},
    {"DoneMark", "cbDoneMarkPort", "pbDoneMarkHiLo"},
    {"DoorProtect", "cbDoorProtectPort", "pbDoorProtectHiLo"},
    {"ChooseLaser2", "cbChooseLaser2Port", "pbChooseLaser2HiLo"},
};

namespace {

// Returns the pointer it was given with its own type, so a widget can be created, named and passed
// to a layout in one expression. The name is copied into a QString, so a pointer into a temporary
// QByteArray is good enough as long as it lives through the call.
template <typename W>
W* Named(W* w, const char* name, const QString& tip = QString())
{
    w->setObjectName(QLatin1String(name));
    // An empty tip is skipped, which lets rows without help text go through the same helpers.
    if (!tip.isEmpty())
        w->setToolTip(tip);
    return w;
}

// The box is left at the value in its range nearest to 0, since no value is set here: a range of
// 10 to 15000 starts at 10, and one of -40 to 40 starts at 0. The real value has to come from the
// dialog.
QDoubleSpinBox* Double(const char* name, double min, double max, int decimals, double step,
                       const QString& suffix = QString(), const QString& tip = QString())
{
    auto* box = Named(new QDoubleSpinBox, name, tip);
    // Decimals come before the range because the box rounds its limits to them. At the default of
    // two places, a limit of 0.875 could not be held exactly.
    box->setDecimals(decimals);
    box->setRange(min, max);
    box->setSingleStep(step);
    if (!suffix.isEmpty())
        box->setSuffix(suffix);
    return box;
}

// Like Double, this leaves the box at the allowed value nearest to 0, so a box from 100 to 20000
// shows 100 until the dialog fills it. There is no suffix; units are part of the label text
// instead.
QSpinBox* Integer(const char* name, int min, int max, int step = 1, const QString& tip = QString())
{
    auto* box = Named(new QSpinBox, name, tip);
    box->setRange(min, max);
    box->setSingleStep(step);
    return box;
}

// The text arrives already translated, because these free functions stand outside the class that
// supplies tr().
QLabel* Label(const char* name, const QString& text, const QString& tip = QString())
{
    auto* label = Named(new QLabel(text), name, tip);
    return label;
}

QCheckBox* Check(const char* name, const QString& text, const QString& tip = QString())
{
    return Named(new QCheckBox(text), name, tip);
}

// The separators carry names as well, so code that looks widgets up by name can reach them
// together with the rows they divide.
QFrame* Line(const char* name)
{
    auto* line = Named(new QFrame, name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// Meant to run once on a fresh dialog, since it installs the dialog's layout and creates a new set
// of widgets. The steps depend on their order: tabs are added first, then titled by index, and the
// slots are connected when the whole tree hangs below the dialog.
void Ui_DeviceSettingsDialog_Galvo::setupUi(QDialog* dialog)
{
    // connectSlotsByName looks at the dialog itself as well as its children. This name is what
    // ties the dialog's accepted signal to on_DeviceSettingsDialog_Galvo_accepted, so with another
    // name OK would no longer reach that slot.
    dialog->setObjectName(QStringLiteral("DeviceSettingsDialog_Galvo"));
    dialog->resize(751, 712);
    auto* outer = new QVBoxLayout(dialog);
    twTabs = Named(new QTabWidget(dialog), "twTabs");
    twTabs->setDocumentMode(true);
    outer->addWidget(twTabs);
    buttonBox = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel), "buttonBox");
    outer->addWidget(buttonBox);

    // ---- Galvo and Basic Settings ------------------------------------------------
    auto* basic = Named(new QWidget, "tpBasicSettings");
    auto* basicLayout = new QVBoxLayout(basic);
    auto* top = new QHBoxLayout;
    basicLayout->addLayout(top);

    auto* field = Named(new QGroupBox(tr("Field")), "grpLayout");
    auto* fieldGrid = new QGridLayout(field);
    sbPageWidth = Double("sbPageWidth", 10, 15000, 2, 10);
    sbPageHeight = Double("sbPageHeight", 10, 15000, 2, 10);
    // The height cannot be typed or stepped by the user; its value changes only through code.
    sbPageHeight->setEnabled(false);
    sbPageHeight->setReadOnly(true);
    pbCalibrateField = Named(new QPushButton(QStringLiteral("...")), "pbCalibrateField", tr("Calibrate Galvo Scale"));
    fieldGrid->addWidget(Label("lblPageWidth", tr("Width")), 0, 0);
    fieldGrid->addWidget(sbPageWidth, 0, 1);
    fieldGrid->addWidget(pbCalibrateField, 0, 2);
    fieldGrid->addWidget(Label("lblPageHeight", tr("Height")), 1, 0);
    fieldGrid->addWidget(sbPageHeight, 1, 1);
    const QString mm = QStringLiteral(" mm");
    fieldGrid->addWidget(Label("lblOffsetX", tr("Offset X:")), 2, 0);
    // Boxes made inside the addWidget call, like this one, have no member in the form. Their
    // object name is the only handle on them, so renaming one breaks lookups without a compile
    // error.
    fieldGrid->addWidget(Double("sbOffsetX", -40, 40, 2, 0.5, mm, tr("Fine adjustment for field X home position")), 2, 1);
    fieldGrid->addWidget(Label("lblOffsetY", tr("Offset Y:")), 3, 0);
    fieldGrid->addWidget(Double("sbOffsetY", -40, 40, 2, 0.5, mm, tr("Fine adjustment for field Y home position")), 3, 1);
    fieldGrid->addWidget(Label("lblRotAngle", tr("Angle")), 4, 0);
    fieldGrid->addWidget(Double("sbRotAngle", -360, 360, 3, 0.25, QStringLiteral("°"),
                                tr("Rotate entire field by this angle to correct angular offset from work area")), 4, 1);
    top->addWidget(field, 1);

    auto* redDot = Named(new QGroupBox(tr("Red Dot")), "groupBox");
    auto* redGrid = new QGridLayout(redDot);
    const QString offsetTip = tr("Offset amount from your laser to your red dot pointer");
    struct RedRow {
        QString title;
        const char* x;
        const char* y;
        QString tipX, tipY;
        double min, max;
        int decimals;
        double step;
        QString suffix;
    };
    // Each entry becomes one line of the red dot grid: the title, then X and its box, then Y and
    // its box. Both boxes of a line share limits, decimals, step and suffix. The scale has no
    // suffix because it is a plain factor from 0.5 to 1.5.
    const RedRow redRows[] = {
        {tr("Offset:"), "sbPointerOffsetX", "sbPointerOffsetY", tr("X offset amount from your laser to your red dot pointer"),
         tr("Y offset amount from your laser to your red dot pointer"), -40, 40, 2, 0.5, mm},
        {tr("Scale:"), "sbPointerScaleX", "sbPointerScaleY", tr("X scale amount from laser output size to red do frame size"),
         tr("Y scale amount from laser output size to red do frame size"), 0.5, 1.5, 3, 0.01, QString()},
        {tr("Rest Pos:"), "sbPointerRestX", "sbPointerRestY",
         tr("X position to move red do to when not framing (0 is center of field)"),
         tr("Y position to move red do to when not framing (0 is center of field)"), -500, 500, 2, 1, mm},
    };
    // The count is written out, so a new entry in redRows is shown only if this limit grows with
    // it.
    for (int r = 0; r < 3; ++r) {
        const RedRow& row = redRows[r];
        redGrid->addWidget(new QLabel(row.title), r, 0);
        auto* lx = new QLabel(QStringLiteral("X"));
        auto* ly = new QLabel(QStringLiteral("Y"));
        // The general offset tip belongs to the first line alone; in the other two lines just the
        // boxes carry a tip.
        if (r == 0) {
            lx->setToolTip(offsetTip);
            ly->setToolTip(offsetTip);
        }
        redGrid->addWidget(lx, r, 1);
        redGrid->addWidget(Double(row.x, row.min, row.max, row.decimals, row.step, row.suffix, row.tipX), r, 2);
        redGrid->addWidget(ly, r, 3);
        redGrid->addWidget(Double(row.y, row.min, row.max, row.decimals, row.step, row.suffix, row.tipY), r, 4);
    }
    top->addWidget(redDot, 1);

    auto* columns = new QHBoxLayout;
    basicLayout->addLayout(columns);
    auto* stacks = Named(new QGroupBox(tr("Galvo Configuration")), "grpControllerStacks");
    auto* stackGrid = new QGridLayout(stacks);
    pbLoadCorFile = Named(new QPushButton(tr("Load COR file")), "pbLoadCorFile", tr("Load EZCAD generated COR lens correction file"));
    pbClearCorFile = Named(new QPushButton(tr("Clear")), "pbClearCorFile", tr("Clear the currently selected COR file"));
    leCorFilePath = Named(new QLineEdit, "leCorFilePath", tr("COR file path"));
    // The path can still be selected and copied, but it changes only through code, which keeps
    // typed text out of it.
    leCorFilePath->setReadOnly(true);
    stackGrid->addWidget(pbLoadCorFile, 0, 0);
    stackGrid->addWidget(pbClearCorFile, 0, 1);
    stackGrid->addWidget(leCorFilePath, 1, 0, 1, 2);
    // Both galvos get the same group of widgets, with the number worked into each object name: for
    // 1 this gives cbGalvo1IsX, cbG1_Reverse, sbG1_Scale and pbCalibrateG1. The dialog's slot
    // names rely on this pattern.
    for (int g = 1; g <= 2; ++g) {
        const QByteArray n = QByteArray::number(g);
        // The joined name is a temporary that dies at the end of the statement. Do not store its
        // constData() pointer in a variable for later use.
        auto* group = Named(new QGroupBox(tr("Galvo %1").arg(g)), ("gbGalvo" + n).constData());
        auto* grid = new QGridLayout(group);
        auto* isX = Check(("cbGalvo" + n + "IsX").constData(), tr("Galvo %1 is X axis").arg(g),
                          tr("Check if this galvo represents the X axis"));
        auto* reverse = Check(("cbG" + n + "_Reverse").constData(), tr("Reverse Direction (Negate)"),
                              tr("Flip output along this axis"));
        // The scale is a percentage and not a factor: 100 means unchanged, and the limits of 1 and
        // 199 lie equally far from it.
        auto* scale = Double(("sbG" + n + "_Scale").constData(), 1, 199, 4, 1, QStringLiteral("%"),
                             tr("Scale output by this amount"));
        auto* calibrate = Named(new QPushButton(QStringLiteral("...")), ("pbCalibrateG" + n).constData(),
                                tr("Calibrate Galvo Scale"));
        grid->addWidget(isX, 0, 0, 1, 3);
        grid->addWidget(reverse, 1, 0, 1, 3);
        grid->addWidget(Label(("lblG" + n + "_Scale").constData(), tr("Scale"), tr("Scale output by this amount")), 2, 0);
        grid->addWidget(scale, 2, 1);
        grid->addWidget(calibrate, 2, 2);
        // The first string of each pair goes into the object names, as in sbG1_Bulge and
        // lblG1_Bulge, and the second is the caption. Changing a caption is harmless to lookups,
        // while changing the first string is not.
        const char* shapes[3][2] = {{"Bulge", "Bulge (  )"}, {"Skew", "Skew  / /"}, {"Trapezoid", "Trapezoid  / \\"}};
        for (int s = 0; s < 3; ++s) {
            grid->addWidget(Label(("lblG" + n + "_" + shapes[s][0]).constData(), tr(shapes[s][1])), 3 + s, 0);
            // The shape factors lie within 0.125 of 1. A step is 0.1, so stepping up from 1 gives
            // 1.1 and then stops at the limit of 1.125; finer values have to be typed. An unfilled
            // box shows 0.875 and not the neutral 1.
            grid->addWidget(Double(("sbG" + n + "_" + shapes[s][0]).constData(), 0.875, 1.125, 4, 0.1), 3 + s, 1);
        }
        // Galvo 1 lands in row 3 and galvo 2 in row 4, below the correction file rows 0 and 1 and
        // above the speeds in rows 5 and 6.
        stackGrid->addWidget(group, 2 + g, 0, 1, 2);
        // The members are set from the loop's locals so that the dialog can use these widgets
        // directly. The shape boxes get no member and are found by name.
        if (g == 1) {
            cbGalvo1IsX = isX;
            cbG1_Reverse = reverse;
            sbG1_Scale = scale;
            pbCalibrateG1 = calibrate;
        } else {
            cbGalvo2IsX = isX;
            cbG2_Reverse = reverse;
            sbG2_Scale = scale;
            pbCalibrateG2 = calibrate;
        }
    }
    stackGrid->addWidget(Label("lblFrameSpeed", tr("Frame Speed (mm/sec)"), tr("Movement speed while framing")), 5, 0);
    stackGrid->addWidget(Integer("sbFrameSpeed", 100, 20000, 100, tr("Movement speed while framing")), 5, 1);
    stackGrid->addWidget(Label("lblMaxSpeed", tr("Max Speed (mm/sec)")), 6, 0);
    stackGrid->addWidget(Integer("sbMaxSpeed", 100, 20000, 100), 6, 1);
    stackGrid->setRowStretch(7, 1);
    columns->addWidget(stacks, 1);

    auto* right = new QVBoxLayout;
    columns->addLayout(right, 1);
    auto* jump = Named(new QGroupBox(tr("Jump Setting Defaults")), "groupBox_5");
    auto* jumpGrid = new QGridLayout(jump);
    // These two boxes are created before their labels because the labels copy the tips from them.
    sbMinJumpDelay = Integer("sbMinJumpDelay", 0, 10000, 1, tr("Minimum time to let the mirror settle before marking"));
    sbMaxJumpDelay = Integer("sbMaxJumpDelay", 0, 200000, 1, tr("Maximum time to let the mirror settle before marking"));
    jumpGrid->addWidget(Label("lblJumpSpeed", tr("Jump Speed (mm/sec)"), tr("Travel speed when jumping between marking points")), 0, 0);
    jumpGrid->addWidget(Integer("sbJumpSpeed", 10, 20000, 100, tr("Travel speed when jumping between marking points")), 0, 1);
    jumpGrid->addWidget(Label("lblMinJumpDelay", tr("Min Jump Delay (μs)"), sbMinJumpDelay->toolTip()), 1, 0);
    jumpGrid->addWidget(sbMinJumpDelay, 1, 1);
    jumpGrid->addWidget(Label("lblMaxJumpDelay", tr("Max Jump Delay (μs)"), sbMaxJumpDelay->toolTip()), 2, 0);
    jumpGrid->addWidget(sbMaxJumpDelay, 2, 1);
    const QString distTip = tr("For jumps longer than this limit, always use the max jump delay");
    jumpGrid->addWidget(Label("lblJumpDistLimit", tr("Jump Distance Limit (mm)"), distTip), 3, 0);
    jumpGrid->addWidget(Double("sbJumpDistLimit", 0, 1000, 2, 5, QString(), distTip), 3, 1);
    right->addWidget(jump);

    auto* delays = Named(new QGroupBox(tr("Delay Defaults")), "groupBox2");
    auto* delayGrid = new QGridLayout(delays);
    struct DelayRow {
        const char* label;
        const char* box;
        QString text, tip;
        int min;
    };
    // The minimum also decides the maximum when the boxes are made: a negative one gives a range
    // symmetric about zero, here -20000 to 20000, and 0 gives 0 to 30000. Laser On TC is the one
    // row that may go below zero.
    const DelayRow delayRows[] = {
        {"lblLaserOnTC", "sbLaserOnTC", tr("Laser On TC (μs)"),
         tr("Delay before turing on the laser once a mark move has started. Value can also be negative."), -20000},
        {"lblLaserOffTC", "sbLaserOffTC", tr("Laser Off TC (μs)"),
         tr("Delay before turning off the laser after a mark move. Cannot be negative."), 0},
        {"lblEndTC", "sbEndTC", tr("End TC (μs)"), tr("Delay at the end of a series of marking moves"), 0},
        {"lblPolygonTC", "sbPolygonTC", tr("Polygon TC (μs)"), tr("Delay between each line marking move"), 0},
    };
    for (int r = 0; r < 4; ++r) {
        const DelayRow& d = delayRows[r];
        delayGrid->addWidget(Label(d.label, d.text, d.tip), r, 0);
        delayGrid->addWidget(Integer(d.box, d.min, d.min < 0 ? 20000 : 30000, 1, d.tip), r, 1);
    }
    right->addWidget(delays);

    auto* other = Named(new QGroupBox(tr("Other Options")), "groupBox_7");
    auto* otherGrid = new QGridLayout(other);
    otherGrid->addWidget(Check("cbJobFinishedSound", tr("Play sound on job finished")), 0, 0, 1, 2);
    otherGrid->addWidget(Check("cbRequireFraming", tr("Require framing before start"),
                               tr("Start button will be removed from laser panel and you will be required to frame "
                                  "before starting a job.")), 1, 0, 1, 2);
    otherGrid->addWidget(Check("cbChecklist", tr("Enable Job Checklist")), 2, 0);
    pbEditChecklist = Named(new QPushButton(tr("Edit")), "pbEditChecklist");
    otherGrid->addWidget(pbEditChecklist, 2, 1);
    // The board vendor's program that a marking board without its own must
    // be given at every connection.
    const QString driverTip = tr("The card driver (an Intel HEX file from the board's vendor) that a board "
                                 "without its controller program is given when it connects");
    lblCardDriverFile = Label("lblCardDriverFile", tr("Card driver file"), driverTip);
    pbCardDriverFile = Named(new QPushButton(tr("Choose...")), "pbCardDriverFile", driverTip);
    pbClearCardDriverFile =
        Named(new QPushButton(tr("Clear")), "pbClearCardDriverFile", tr("Use no card driver file"));
    leCardDriverFile = Named(new QLineEdit, "leCardDriverFile", tr("Card driver file path"));
    leCardDriverFile->setReadOnly(true);
    // The two buttons share one cell through their own layout, so the grid keeps two columns. They
    // have no parent yet at this point and get one when the grid takes the layout in.
    auto* driverButtons = new QHBoxLayout;
    driverButtons->addWidget(pbCardDriverFile);
    driverButtons->addWidget(pbClearCardDriverFile);
    otherGrid->addWidget(lblCardDriverFile, 3, 0);
    otherGrid->addLayout(driverButtons, 3, 1);
    otherGrid->addWidget(leCardDriverFile, 4, 0, 1, 2);
    right->addWidget(other);
    right->addStretch(1);
    // The title is left empty because retranslateUi sets it by index. The order of the three
    // addTab calls therefore decides which title each page gets.
    twTabs->addTab(basic, QString());

    // ---- Ports and Laser Settings ------------------------------------------------
    auto* ports = Named(new QWidget, "tbPortAndLaserSettings");
    auto* portsLayout = new QHBoxLayout(ports);
    auto* io = Named(new QGroupBox(tr("IO Ports")), "groupBox_6");
    auto* ioGrid = new QGridLayout(io);
    lblPortsDebug = Named(new QLabel, "lblPortsDebug");
    // The label has no text, so this minimum size is what reserves its space above the port rows.
    lblPortsDebug->setMinimumSize(224, 12);
    ioGrid->addWidget(lblPortsDebug, 0, 0, 1, 3);
    struct PortText {
        int row;
        const char* label;
        QString text, tip;
    };
    // Entries follow the order of kPortRows, while the row number places them in the grid. The
    // rows skipped after 3, 8 and 12 leave room for the options of the red dot, start and done
    // signals, which are added after the loop.
    const PortText portTexts[9] = {
        {1, "label_29", tr("Ready Light"), tr("Control the ready light with this IO output (if supported by the machine)")},
        {2, "label_37", tr("Busy Light"), tr("Set this pin when the machine is actively marking (useful for stack lights)")},
        {3, "label_36", tr("Red Dot"), tr("Control the red dot with this IO output (if supported by the machine)")},
        {7, "label_65", tr("Start Framing"), tr("Trigger red-light framing with this input pin")},
        {8, "label_62", tr("Start Marking"), tr("Watch this IO port for the start marking signal (typically a foot switch)")},
        {11, "label_64", tr("Stop Marking"), tr("Stop a job if this input pin is triggered")},
        {12, "label_61", tr("Done Marking "), QString()},
        {14, "label_63", tr("Door Protect"), tr("Monitor this input pin to ensure the door is closed while marking.")},
        {15, "lblChooseLaser2", tr("Select 2nd Laser Source"),
         tr("When set to a valid port, enables the selection of a second laser source (blue laser vs infrared)")},
    };
    for (int i = 0; i < 9; ++i) {
        const PortText& t = portTexts[i];
        auto* label = Label(t.label, t.text, t.tip);
        auto* combo = Named(new QComboBox, kPortRows[i].combo, t.tip);
        // "None" takes index 0, so every pin sits one place further on: pin 0 is index 1 and pin
        // 15 is index 16. Code that turns an index into a pin has to subtract 1, which makes
        // "None" come out as -1.
        combo->addItem(tr("None"));
        for (int pin = 0; pin < 16; ++pin)
            combo->addItem(QString::number(pin));
        auto* button = Named(new QPushButton(tr("High")), kPortRows[i].button);
        // Being checkable lets the clicked signal pass the new state to the polarity slots. Qt
        // does not change the caption with the state, so code that sets one must set the other.
        // The button starts unchecked with the caption "High".
        button->setCheckable(true);
        if (i == 8)
            button->setToolTip(t.tip);
        ioGrid->addWidget(label, t.row, 0);
        ioGrid->addWidget(combo, t.row, 1);
        ioGrid->addWidget(button, t.row, 2);
        // The second laser row is the only port row kept in members, label included. The other
        // rows are reached through the names in kPortRows, so index 8 must remain the ChooseLaser2
        // entry in both tables.
        if (i == 8) {
            lblChooseLaser2 = label;
            cbChooseLaser2Port = combo;
            pbChooseLaser2HiLo = button;
        }
    }
    ioGrid->addWidget(Check("cbRedLightAlways", tr("Red Dot always on"),
                            tr("Keep the red dot always on (if supported by the machine)")), 4, 1);
    ioGrid->addWidget(Check("cbRedLightBlanking", tr("Enable Blanking"),
                            tr("When supported, turn the red light off between shapes")), 5, 1);
    const QString blankTip = tr("Delay time to use when turning off the red-light between shapes");
    ioGrid->addWidget(Label("lblRedLightBlanking", tr("Blanking Delay (μs)"), blankTip), 6, 1);
    ioGrid->addWidget(Integer("sbRedLightDelay", 0, 10000, 1, blankTip), 6, 2);
    ioGrid->addWidget(Check("cbStartMarkPulseMode", tr("Require 'full pulse' to start"),
                            tr("Requires both a press and release to trigger marking")), 10, 1);
    const QString doneTip = tr("How long to hold the 'Done Marking' output signal.");
    ioGrid->addWidget(Label("lblDoneMarkDuration", tr("Duration (ms)"), doneTip), 13, 1);
    ioGrid->addWidget(Integer("sbDoneMarkDuration", 0, 10000, 10, doneTip), 13, 2);
    ioGrid->setRowStretch(16, 1);
    portsLayout->addWidget(io, 1);

    auto* laser = Named(new QGroupBox(tr("Laser Source Configuration")), "groupBox_4");
    auto* laserGrid = new QGridLayout(laser);
    cbLaserType = Named(new QComboBox, "cbLaserType", tr("Laser source type"));
    // The slot for this combo receives an index and no text, so the order carries meaning: CO2 is
    // 0, Fiber 1, UV 2 and SPI 3. Adding the first item already changes the current index, but no
    // slot hears it because the slots are connected at the end.
    cbLaserType->addItems({tr("CO2"), tr("Fiber"), tr("UV"), tr("SPI")});
    // This combo is created without items; its list has to be filled before an index can be
    // selected.
    cbFiberType = Named(new QComboBox, "cbFiberType", tr("Fiber laser type"));
    laserGrid->addWidget(Label("lblLaserType", tr("Laser Type"), tr("Laser source type")), 1, 0);
    laserGrid->addWidget(cbLaserType, 1, 1);
    laserGrid->addWidget(Label("lblFiberType", tr("Fiber Type"), tr("Fiber laser type")), 2, 0);
    laserGrid->addWidget(cbFiberType, 2, 1);
    // A right-to-left direction puts the check mark at the right of its caption, nearer the column
    // of boxes. The box is returned so that the call can wrap Check in place.
    auto rightToLeft = [](QCheckBox* box) {
        box->setLayoutDirection(Qt::RightToLeft);
        return box;
    };
    cbEnableQPulseWidth = rightToLeft(Check("cbEnableQPulseWidth", tr("Enable Q-Pulse Width Setting"),
                                            tr("Show the Q-Pulse Width option in cut settings. ")));
    laserGrid->addWidget(cbEnableQPulseWidth, 3, 0, 1, 2);
    laserGrid->addWidget(rightToLeft(Check("cbEnableOnDemand", tr("MO enabled ONLY when running"),
                                           tr("Similar to Laser Leak Handle in EZCad, only enable\nthe oscillator "
                                              "when a job is executing, not on connection"))), 4, 0, 1, 2);
    sbOpenMODelay = Double("sbOpenMODelay", 0, 20, 3, 1);
    laserGrid->addWidget(Label("lblOpenMODelay", tr("Open MO Delay (ms)")), 5, 0);
    laserGrid->addWidget(sbOpenMODelay, 5, 1);
    laserGrid->addWidget(Line("line_7"), 6, 0, 1, 2);
    cbEnablePWM = rightToLeft(Check("cbEnablePWM", tr("Enable PWM"), tr("Enable variable output PWM")));
    laserGrid->addWidget(cbEnablePWM, 7, 0, 1, 2);
    struct LaserRow {
        int row;
        const char* label;
        const char* box;
        QString text, tip;
        double min, max;
        int decimals;
    };
    // The row numbers are fixed by hand and leave gaps for the separators and for the check boxes
    // that head a block: tickle in row 12 above 13 and 14, the pulse killer in row 16 above 17 and
    // 18. A new row must avoid those numbers.
    const LaserRow laserRows[] = {
        {8, "lblMaxFreq", "sbMaxFreq", tr("Max Freq (KHz)"), tr("Maximum laser output PWM frequency"), 1, 5000, 3},
        {10, "lblMinFreq", "sbMinFreq", tr("Min Freq (KHz)"), tr("Minimum laser output PWM frequency"), 0.01, 5000, 3},
        {13, "lblTicklePulse", "sbTicklePulse", tr("Tickle Pulse (μs)"), tr("Pulse width of tickle signal"), 1, 1000, 2},
        {14, "lblTickleFreq", "sbTickleFreq", tr("Tickle Frequency (KHz)"), tr("Frequency of tickle signal"), 1, 10000, 3},
        {17, "lblFPKStart", "sbFPKStart", tr("FPK Start power"), QString(), 1, 1000, 2},
        {18, "lblFPKIncrement", "sbFPKIncrement", tr("FPK Increment"), QString(), 1, 10000, 3},
        {22, "lblUVMinPulse", "sbUVMinPulse", tr("UV Min Pulse (ns)"), QString(), 0.05, 10000, 2},
        {23, "lblUVMaxPulse", "sbUVMaxPulse", tr("UV Max Pulse (ns)"), QString(), 1, 100000, 2},
        {25, "lblSPISimmer", "sbSPISimmer", tr("SPI simmer current"), QString(), 0, 100, 1},
    };
    for (const LaserRow& r : laserRows) {
        laserGrid->addWidget(Label(r.label, r.text, r.tip), r.row, 0);
        // All of these boxes step by 1 whatever their decimals, so the UV minimum pulse goes from
        // 0.05 to 1.05 in one step and finer values are typed.
        laserGrid->addWidget(Double(r.box, r.min, r.max, r.decimals, 1, QString(), r.tip), r.row, 1);
    }
    laserGrid->addWidget(Line("line_4"), 11, 0, 1, 2);
    laserGrid->addWidget(rightToLeft(Check("cbEnableTickle", tr("Enable Tickle"),
                                           tr("Enable constant pre-ionization signal. Required by some CO2 lasers"))),
                         12, 0, 1, 2);
    laserGrid->addWidget(Line("line_3"), 15, 0, 1, 2);
    laserGrid->addWidget(rightToLeft(Check("cbEnableFPK", tr("Enable First Pulse Killer (FPK)"))), 16, 0, 1, 2);
    laserGrid->addWidget(Line("line_5"), 21, 0, 1, 2);
    laserGrid->addWidget(Line("line_6"), 24, 0, 1, 2);
    laserGrid->setRowStretch(26, 1);
    portsLayout->addWidget(laser, 1);
    twTabs->addTab(ports, QString());

    // ---- Additional Settings -----------------------------------------------------
    auto* sim = Named(new QWidget, "tpSimulation");
    auto* simLayout = new QVBoxLayout(sim);
    auto* simGroup = Named(new QGroupBox(tr("Simulation Settings")), "groupBox_3");
    auto* simGrid = new QGridLayout(simGroup);
    // Rows on this tab are appended by asking for rowCount() each time. A new QGridLayout already
    // reports one row, so the notes land in rows 1 and 2, the line below them in row 3, and row 0
    // stays empty.
    for (const QString& note : {tr("These settings are to adjust preview / simulation timing."),
                                tr("They do not affect your controller.")}) {
        auto* l = new QLabel(note);
        l->setStyleSheet(QStringLiteral("color: rgb(140, 0, 0);"));
        simGrid->addWidget(l, simGrid->rowCount(), 0, 1, 5);
    }
    simGrid->addWidget(Line("line_sim1"), simGrid->rowCount(), 0, 1, 5);
    struct SimRow {
        QString label;
        const char* x;
        const char* y;   // null: one box
        double min, max;
        int decimals;
        double step;
        QString unit;
    };
    // A row with a second name gets an X and a Y box with the same limits, and its caption ends in
    // "X:" for that reason. Units are separate labels in the last column, so these boxes need no
    // suffix.
    const SimRow simRows[] = {
        {tr("Maximum Speed X:"), "sbMaxSpeedX", "sbMaxSpeedY", 5, 50000, 1, 25, tr("mm/sec")},
        {tr("Cut Acceleration X:"), "sbAccelX", "sbAccelY", 5, 2500000, 1, 1000, tr("mm/sec^2")},
        {tr("Engrave Acceleration X:"), "sbScanAccelX", "sbScanAccelY", 5, 2500000, 1, 1000, tr("mm/sec^2")},
        {tr("Rapid Speed:"), "sbRapidSpeed", nullptr, 5, 50000, 1, 25, tr("mm/sec")},
        {tr("Corner Accuracy:"), "sbCornerTolerance", nullptr, 0, 1, 3, 0.01, tr("mm")},
        {tr("Minimum Corner Speed:"), "sbCornerSpeed", nullptr, 0, 100, 2, 1, tr("mm/sec")},
        {tr("Cut Speed Scale:"), "sbCutSpeedScale", nullptr, 5, 500, 1, 5, QStringLiteral("%")},
        {tr("Global Speed Scale:"), "sbGlobalSpeedScale", nullptr, 5, 500, 1, 5, QStringLiteral("%")},
    };
    const QString scaleTip = tr("Used to fine tune the simulation");
    // Indexes 6 and 7, the two percentage scales, get special treatment below. Inserting an entry
    // before them means shifting those tests, and the loop limit has to match the table.
    for (int i = 0; i < 8; ++i) {
        const SimRow& r = simRows[i];
        if (i == 6)
            simGrid->addWidget(Line("line_sim2"), simGrid->rowCount(), 0, 1, 5);
        // The row is read once, after the separator has been added and before the label. Each
        // widget placed in a new row raises rowCount(), so asking again would put the box below
        // its label. The first entry gets row 4; the separator takes row 10, which puts index 6 in
        // row 11.
        const int row = simGrid->rowCount();
        auto* label = new QLabel(r.label);
        if (i >= 6)
            label->setToolTip(scaleTip);
        simGrid->addWidget(label, row, 0);
        auto* x = Double(r.x, r.min, r.max, r.decimals, r.step);
        simGrid->addWidget(x, row, 1);
        if (r.y) {
            simGrid->addWidget(new QLabel(tr("Y:")), row, 2);
            simGrid->addWidget(Double(r.y, r.min, r.max, r.decimals, r.step), row, 3);
        }
        simGrid->addWidget(new QLabel(r.unit), row, 4);
        // The box gets a more exact tip than its label, which carries the general one.
        if (i == 6)
            x->setToolTip(tr("Used to fine tune the simulation - scales the cut speed by this percentage in the simulation"));
        if (i == 7)
            x->setToolTip(tr("Used to fine tune the simulation - scales all motion by this percentage in the simulation"));
    }
    simLayout->addWidget(simGroup);
    simLayout->addStretch(1);
    twTabs->addTab(sim, QString());

    // Must follow the last addTab, because setting the text of a tab index that does not exist yet
    // has no effect.
    retranslateUi(dialog);
    // OK does not write anything by itself: accept() closes the dialog and makes it emit its own
    // accepted signal, and the dialog's slot for that signal does the work. Cancel goes through
    // reject(), which emits no accepted.
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Matches slots of the form on_<object name>_<signal> to the widgets below the dialog, such as
    // pbClearCorFile and on_pbClearCorFile_clicked. It comes last because it sees only widgets
    // that already have a name and a place in the tree. It also keeps the signals sent while
    // ranges and items were set away from the slots. A misspelt name still compiles and shows up
    // as a warning at run time.
    QMetaObject::connectSlotsByName(dialog);
}

// Sets the window title and the tab titles only; the other texts are translated once, as their
// widgets are created. It needs the tab widget from setupUi, and the indexes follow the order in
// which the pages were added.
void Ui_DeviceSettingsDialog_Galvo::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(tr("Device Settings"));
    twTabs->setTabText(0, tr("Galvo and Basic Settings"));
    twTabs->setTabText(1, tr("Ports and Laser Settings"));
    twTabs->setTabText(2, tr("Additional Settings"));
}
