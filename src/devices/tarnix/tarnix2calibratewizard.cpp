/*
 * Builds the six calibration pages in code and runs them over one machine link. The order of the
 * addPage() calls gives the ids 0 to 5 that PageId names, and the page checks compare against
 * them. A timer gates Next on the first page, validateCurrentPage() sends the burn card on the way
 * out of EnablePage, and the enter page reads the profile on arrival and writes the average of the
 * two boxes on leaving. The profile therefore has to be handed in through SetDeviceProfile()
 * before the user gets to that page.
 */
#include "devices/tarnix/tarnix2calibratewizard.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "devicecore/deviceprofile.h"
#include "devices/tarnix/tarnixentercalibratepage.h"
#include "devices/tarnix/tarnixpagetools.h"
#include "devices/tarnix/tarnixresources.h"

using namespace TarnixPages;

namespace {
constexpr int kCalibrateWatchMs = 250;
constexpr int kCalibrateTextPoints = 13;
const QSize kCalibrateFirstPicture(745, 366);
const QSize kCalibratePicture(745, 365);
// The parking height at the card's end stays where it is.
constexpr unsigned kCardParkHeight = 50;
// The cutting tray is 26 mm high and the mats are 10 mm, so heights that suit the mats rise by 26
// - 10 = 16.
constexpr unsigned kCardTrayLift = 16;

// Gives both reading boxes one scale. QDoubleSpinBox rounds to the set decimals and clamps to the
// range, so setting 20 leaves 15. The object name matters, since connectSlotsByName() finds the
// box by it.
QDoubleSpinBox* CalibrateReadingBox(QWidget* parent, const char* name)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(1);
    box->setRange(-10, 15);
    box->setValue(0);
    box->setAlignment(Qt::AlignCenter);
    return box;
}
} // namespace

