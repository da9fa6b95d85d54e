// The galvo device settings dialog: life cycle, the first tab (field, galvo
// axes, lens correction file, jump and delay defaults, other options) and
// the laser source group. Ports, red dot, input strip and simulation values
// are in devicesettingsdialog_galvo_ports.cpp.
#include "devices/devicesettingsdialog_galvo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "devices/calibratesingleaxisdialog.h"
#include "devices/checklisteditdialog.h"
#include "devices/devicesettingsdialog_galvo_form.h"
#include "devices/galvosettingfields.h"
#include "foundation/displayunits.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/calibrategalvofielddialog.h"
#include "galvo/carddriverimage.h"
#include "galvo/correctionfile.h"
#include "galvo/lasersourcetables.h"
#include "platform/desktopservices.h"

namespace {

// Tab index shared by successive dialogs: the destructor stores it and the next constructor reads
// it. It lives in memory, so a new run starts on the first tab.
int rememberedTab = 0;

// These are compared with profile->Name and must match exactly, case included. For the first name
// the contents of the chosen correction file decide whether it governs the scales; for the second
// the name alone decides.
const QString kJczFiber = QStringLiteral("JCZFiber");
const QString kBslFiber = QStringLiteral("BSLFiber");

QString DocumentationSite() { return QStringLiteral("https://kestrelux.org/docs/"); }

// The keys of the first tab that hold one widget's value each.
const GalvoSettingField kBasicFields[] = {
    {"FieldOffsetX", "sbOffsetX", GalvoSettingField::Number, 0},
    {"FieldOffsetY", "sbOffsetY", GalvoSettingField::Number, 0},
    {"FieldAngle", "sbRotAngle", GalvoSettingField::Number, 0},
    {"FrameSpeed", "sbFrameSpeed", GalvoSettingField::Number, 4000},
    {"MaxSpeed", "sbMaxSpeed", GalvoSettingField::Number, 7000},
    {"Default_JumpSpeed", "sbJumpSpeed", GalvoSettingField::Number, 4000},
    {"Default_MinJumpDelay", "sbMinJumpDelay", GalvoSettingField::Integer, 200},
    {"Default_MaxJumpDelay", "sbMaxJumpDelay", GalvoSettingField::Integer, 400},
    {"Default_MaxJumpDistance", "sbJumpDistLimit", GalvoSettingField::Number, 10},
    {"Default_LaserOn_TC", "sbLaserOnTC", GalvoSettingField::Integer, 100},
    {"Default_LaserOff_TC", "sbLaserOffTC", GalvoSettingField::Integer, 100},
    {"Default_End_TC", "sbEndTC", GalvoSettingField::Integer, 100},
    {"Default_Polygon_TC", "sbPolygonTC", GalvoSettingField::Integer, 100},
};

// Kept apart from the basic fields because they are loaded later, after the ports. They are stored
// just for a galvo protocol.
const GalvoSettingField kOptionFields[] = {
    {"PlayCompletionSound", "cbJobFinishedSound", GalvoSettingField::Flag, 0},
    {"RequireFrameBeforeStart", "cbRequireFraming", GalvoSettingField::Flag, 1},
};

// ShowLaserSource loads this table before it decides on the frequency boxes, because that decision
// reads cbEnablePWM. The whole table is handed over on load and store, whichever laser type is
// chosen.
const GalvoSettingField kLaserFields[] = {
    {"Laser_MinFreq", "sbMinFreq", GalvoSettingField::Number, 20},
    {"Laser_MaxFreq", "sbMaxFreq", GalvoSettingField::Number, 80},
    {"Laser_TicklePulse", "sbTicklePulse", GalvoSettingField::Number, 1},
    {"Laser_TickleFreq", "sbTickleFreq", GalvoSettingField::Number, 5},
    {"Laser_UV_MinPulse", "sbUVMinPulse", GalvoSettingField::Number, 1},
    {"Laser_UV_MaxPulse", "sbUVMaxPulse", GalvoSettingField::Number, 20},
    {"Laser_SPI_Simmer", "sbSPISimmer", GalvoSettingField::Number, 0},
    {"Laser_TickleEnable", "cbEnableTickle", GalvoSettingField::Flag, 1},
    {"Laser_PWMEnabled", "cbEnablePWM", GalvoSettingField::Flag, 1},
    {"Laser_OscillatorOnDemand", "cbEnableOnDemand", GalvoSettingField::Flag, 0},
};

const GalvoSettingField kFpkFields[] = {
    {"Laser_CO2FPKEnable", "cbEnableFPK", GalvoSettingField::Flag, 0},
    {"Laser_CO2FPKStart", "sbFPKStart", GalvoSettingField::Number, 10},
    {"Laser_CO2FPKIncrement", "sbFPKIncrement", GalvoSettingField::Number, 10},
};

// The profile holds floats, so a stored value passes through single precision, while a missing one
// returns the fallback as the full double.
double ReadNumber(const DeviceProfile* profile, const QString& key, double fallback)
{
    float v = float(fallback);
    return profile->GetFloat(key, v) ? double(v) : fallback;
}

// Looked up by object name at run time, labels included so that text and box grey out together. A
// name that is not in the form is skipped without notice, so a renamed widget must be renamed here
// too.
const char* const kShapeWidgets[] = {"lblG1_Bulge", "lblG1_Skew", "lblG1_Trapezoid", "lblG2_Bulge",
                                     "lblG2_Skew",  "lblG2_Trapezoid", "sbG1_Bulge", "sbG1_Skew",
                                     "sbG1_Trapezoid", "sbG2_Bulge", "sbG2_Skew", "sbG2_Trapezoid"};
// The two calibrate buttons belong to the group because they write into the scale boxes; greying
// the boxes alone would leave that way open.
const char* const kScaleWidgets[] = {"lblG1_Scale", "lblG2_Scale", "pbCalibrateG1",
                                     "pbCalibrateG2", "sbG1_Scale", "sbG2_Scale"};

} // namespace

