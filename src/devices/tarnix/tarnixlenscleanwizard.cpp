/*
 * Builds the lens-cleaning wizard from a table of eleven pages and a closing one, and lets some of
 * them move the machine. The place in the table becomes the page id, and the id is the step by
 * which TarnixClean_SendGCode picks its commands, so the rows and those switch cases belong
 * together. Going forwards, the page itself sends and stays when refused; going backwards,
 * OnBack() sends first and turns the page only when the machine took the commands. A timer holds
 * Next on the title page until the link reports a connection.
 */
#include "devices/tarnix/tarnixlenscleanwizard.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "devices/tarnix/tarnixcleansendgcode.h"
#include "devices/tarnix/tarnixpagetools.h"
#include "devices/tarnix/tarnixresources.h"

using namespace TarnixPages;

namespace {
constexpr int kCleanWatchMs = 250;
const QSize kCleanPicture(745, 365);

// One row per page, which the constructor turns into a heading, a picture and a body. The strings
// are untranslated literals; the translation is looked up when the page is built.
struct CleanStepPage
{
    const char* object;
    // Has to be true for each row whose id has forward or backward commands, here the ids 0, 2, 3,
    // 9 and 10; a plain page would never send them.
    bool moves;          // a TarnixClean_SendGCode page
    const char* step;    // "STEP 1:" ...; null on the title and last pages
    const char* heading;
    const char* picture;
    const char* body;
};

// The texts are translated in this wizard's context.
const CleanStepPage kCleanPages[] = {
    {"wpTitle_01", true, nullptr,
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "This wizard will guide you through cleaning your Tarnix 2 lens."),
     ":/res/tarnix/000_Title.png",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "<b>IMPORTANT</b><br/>Before you can proceed, your Tarnix 2 must be "
                                                "powered on and connected to Kestrelux.")},
    {"wp_Page_02", false, "STEP 1:", QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "Detach the lens housing."),
     ":/res/tarnix/002_Step_02.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "Locate the set screw on the back of the laser unit.<br/>Loosen this "
                                                "screw with the <b>1.5mm hex tool</b>, releasing the Lens Housing.")},
    {"wp_Page_03", true, "STEP 2:", QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "Remove the lens housing."),
     ":/res/tarnix/003_Step_03.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "Support the <b>Lens Housing</b> with one hand.<br/>Press Continue "
                                                "to raise the Laser Unit and release the Lens Housing.")},
    {"wp_Page_04", true, "STEP 3:", QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "Protect the lens housing."),
     ":/res/tarnix/004_Step_04.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard",
                       "Wrap a sheet of lens tissue around the lens housing. This will prevent you from getting "
                       "fingerprints onto any of the glass surfaces.<br/>Remove the silicone Aperture Nozzle.")},
    {"wp_Page_05", false, "STEP 4:", QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "Remove the Achromatic Lens."),
     ":/res/tarnix/005_Step_05.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard",
                       "Use the lens removal tool to carefully unscrew the lens retaining ring which holds the "
                       "achromatic lens in place.<br/>Always hold the lens by its sides. Never touch the clear "
                       "surfaces with anything other than a lens tissue.")},
    {"wp_Page_06", false, "STEP 5:", QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "Examine the Achromatic Lens."),
     ":/res/tarnix/006_Step_06.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard",
                       "Examine the lens for any signs of scratches or discoloration.<br/>Take note of the surface "
                       "curvature of the two sides of your lens. One side is less curved than the other. When "
                       "returning the lens to the Lens Housing, this flatter side must face downward.")},
    {"wp_Page_07", false, "STEP 6:", QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "Clean the Achromatic Lens."),
     ":/res/tarnix/007_Step_07.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard",
                       "Using a fresh Lens Wipe, clean surfaces of the Achromatic Lens.<br/>Wait for the lens to "
                       "completely dry and then use the pad of the Lens pen to remove any residue that may be left "
                       "behind by the wipe.")},
    {"wp_Page_08", false, "STEP 7:", QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "Re-Install the Achromatic Lens."),
     ":/res/tarnix/008_Step_08.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard",
                       "Return the Achromatic Lens to the Lens Housing, ensuring the flatter of the two sides is "
                       "facing outward.<br/>Fasten Lens Retaining Ring with the Lens Removal Tool.")},
    {"wp_Page_09", false, "STEP 8:", QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "Re-Install the Aperture Nozzle."),
     ":/res/tarnix/009_Step_09.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "Return the Aperture Nozzle to the Lens Housing.<br/>Check to make "
                                                "sure the Aperture Nozzle is seated evenly in its groove.")},
    {"wp_Page_10", true, "STEP 9:", QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "Re-Insert the Lens Housing."),
     ":/res/tarnix/010_Step_10.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard",
                       "Holding the Lens Housing by the Aperture Nozzle, return it to the inside of the Laser "
                       "Unit.<br/>Press Continue to lower the Laser Unit over the Lens Housing.")},
    {"wp_Page_11", true, "STEP 10:", QT_TRANSLATE_NOOP("TarnixLensCleanWizard", "Re-Attach the Lens Housing."),
     ":/res/tarnix/011_Step_11.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard",
                       "Align the set screw and the recess in the lens housing very carefully.<br/>Push the Lens "
                       "housing up until the aperture nozzle is pressed firmly against the Laser Unit and fasten set "
                       "screw.<br/>Remove the hex tool and press Continue.")},
};
} // namespace