Tarnix2CalibrateWizard::Tarnix2CalibrateWizard(QWidget* parent, TarnixMachineLink machine)
    : QWizard(parent), link(std::move(machine))
{
    InitTarnixResources();
    setObjectName(QStringLiteral("Tarnix2CalibrateWizard"));
    resize(1019, 599);
    setMinimumSize(542, 566);
    setWindowTitle(tr("Tarnix2 Calibration"));
    SetLook(this, QStringLiteral(":/res/tarnix/wizard_background.png"));

    auto* p1 = new QWizardPage(this);
    p1->setObjectName(QStringLiteral("wizardPage1"));
    AddPicture(p1, QStringLiteral("label"), QStringLiteral(":/res/tarnix/Calibration_Lineart_01.png"),
               kCalibrateFirstPicture);
    lblConnectStatus = AddText(p1, QStringLiteral("lblConnectStatus"),
                               tr("Tarnix 2 not detected. Ensure it is turned on and connected via USB."),
                               kCalibrateTextPoints, true);
    lblConnectStatus->setMinimumHeight(20);
    addPage(p1);

    auto* p2 = new QWizardPage(this);
    p2->setObjectName(QStringLiteral("wizardPage2"));
    AddPicture(p2, QStringLiteral("label_13"), QStringLiteral(":/res/tarnix/Calibration_Lineart_02.png"), kCalibratePicture);
    AddText(p2, QStringLiteral("label_14"), tr("Remove the rubber aperture nozzle."), kCalibrateTextPoints, true)
        ->setMinimumWidth(450);
    addPage(p2);

    auto* p3 = new QWizardPage(this);
    p3->setObjectName(QStringLiteral("wizardPage3"));
    AddPicture(p3, QStringLiteral("label_2"), QStringLiteral(":/res/tarnix/Calibration_Lineart_03.png"), kCalibratePicture);
    AddText(p3, QStringLiteral("label_8"), tr("Choose the type of support you are using:"), kCalibrateTextPoints, true);
    cbSupportHeight = new QComboBox(p3);
    cbSupportHeight->setObjectName(QStringLiteral("cbSupportHeight"));
    // The index is what validateCurrentPage() reads: 0 sends the card as it is, 1 sends the lifted
    // one. Keep the order of the two entries.
    cbSupportHeight->addItem(tr("Silicone Mats (10mm)"));
    cbSupportHeight->addItem(tr("Metal Cutting Tray (26mm)"));
    cbSupportHeight->setCurrentIndex(0);
    // The page must have its QVBoxLayout by now; the combo box goes into it between the two texts.
    qobject_cast<QVBoxLayout*>(p3->layout())->addWidget(cbSupportHeight, 0, Qt::AlignHCenter);
    AddText(p3, QStringLiteral("label_3"), tr("Position a FOCUS calibration card in the center of your workspace."),
            kCalibrateTextPoints, true);
    addPage(p3);

    auto* p4 = new QWizardPage(this);
    p4->setObjectName(QStringLiteral("wizardPage4"));
    AddPicture(p4, QStringLiteral("label_4"), QStringLiteral(":/res/tarnix/Calibration_Lineart_04.png"), kCalibratePicture);
    AddText(p4, QStringLiteral("label_5"),
            tr("Close the lid and press the laser 'Enable' button on the right corner.\nIt will light up RED when "
               "enabled."),
            kCalibrateTextPoints, true);
    addPage(p4);

    enterPage = new TarnixEnterCalibratePage(this);
    enterPage->setObjectName(QStringLiteral("wizardPage5"));
    AddPicture(enterPage, QStringLiteral("label_6"), QStringLiteral(":/res/tarnix/Calibration_Lineart_05.png"),
               kCalibratePicture);
    AddText(enterPage, QStringLiteral("label_7"),
            tr("Choose the numbers that correspond with the thinnest lines and enter their values below:"),
            kCalibrateTextPoints, true);
    auto* form = new QFormLayout();
    sbCalibrateVertical = CalibrateReadingBox(enterPage, "sbCalibrateVertical");
    sbCalibrateHorizontal = CalibrateReadingBox(enterPage, "sbCalibrateHorizontal");
    auto* lv = new QLabel(tr("Thinnest vertical line"), enterPage);
    lv->setObjectName(QStringLiteral("label_9"));
    auto* lh = new QLabel(tr("Thinnest horizontal line"), enterPage);
    lh->setObjectName(QStringLiteral("label_12"));
    form->addRow(lv, sbCalibrateVertical);
    form->addRow(lh, sbCalibrateHorizontal);
    qobject_cast<QVBoxLayout*>(enterPage->layout())->addLayout(form);
    lblComputedCalibration =
        AddText(enterPage, QStringLiteral("lblComputedCalibration"), tr("Computed calibration value:"), kCalibrateTextPoints,
                true);
    // Without the boxes the page neither shows the stored offset nor saves an average, so they are
    // handed over before the page can be entered.
    enterPage->SetBoxes(sbCalibrateVertical, sbCalibrateHorizontal);
    addPage(enterPage);

    auto* p6 = new QWizardPage(this);
    p6->setObjectName(QStringLiteral("wizardPage6"));
    AddPicture(p6, QStringLiteral("label_10"), QStringLiteral(":/res/tarnix/Calibration_Lineart_06.png"), kCalibratePicture);
    AddText(p6, QStringLiteral("label_11"), tr("Re-attach the aperture nozzle."), kCalibrateTextPoints, true);
    addPage(p6);

    // Matches the valueChanged slots to the child objects by name, so it has to run after both
    // spin boxes exist and carry their names.
    QMetaObject::connectSlotsByName(this);

    // With no tick done yet, the first one writes the status text whether or not the machine is
    // there, whatever detected says.
    detected = true;
    firstTickDone = false;
    watchTimer = startTimer(kCalibrateWatchMs, Qt::CoarseTimer);
    if (QAbstractButton* next = button(QWizard::NextButton))
        next->setEnabled(false);
}

Tarnix2CalibrateWizard::~Tarnix2CalibrateWizard() = default;

// The page gets the same pointer, as it is the one that reads and writes the offset; the wizard
// keeps its copy only for GetDeviceProfile().
void Tarnix2CalibrateWizard::SetDeviceProfile(DeviceProfile* profile)
{
    device = profile;
    enterPage->SetDeviceProfile(profile);
}