// Builds the form but fills in no profile values: the profile and protocol arrive later through
// their setters, and showEvent does the loading.
DeviceSettingsDialog_Galvo::DeviceSettingsDialog_Galvo(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui_DeviceSettingsDialog_Galvo>())
{
    form->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    highIcon = QIcon(SignalIcon(true));
    lowIcon = QIcon(SignalIcon(false));
    form->twTabs->setCurrentIndex(rememberedTab);
}

DeviceSettingsDialog_Galvo::~DeviceSettingsDialog_Galvo()
{
    StopTimer();
    // Has to be read in the destructor body, since the form is a member and is destroyed once the
    // body ends.
    rememberedTab = form->twTabs->currentIndex();
}

int DeviceSettingsDialog_Galvo::RememberedTab() { return rememberedTab; }

// Can be called repeatedly: a timerId of 0 means no timer runs. Accepting the dialog and
// destroying it both come through here.
void DeviceSettingsDialog_Galvo::StopTimer()
{
    if (timerId) {
        killTimer(timerId);
        timerId = 0;
    }
}

void DeviceSettingsDialog_Galvo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each show event fills the form from the profile again, so edits that were not accepted do
    // not survive a hide and re-show. If either pointer is missing, nothing is loaded and no
    // polling starts.
    if (profile && protocol)
        ShowStep();
}

void DeviceSettingsDialog_Galvo::keyPressEvent(QKeyEvent* event)
{
    // F1 is consumed here; other keys must reach QDialog, which turns Escape into a reject and
    // Enter into the default button.
    if (event->key() == Qt::Key_F1) {
        OpenUrl(DocumentationPage(DocumentationSite(), QStringLiteral("galvo/ConfigureGalvoSettings.html")));
        return;
    }
    QDialog::keyPressEvent(event);
}

void DeviceSettingsDialog_Galvo::timerEvent(QTimerEvent* event)
{
    // Timers with another id go to the base class, so that only the dialog's own tick polls the
    // inputs.
    if (event->timerId() == timerId)
        PollInputs();
    else
        QDialog::timerEvent(event);
}

void DeviceSettingsDialog_Galvo::EnableShapeCorrections(bool on)
{
    for (const char* name : kShapeWidgets)
        if (QWidget* w = findChild<QWidget*>(QLatin1String(name)))
            w->setEnabled(on);
}

void DeviceSettingsDialog_Galvo::EnableGalvoScales(bool on)
{
    for (const char* name : kScaleWidgets)
        if (QWidget* w = findChild<QWidget*>(QLatin1String(name)))
            w->setEnabled(on);
}

void DeviceSettingsDialog_Galvo::EnableFieldSize(bool on)
{
    // The width alone is switched because the height box follows it through
    // on_sbPageWidth_valueChanged.
    form->sbPageWidth->setEnabled(on);
}