TarnixLensCleanWizard::TarnixLensCleanWizard(QWidget* parent, TarnixMachineLink machine)
    : QWizard(parent), link(std::move(machine))
{
    InitTarnixResources();
    setObjectName(QStringLiteral("TarnixLensCleanWizard"));
    setFixedSize(970, 560);
    setWindowTitle(tr("Tarnix 2 Lens Clean Wizard"));
    SetLook(this, QStringLiteral(":/res/tarnix/wizard_background.png"));
    setButtonText(QWizard::NextButton, tr("Continue"));
    setButtonLayout({QWizard::Stretch, QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton});

    // The table texts are marked with this context name and have to be looked up under the same
    // one; the marking alone translates nothing.
    const auto tr2 = [](const char* text) { return QCoreApplication::translate("TarnixLensCleanWizard", text); };
    for (const CleanStepPage& p : kCleanPages) {
        QWizardPage* page = p.moves ? new TarnixClean_SendGCode(this) : new QWizardPage(this);
        page->setObjectName(QLatin1String(p.object));
        const bool title = p.step == nullptr;
        const QString heading = title ? QStringLiteral("<span style=\"font-size:10pt;\">%1</span>").arg(tr2(p.heading))
                                      : QStringLiteral("<span style=\"font-size:10pt;\"><b>%1</b></span><br/>%2")
                                            .arg(tr(p.step), tr2(p.heading));
        AddText(page, page->objectName() + QStringLiteral("_heading"), heading, 0, title);
        AddPicture(page, page->objectName() + QStringLiteral("_picture"), QLatin1String(p.picture), kCleanPicture);
        AddText(page, page->objectName() + QStringLiteral("_body"), tr2(p.body), 0, title);
        // The first page added gets id 0 and each further one the next number: wp_Page_03 is the
        // third row and has id 2. A row put in between shifts the steps of all rows after it.
        addPage(page);
    }
    // The last page: one centred label between spacers.
    auto* last = new TarnixClean_SendGCode(this);
    last->setObjectName(QStringLiteral("wp_Page_12"));
    // The layout is made here so that a stretch can go in ahead of the label.
    auto* box = new QVBoxLayout(last);
    box->addStretch();
    AddText(last, QStringLiteral("wp_Page_12_body"),
            tr("Well done!<br/>The lens cleaning process is now complete.<br/><br/>We recommend performing the "
               "optics calibration process after each<br/>lens cleaning, as the focal point of the laser may have "
               "shifted slightly."),
            12, true);
    box->addStretch();
    // Gets id 11, whose forward commands raise the unit and send it to X0 Y300 when Finish is
    // pressed.
    addPage(last);

    // The ids exist only once the pages are added; until then a page's step is -1, which has no
    // commands. The pages keep the address of the member link, not of the constructor's parameter,
    // which has been moved from.
    for (int id : pageIds())
        if (auto* moving = qobject_cast<TarnixClean_SendGCode*>(page(id))) {
            moving->SetStep(id);
            moving->SetLink(&link);
        }

    // Back goes through the wizard, so that a refused move keeps the page.
    if (QAbstractButton* back = button(QWizard::BackButton)) {
        // QWizard has already connected the button to back(). Left in place, that connection would
        // turn the page whatever OnBack() decided, and an accepted click would go back twice.
        disconnect(back, SIGNAL(clicked()), this, SLOT(back()));
        connect(back, &QAbstractButton::clicked, this, &TarnixLensCleanWizard::OnBack);
    }

    detected = true;
    firstTickDone = false;
    // QObject ends this timer with the wizard. It also ticks on the later pages, where
    // WatchConnection() returns at once.
    watchTimer = startTimer(kCleanWatchMs, Qt::CoarseTimer);
    // Next stays off from here until the first check, which showEvent() makes.
    if (QAbstractButton* next = button(QWizard::NextButton))
        next->setEnabled(false);
}

TarnixLensCleanWizard::~TarnixLensCleanWizard() = default;

// Undoes the move that led to the page. Back on id 3 lowers the unit that going on from id 2 had
// raised, and Back on id 10 raises it after id 9 had lowered it. Pages without backward commands
// just go back.
void TarnixLensCleanWizard::OnBack()
{
    if (auto* moving = qobject_cast<TarnixClean_SendGCode*>(currentPage())) {
        const QByteArray commands = TarnixClean_SendGCode::BackwardCommands(moving->Step());
        if (!commands.isEmpty()) {
            if (!link.Send(commands)) {
                ShowTarnixRefusal(windowTitle(), this);
                return;
            }
            // Has to precede back(): that runs the page's cleanupPage(), which would otherwise
            // send the same commands a second time, and which clears the mark again.
            moving->MarkBackwardSent();
        }
    }
    back();
}

// Acts only on the title page, id 0; on the later pages Next is left to QWizard. After a tick
// detected equals what link.Connected() returned, and Next is set even when nothing changed, since
// QWizard enables the button itself on entering a page.
void TarnixLensCleanWizard::WatchConnection()
{
    if (currentId() != 0)
        return;
    const bool connected = link.Connected();
    if (connected && (!detected || !firstTickDone))
        detected = true;
    else if (!connected && (detected || !firstTickDone))
        detected = false;
    if (QAbstractButton* next = button(QWizard::NextButton))
        next->setEnabled(detected);
    firstTickDone = true;
}

void TarnixLensCleanWizard::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == watchTimer) {
        WatchConnection();
        return;
    }
    QWizard::timerEvent(event);
}

void TarnixLensCleanWizard::showEvent(QShowEvent* event)
{
    // The base class goes first; the check then sets Next without waiting up to 250 ms for a tick.
    QWizard::showEvent(event);
    WatchConnection();
}