// Copies the card byte by byte and replaces the number behind each 'Z'. "G0Z10" becomes "G0Z26",
// "Z1.5" becomes "Z17.5" because only the whole part is parsed, and "Z50" stays.
QByteArray Tarnix2CalibrateWizard::RewriteCardForTray(const QByteArray& card)
{
    QByteArray out;
    out.reserve(card.size() + card.size() / 8);
    int i = 0;
    while (i < card.size()) {
        const char c = card[i++];
        out += c;
        if (c != 'Z')
            continue;
        // The whole number that follows; a point or a sign ends it and is
        // copied as ordinary text. No digit counts as 0. Heights of the
        // card are small: a run too long to be one is clamped, not wrapped.
        unsigned n = 0;
        while (i < card.size() && card[i] >= '0' && card[i] <= '9') {
            // Below 1000000 one more digit gives at most 9999999, which fits an unsigned. Later
            // digits are left out of n but still consumed, so that none of them is copied behind
            // the new number.
            if (n < 1000000)
                n = n * 10 + unsigned(card[i] - '0');
            ++i;
        }
        out += QByteArray::number(n == kCardParkHeight ? n : n + kCardTrayLift);
    }
    return out;
}

QByteArray Tarnix2CalibrateWizard::CalibrationCard(bool tray)
{
    // Called here too, since this static method can run without a wizard having been built.
    InitTarnixResources();
    QFile file(QStringLiteral(":/res/tarnix/tarnix2-calibration.gc"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray card = file.readAll();
    return tray ? RewriteCardForTray(card) : card;
}

bool Tarnix2CalibrateWizard::validateCurrentPage()
{
    // The card is burned on the way to the page that asks for its lines;
    // when the machine does not take it, the user stays here and retries.
    if (currentId() == EnablePage) {
        const QByteArray card = CalibrationCard(cbSupportHeight->currentIndex() == 1);
        if (!card.isEmpty() && !link.Send(card)) {
            ShowTarnixRefusal(windowTitle(), this);
            return false;
        }
    }
    // The base class asks the page's own validatePage(), through which the enter page stores its
    // average.
    return QWizard::validateCurrentPage();
}

// Only the connect page is watched; before the wizard starts, currentId() is -1 and nothing
// happens either. The text is written when the state changes or on the first tick, while Next is
// set each time.
void Tarnix2CalibrateWizard::WatchConnection()
{
    if (currentId() != ConnectPage)
        return;
    QAbstractButton* next = button(QWizard::NextButton);
    const bool connected = link.Connected();
    if (connected && (!detected || !firstTickDone)) {
        detected = true;
        lblConnectStatus->setText(tr("Tarnix detected. You are ready to start the calibration process."));
    } else if (!connected && (detected || !firstTickDone)) {
        detected = false;
        lblConnectStatus->setText(tr("Tarnix not detected. Ensure it is turned on and connected via USB."));
    }
    // The wizard itself enables Next whenever it enters the page; the watch
    // has the last word on every tick.
    if (next)
        next->setEnabled(detected);
    firstTickDone = true;
}

void Tarnix2CalibrateWizard::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == watchTimer) {
        WatchConnection();
        return;
    }
    QWizard::timerEvent(event);
}

void Tarnix2CalibrateWizard::showEvent(QShowEvent* event)
{
    // Checks at once instead of leaving Next disabled until the first timer tick.
    QWizard::showEvent(event);
    WatchConnection();
}

// Uses the same Average() as the page that stores the value, so label and profile agree: 1.5 and 2
// give 1.75 mm. The number has four significant digits and the decimal sign of the user's locale.
void Tarnix2CalibrateWizard::ShowComputed()
{
    const float average = TarnixEnterCalibratePage::Average(sbCalibrateVertical->value(),
                                                            sbCalibrateHorizontal->value());
    lblComputedCalibration->setText(tr("Computed calibration value: %1 mm").arg(QLocale().toString(average, 'g', 4)));
}

void Tarnix2CalibrateWizard::on_sbCalibrateVertical_valueChanged(double) { ShowComputed(); }
void Tarnix2CalibrateWizard::on_sbCalibrateHorizontal_valueChanged(double) { ShowComputed(); }