// Fills the whole form, and the order matters. The correction state must be known before the
// scales and shapes are shown, and the baseline must be taken once every control has its value.
// Polling starts last.
void DeviceSettingsDialog_Galvo::ShowStep()
{
    setWindowTitle(tr("Device settings for %1").arg(profile->DisplayName));

    const ProtocolDescriptor* descriptor = FindProtocolByName(protocol->GetName());
    // Profile lengths are multiplied by this factor for display and divided by it again in
    // WriteForm. With a factor of 0.5, a stored width of 200 shows as 100 and goes back as 200.
    const float factor = CurrentDisplayUnits().distanceFactor;
    const QString suffix = QLatin1Char(' ') + CurrentDisplayUnits().distanceLabel;
    // The boxes are set up before they get values, because a spin box clamps and rounds to the
    // range and decimals in force when setValue is called.
    for (QDoubleSpinBox* box : {form->sbPageWidth, form->sbPageHeight}) {
        SetupDistanceSpinBox(box, 10, 15000, 10, 2);
        box->setSuffix(suffix);
    }
    // Width goes first: its change handler copies the value into the height box, and the next line
    // then puts the profile's own height there. In the reverse order, a field of 200 by 150 would
    // show as 200 by 200.
    form->sbPageWidth->setValue(double(profile->Width * factor));
    form->sbPageHeight->setValue(double(profile->Height * factor));
    // A protocol without a descriptor is treated like one with a fixed work area. WriteForm uses
    // the same condition and leaves the size alone in both cases.
    if (!descriptor || descriptor->FixedWorkArea) {
        form->sbPageWidth->setEnabled(false);
        form->sbPageHeight->setEnabled(false);
    }

    ShowRedDot();
    LoadGalvoFields(this, profile, kBasicFields);

    bool galvo1IsX = true;
    profile->GetBool(QStringLiteral("Galvo_1_is_X"), galvo1IsX);
    form->cbGalvo1IsX->setChecked(galvo1IsX);
    {
        // Set explicitly because ticking the first box emits no signal when its state does not
        // change, so its handler cannot be relied on to update the second. The blocker stops this
        // change from running the handler in the other direction.
        const QSignalBlocker block(form->cbGalvo2IsX);
        form->cbGalvo2IsX->setChecked(!galvo1IsX);
    }

    QString corFile;
    profile->GetString(QStringLiteral("CorrectionFile"), corFile);
    form->leCorFilePath->setText(corFile);
    if (!corFile.isEmpty())
        UpdateCorrectionState();

    // Stored scales are ratios and the boxes show percent: a Scale of 1.05 with a Sign of -1
    // appears as 105 with the reverse box ticked. Under a governing correction file the scale
    // shows as 100 unless the user's override is on record.
    for (int g = 1; g <= 2; ++g) {
        const QString stem = QStringLiteral("Galvo_%1_").arg(g);
        const double sign = ReadNumber(profile, stem + QLatin1String("Sign"), 1);
        double scale = ReadNumber(profile, stem + QLatin1String("Scale"), 1);
        if (correctionGoverned && !scaleOverride)
            scale = 1;
        (g == 1 ? form->cbG1_Reverse : form->cbG2_Reverse)->setChecked(sign < 0);
        (g == 1 ? form->sbG1_Scale : form->sbG2_Scale)->setValue(scale * 100.0);
        // The override covers the scales alone, so with a governing file the shape values show as
        // the neutral 1 whatever the profile holds. The boxes are used without a null check, so
        // all six names must exist in the form.
        for (const char* shape : {"Bulge", "Skew", "Trapezoid"}) {
            auto* box = findChild<QDoubleSpinBox*>(QStringLiteral("sbG%1_%2").arg(g).arg(QLatin1String(shape)));
            box->setValue(correctionGoverned ? 1.0 : ReadNumber(profile, stem + QLatin1String(shape), 1));
        }
    }

    // Only the JCZ boards take a card driver.
    const bool takesDriver = profile->Name == kJczFiber;
    // The row is hidden rather than disabled for other boards, and WriteForm touches the
    // CardDriverFile key under the same name test, so a hidden row cannot alter the profile.
    for (QWidget* w : {static_cast<QWidget*>(form->lblCardDriverFile), static_cast<QWidget*>(form->pbCardDriverFile),
                       static_cast<QWidget*>(form->pbClearCardDriverFile),
                       static_cast<QWidget*>(form->leCardDriverFile)})
        w->setVisible(takesDriver);
    QString driverFile;
    profile->GetString(QStringLiteral("CardDriverFile"), driverFile);
    form->leCardDriverFile->setText(driverFile);

    ShowLaserSource();
    ShowPorts();
    LoadGalvoFields(this, profile, kOptionFields);
    ShowSecondLaserRow();
    ShowSimulation();
    bool checklist = false;
    profile->GetBool(QStringLiteral("Checklist"), checklist);
    findChild<QCheckBox*>(QStringLiteral("cbChecklist"))->setChecked(checklist);

    resize(sizeHint() + QSize(20, 20));
    // Comes after every load above; a control filled later would differ from the baseline and
    // count as a change made by the user.
    TakeBaseline();
    // The check keeps a second show from starting another timer, whose id would replace the first
    // and leave that one impossible to stop. The tick is 20 ms, with the coarse timer's tolerance.
    if (!timerId)
        timerId = startTimer(20, Qt::CoarseTimer);
}

// Derives from the correction path whether the file governs the scales. One board needs a valid
// file that contains tables, the other needs no look at the file, and for any other profile name
// the flag stays false. ShowStep calls this only when a path is set.
void DeviceSettingsDialog_Galvo::UpdateCorrectionState()
{
    correctionGoverned = false;
    if (profile->Name == kJczFiber) {
        CorrectionFile file;
        file.SetPath(form->leCorFilePath->text());
        correctionGoverned = file.IsValid() && file.HasTables();
    } else if (profile->Name == kBslFiber) {
        correctionGoverned = true;
        EnableGalvoScales(false);
    }
    EnableFieldSize(false);
    // The stored override has a meaning only under a governing file, so it is read just then, with
    // false as the value when the key is absent.
    if (correctionGoverned) {
        scaleOverride = false;
        profile->GetBool(QStringLiteral("CorScaleOverride"), scaleOverride);
    }
    EnableShapeCorrections(false);
}

// Learns what the form would write before the user touches it. Boxes round: one with two decimals
// turns a stored 1.2345 into 1.23, and without this record OK could not tell that rounding from an
// edit.
void DeviceSettingsDialog_Galvo::TakeBaseline()
{
    // What OK would write if the user changed nothing, written into a copy.
    DeviceProfile* const real = profile;
    DeviceProfile shown = *real;
    // WriteForm assigns scaleOverride as well as the profile, so the member is saved here and put
    // back after the trial run.
    const bool override = scaleOverride;
    // Pointing the member at the copy sends all of WriteForm's profile writes there. It must point
    // back to the real profile before this function returns, because the copy lives on the stack.
    profile = &shown;
    WriteForm();
    profile = real;
    scaleOverride = override;
    // Width and height are named separately because they are plain members of the profile, not
    // settings stored under a key.
    baseline.Take(*real, shown, {&DeviceProfile::Width, &DeviceProfile::Height});
}

void DeviceSettingsDialog_Galvo::on_DeviceSettingsDialog_Galvo_accepted()
{
    // Polling ends even when there is nothing to save.
    StopTimer();
    if (!profile || !protocol)
        return;
    // Everything is written first, then the baseline puts back the values the user did not change;
    // the reverse order would overwrite them with rounded ones.
    WriteForm();
    baseline.KeepUnchanged(*profile);
    // Restoring unchanged values may have altered the stored override after WriteForm set it, so
    // the member is read again to agree with the profile.
    bool override = scaleOverride;
    profile->GetBool(QStringLiteral("CorScaleOverride"), override);
    scaleOverride = override;
}

// Runs on OK and also at every load, when TakeBaseline points it at a copy. Writes must therefore
// go through the profile member; any other lasting effect added here would happen just by showing
// the dialog.
void DeviceSettingsDialog_Galvo::WriteForm()
{
    const ProtocolDescriptor* descriptor = FindProtocolByName(protocol->GetName());
    if (descriptor && !descriptor->FixedWorkArea) {
        const float factor = CurrentDisplayUnits().distanceFactor;
        profile->Width = float(form->sbPageWidth->value()) / factor;
        profile->Height = float(form->sbPageHeight->value()) / factor;
    }
    // Cleared on every write, whatever the profile held and whether or not the protocol is a galvo
    // one.
    profile->EnableProcessOffset = false;
    profile->ProcessOffsetX = 0;
    profile->ProcessOffsetY = 0;

    // Without a galvo protocol, just the size, the process offset, the checklist flag and the
    // simulation values are written.
    if (protocol->IsGalvo()) {
        StoreGalvoFields(this, profile, kBasicFields);
        profile->SetBool(QStringLiteral("Galvo_1_is_X"), form->cbGalvo1IsX->isChecked());
        bool scaleChanged = false;
        for (int g = 1; g <= 2; ++g) {
            const QString stem = QStringLiteral("Galvo_%1_").arg(g);
            const bool reverse = (g == 1 ? form->cbG1_Reverse : form->cbG2_Reverse)->isChecked();
            // Only 1 or -1 is written, while loading treats any negative number as reversed.
            profile->SetInt(stem + QLatin1String("Sign"), reverse ? -1 : 1);
            const float scale = float((g == 1 ? form->sbG1_Scale : form->sbG2_Scale)->value() / 100.0);
            profile->SetFloat(stem + QLatin1String("Scale"), scale);
            // The exact comparison works because 100 percent divided by 100 gives precisely 1. A
            // box at 100.5 gives about 1.005 and marks the scale as changed; one changed galvo is
            // enough.
            scaleChanged = scaleChanged || scale != 1.0f;
            for (const char* shape : {"Bulge", "Skew", "Trapezoid"}) {
                auto* box = findChild<QDoubleSpinBox*>(QStringLiteral("sbG%1_%2").arg(g).arg(QLatin1String(shape)));
                profile->SetFloat(stem + QLatin1String(shape), float(box->value()));
            }
        }
        const QString corFile = form->leCorFilePath->text();
        // An empty path removes the key instead of storing an empty string, so that no file and no
        // setting are the same state.
        if (corFile.isEmpty())
            profile->RemoveSetting(QStringLiteral("CorrectionFile"));
        else
            profile->SetString(QStringLiteral("CorrectionFile"), corFile);
        if (profile->Name == kJczFiber) {
            const QString driverFile = form->leCardDriverFile->text();
            if (driverFile.isEmpty())
                profile->RemoveSetting(QStringLiteral("CardDriverFile"));
            else
                profile->SetString(QStringLiteral("CardDriverFile"), driverFile);
        }
        // Scales other than 1 count as an override only while a correction file governs; otherwise
        // they are ordinary settings. The flag is what makes ShowStep show the stored scales next
        // time instead of 100.
        scaleOverride = correctionGoverned && scaleChanged;
        profile->SetBool(QStringLiteral("CorScaleOverride"), scaleOverride);
        AcceptLaserSource();
        AcceptPorts();
        StoreGalvoFields(this, profile, kOptionFields);
        // The second laser source row is part of the ports.
    }
    // Outside the galvo branch, so this flag is kept for every protocol.
    profile->SetBool(QStringLiteral("Checklist"), findChild<QCheckBox*>(QStringLiteral("cbChecklist"))->isChecked());
    AcceptSimulation();
}

// ---- small rules ---------------------------------------------------------------------

void DeviceSettingsDialog_Galvo::on_cbGalvo1IsX_stateChanged(int state)
{
    // Exactly one galvo drives X, so unticking one box ticks the other. The blocker keeps the
    // mirrored change from calling the opposite handler.
    const QSignalBlocker block(form->cbGalvo2IsX);
    form->cbGalvo2IsX->setChecked(state == Qt::Unchecked);
}

void DeviceSettingsDialog_Galvo::on_cbGalvo2IsX_stateChanged(int state)
{
    const QSignalBlocker block(form->cbGalvo1IsX);
    form->cbGalvo1IsX->setChecked(state == Qt::Unchecked);
}

void DeviceSettingsDialog_Galvo::on_sbPageWidth_valueChanged(double value)
{
    // The field is kept square in one direction only: the height follows the width, but setting
    // the height does not move the width.
    form->sbPageHeight->setValue(value);
}

// Keeps the minimum from exceeding the maximum by moving the other box: entering 500 with a
// maximum of 400 raises the maximum to 500.
void DeviceSettingsDialog_Galvo::on_sbMinJumpDelay_editingFinished()
{
    if (form->sbMinJumpDelay->value() > form->sbMaxJumpDelay->value())
        form->sbMaxJumpDelay->setValue(form->sbMinJumpDelay->value());
}

// Reacts when editing ends, not on each digit; otherwise typing 300 would pass through 3 and drag
// the minimum down to it. Setting the other box from code emits no editingFinished, so the two
// handlers do not trigger each other.
void DeviceSettingsDialog_Galvo::on_sbMaxJumpDelay_editingFinished()
{
    if (form->sbMaxJumpDelay->value() < form->sbMinJumpDelay->value())
        form->sbMinJumpDelay->setValue(form->sbMaxJumpDelay->value());
}

void DeviceSettingsDialog_Galvo::on_pbLoadCorFile_clicked()
{
    if (!profile)
        return;
    int filter = 0;
    const QStringList chosen = ShowFileDialogWithFilterIndex(this, tr("Load Correction File"),
                                                             {tr("Correction File (*.cor)")}, filter, QString(),
                                                             FileDialogOpenOne);
    // A cancelled dialog or a path that is not an existing file leaves the form as it was.
    if (chosen.isEmpty() || !QFileInfo(chosen.first()).isFile())
        return;
    const QString path = chosen.first();
    if (profile->Name == kJczFiber) {
        CorrectionFile file;
        file.SetPath(path);
        // A file larger than any board table cannot be loaded into the board
        // later: it is refused now rather than failing at connection.
        if (QFileInfo(path).size() > CorrectionFile::kMaxFileSize || !file.IsValid()) {
            // The old path stays; the user learns why the file was not taken.
            MessageBoxWarning(tr("Load Correction File"),
                              tr("%1 is not a lens correction file this board can use").arg(path), false, false,
                              this);
            return;
        }
        form->leCorFilePath->setText(path);
        const float factor = CurrentDisplayUnits().distanceFactor;
        // The tables carry the correction themselves, so scales and shapes return to neutral and
        // the field size comes from the file. An override made for the previous file is dropped.
        if (file.HasTables()) {
            correctionGoverned = true;
            scaleOverride = false;
            form->sbPageWidth->setValue(file.FieldSize() * double(factor));
            // Set as well as the width, because an unchanged width emits no signal and would leave
            // a differing height in place.
            form->sbPageHeight->setValue(file.FieldSize() * double(factor));
            form->sbG1_Scale->setValue(100);
            form->sbG2_Scale->setValue(100);
            for (const char* shape : {"Bulge", "Skew", "Trapezoid"})
                for (int g = 1; g <= 2; ++g)
                    findChild<QDoubleSpinBox*>(QStringLiteral("sbG%1_%2").arg(g).arg(QLatin1String(shape)))->setValue(1);
            EnableFieldSize(false);
        } else {
            // Without tables the file supplies six shape factors instead. Values and names are
            // paired by index, galvo 1 before galvo 2 for each shape, so both arrays must keep the
            // same order.
            const double values[6] = {file.Galvo1Bulge(), file.Galvo2Bulge(), file.Galvo1Skew(),
                                      file.Galvo2Skew(), file.Galvo1Trapezoid(), file.Galvo2Trapezoid()};
            const char* names[6] = {"sbG1_Bulge", "sbG2_Bulge", "sbG1_Skew", "sbG2_Skew", "sbG1_Trapezoid",
                                    "sbG2_Trapezoid"};
            for (int i = 0; i < 6; ++i)
                findChild<QDoubleSpinBox*>(QLatin1String(names[i]))->setValue(values[i]);
            correctionGoverned = false;
            // The field size is for the user to enter here, as no tables fix it; the shape boxes
            // stay locked because their values came from the file.
            EnableFieldSize(true);
        }
        EnableShapeCorrections(false);
    } else if (profile->Name == kBslFiber) {
        form->leCorFilePath->setText(path);
        correctionGoverned = true;
        scaleOverride = false;
        // Here the scales are locked along with the shapes, whereas a table file for the other
        // board leaves them editable, and changing them there records an override.
        EnableGalvoScales(false);
        EnableFieldSize(false);
        EnableShapeCorrections(false);
    }
}

void DeviceSettingsDialog_Galvo::on_pbClearCorFile_clicked()
{
    // Only the form changes here; the profile loses its key when OK runs WriteForm and finds the
    // path empty.
    form->leCorFilePath->clear();
    EnableShapeCorrections(true);
}

void DeviceSettingsDialog_Galvo::on_pbCardDriverFile_clicked()
{
    int filter = 0;
    // The file dialog opens in the folder of the current driver file, or without a starting folder
    // when none is set.
    const QString current = form->leCardDriverFile->text();
    const QStringList chosen = ShowFileDialogWithFilterIndex(
        this, tr("Choose Card Driver File"), {tr("Intel HEX files (*.hex *.ihx)"), tr("All files (*)")}, filter,
        current.isEmpty() ? QString() : QFileInfo(current).absolutePath(), FileDialogOpenOne);
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    // The file is code the board will run: one that does not read whole is
    // refused now, with the line at fault, and the chosen file stays.
    CardDriverImage image;
    if (!image.Load(chosen.first())) {
        MessageBoxWarning(tr("Choose Card Driver File"), image.Error(), false, false, this);
        return;
    }
    form->leCardDriverFile->setText(chosen.first());
}

void DeviceSettingsDialog_Galvo::on_pbClearCardDriverFile_clicked() { form->leCardDriverFile->clear(); }

void DeviceSettingsDialog_Galvo::on_pbEditChecklist_clicked()
{
    if (!profile)
        return;
    ChecklistEditDialog dialog(this);
    dialog.SetChecklist(profile);
    // The edited text goes straight into the profile, so cancelling the settings dialog afterwards
    // does not undo it. The checkbox that switches the checklist on is different: it waits for OK.
    if (dialog.exec() == QDialog::Accepted && dialog.IsModified())
        profile->Checklist = dialog.ChecklistText();
}

void DeviceSettingsDialog_Galvo::on_pbCalibrateG1_clicked() { CalibrateGalvo(1); }
void DeviceSettingsDialog_Galvo::on_pbCalibrateG2_clicked() { CalibrateGalvo(2); }

void DeviceSettingsDialog_Galvo::on_pbCalibrateField_clicked()
{
    CalibrateGalvoFieldDialog dialog(this);
    // The width goes over in display units, just as the box shows it, and the new field comes back
    // the same way. The scales travel as ratios, so 105 percent is passed as 1.05 and multiplied
    // by 100 on return.
    dialog.Prepare(float(form->sbPageWidth->value()), float(form->sbG1_Scale->value() / 100.0),
                   float(form->sbG2_Scale->value() / 100.0));
    if (dialog.exec() != QDialog::Accepted)
        return;
    form->sbPageWidth->setValue(double(dialog.newField));
    form->sbPageHeight->setValue(double(dialog.newField));
    form->sbG1_Scale->setValue(double(dialog.g1Scale) * 100.0);
    form->sbG2_Scale->setValue(double(dialog.g2Scale) * 100.0);
}

void DeviceSettingsDialog_Galvo::CalibrateGalvo(int galvo)
{
    const bool isX = (galvo == 1 ? form->cbGalvo1IsX : form->cbGalvo2IsX)->isChecked();
    const QString axis = isX ? tr("X axis") : tr("Y axis");
    QDoubleSpinBox* box = galvo == 1 ? form->sbG1_Scale : form->sbG2_Scale;
    CalibrateSingleAxisDialog dialog(this);
    dialog.SetTitle((galvo == 1 ? tr("Calibrate Galvo 1 (%1)") : tr("Calibrate Galvo 2 (%1)")).arg(axis));
    // Percent is passed and returned unconverted here, unlike in the field calibration.
    dialog.SetCurrentValue(box->value());
    // An adjusted value of zero counts as no result and leaves the box alone. A new value reaches
    // the profile only with OK.
    if (dialog.exec() == QDialog::Accepted && dialog.AdjustedValue() != 0.0)
        box->setValue(dialog.AdjustedValue());
}

// ---- laser source ----------------------------------------------------------------------

namespace {
// Takes the source id kept as item data, not the position in the list. An item without data
// converts to 0 and so gives false.
bool IsMopa(int id) { return id == 1 || id == 3; }
} // namespace

void DeviceSettingsDialog_Galvo::ShowLaserSource()
{
    {
        // Adding the first item to an empty combo box selects it and emits a change; the blocker
        // keeps the handler quiet until the stored source has been looked up.
        const QSignalBlocker block(form->cbFiberType);
        form->cbFiberType->clear();
        for (const auto& source : LaserSourceTables::SupportedFiberSources())
            form->cbFiberType->addItem(source.second, source.first);
    }
    int fiberType = 0;
    profile->GetInt(QStringLiteral("Laser_FiberType"), fiberType);
    // Searched by id, so the order of the list may change without upsetting saved profiles. With
    // an unknown id the combo stays on its first entry.
    const int item = form->cbFiberType->findData(fiberType);
    if (item >= 0) {
        form->cbFiberType->setCurrentIndex(item);
        // Called directly because setCurrentIndex emits nothing when the item is already current,
        // as the first one is after filling.
        on_cbFiberType_currentIndexChanged(item);
    }
    int laserType = 1;
    profile->GetInt(QStringLiteral("Laser_Type"), laserType);
    // The stored number is the combo index itself, so an out-of-range value such as 7 falls back
    // to 1, the fibre entry.
    if (laserType < 0 || laserType > 3)
        laserType = 1;
    form->cbLaserType->setCurrentIndex(laserType);
    // Must follow the fibre handler, which enables the Q pulse box from the source id alone. With
    // laser type 2 and source id 1 that handler enables it and this call disables it again.
    on_cbLaserType_currentIndexChanged(laserType);
    LoadGalvoFields(this, profile, kLaserFields);
    bool qPulse = false;
    profile->GetBool(QStringLiteral("Laser_QPulseWidthEnabled"), qPulse);
    form->cbEnableQPulseWidth->setChecked(qPulse);
    // Fibre and SPI sources always set their frequency; CO2 and UV only with PWM.
    const bool pwm = laserType == 1 || laserType == 3 || form->cbEnablePWM->isChecked();
    on_cbEnablePWM_stateChanged(pwm ? Qt::Checked : Qt::Unchecked);
    // The profile holds a thousand times the displayed number: 8000 shows as 8, and
    // AcceptLaserSource multiplies it back.
    form->sbOpenMODelay->setValue(ReadNumber(profile, QStringLiteral("Laser_OpenMODelay"), 8000) / 1000.0);
    LoadGalvoFields(this, profile, kFpkFields);
}

void DeviceSettingsDialog_Galvo::AcceptLaserSource()
{
    profile->SetInt(QStringLiteral("Laser_Type"), form->cbLaserType->currentIndex());
    profile->SetInt(QStringLiteral("Laser_FiberType"), form->cbFiberType->currentData().toInt());
    StoreGalvoFields(this, profile, kLaserFields);
    // A tick left in a disabled box is stored as false, for example after switching from a fibre
    // source to another laser type.
    profile->SetBool(QStringLiteral("Laser_QPulseWidthEnabled"),
                     form->cbEnableQPulseWidth->isChecked() && form->cbEnableQPulseWidth->isEnabled());
    profile->SetFloat(QStringLiteral("Laser_OpenMODelay"), float(form->sbOpenMODelay->value() * 1000.0));
    StoreGalvoFields(this, profile, kFpkFields);
}

void DeviceSettingsDialog_Galvo::on_cbLaserType_currentIndexChanged(int index)
{
    auto enable = [this](std::initializer_list<const char*> names, bool on) {
        for (const char* n : names)
            if (QWidget* w = findChild<QWidget*>(QLatin1String(n)))
                w->setEnabled(on);
    };
    // At most one of these is true. An index of -1, which a combo box reports when nothing is
    // selected, makes all four false and greys out every group.
    const bool co2 = index == 0, fiber = index == 1, uv = index == 2, spi = index == 3;
    enable({"cbFiberType", "lblOpenMODelay", "sbOpenMODelay", "cbEnableOnDemand"}, fiber);
    enable({"cbEnablePWM"}, co2 || uv);
    enable({"cbEnableTickle", "lblTicklePulse", "sbTicklePulse", "lblTickleFreq", "sbTickleFreq"}, co2 || uv);
    enable({"cbEnableFPK", "lblFPKStart", "sbFPKStart", "lblFPKIncrement", "sbFPKIncrement"}, co2 || uv);
    enable({"lblUVMinPulse", "sbUVMinPulse", "lblUVMaxPulse", "sbUVMaxPulse"}, uv);
    enable({"lblSPISimmer", "sbSPISimmer"}, spi);
    // Needs both the fibre type and a suitable source id, so the box is worked out again here
    // whenever the type changes.
    form->cbEnableQPulseWidth->setEnabled(fiber && IsMopa(form->cbFiberType->currentData().toInt()));
}

void DeviceSettingsDialog_Galvo::on_cbFiberType_currentIndexChanged(int index)
{
    // Looks at the source id alone. That is enough for a user's choice, because the combo can only
    // be operated while the fibre type has it enabled.
    form->cbEnableQPulseWidth->setEnabled(IsMopa(form->cbFiberType->itemData(index).toInt()));
}

// Also called directly by ShowLaserSource with a state it works out itself, so fibre and SPI
// sources get their frequency boxes even when the PWM box is unticked.
void DeviceSettingsDialog_Galvo::on_cbEnablePWM_stateChanged(int state)
{
    for (const char* n : {"lblMinFreq", "sbMinFreq", "lblMaxFreq", "sbMaxFreq"})
        findChild<QWidget*>(QLatin1String(n))->setEnabled(state != Qt::Unchecked);
}
