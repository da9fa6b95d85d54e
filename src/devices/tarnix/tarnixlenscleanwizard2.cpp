/*
 * Builds a step-by-step picture guide from a constant table, one wizard page per row, each with a
 * heading, a picture and a body text. The constructor makes all the pages; after that QWizard's
 * own buttons do the paging and no page has code of its own. The table holds untranslated literals
 * that are looked up while the pages are built, so a translator has to be installed before the
 * wizard is created.
 */
#include "devices/tarnix/tarnixlenscleanwizard2.h"

#include <QCoreApplication>
#include <QLabel>

#include "devices/tarnix/tarnixpagetools.h"
#include "devices/tarnix/tarnixresources.h"

using namespace TarnixPages;

namespace {
// Upper limit for a step's picture. It has to leave room for the heading, the body and the buttons
// in the fixed 970 by 560 window.
const QSize kClean2Picture(745, 365);

struct Clean2Page
{
    // Names the page and, with a suffix, its labels: "wp_Page_01" gives "wp_Page_01_heading",
    // "wp_Page_01_picture" and "wp_Page_01_body".
    const char* object;
    // The bold part of the heading line. The heading follows it with nothing in between, so the
    // strings carry their own separator: "Step 1" and ": Remove the lens" read "Step 1: Remove the
    // lens".
    const char* step;
    const char* heading;
    const char* picture;
    const char* body;
};

// The macro only marks a string for extraction. Its context must stay the same as the one used for
// the lookup in the constructor, or the text appears untranslated.
const Clean2Page kClean2Pages[] = {
    {"wp_Page_01", QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", "Step 1"),
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", ": Remove the lens"), ":/res/tarnix/t2_cleanG2_1.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", "Remove the silicone nozzle.<br/>Unscrew the lens cap by turning "
                                                 "it in a clockwise direction.")},
    {"wp_Page_02", QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", "Step 2:"),
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", "  Lens orientation"), ":/res/tarnix/t2_cleanG2_2.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", "Note the lens orientation, and position of the O-ring.")},
    {"wp_Page_03", QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", "Step 3"),
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", ": Clean the lens"), ":/res/tarnix/t2_cleanG2_3.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", "Using a fresh lens wipe, gently clean the surfaces of the "
                                                 "lens.<br/>Once the lens is dry, use a sheet of lens tissue to "
                                                 "remove any residue.")},
    {"wp_Page_04", QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", "Step 4"),
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", ": Reassemble the lens cap."), ":/res/tarnix/t2_cleanG2_2.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", "Place the O-ring and lens back into the lens cap.<br/>Ensure the "
                                                 "curved side of the lens is facing as shown.")},
    {"wp_Page_05", QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", "Step 5"),
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", ": Reinstall lens."), ":/res/tarnix/t2_cleanG2_5.jpg",
     QT_TRANSLATE_NOOP("TarnixLensCleanWizard2", "Reinstall lens by screwing it counter-clockwise into the lens "
                                                 "housing.  Do not over-tighten.<br/>Reinstall silicone nozzle.")},
};
} // namespace

TarnixLensCleanWizard2::TarnixLensCleanWizard2(QWidget* parent) : QWizard(parent)
{
    // Must come before the background and the page pictures are loaded, since their ":/res" paths
    // resolve only once the resources are registered.
    InitTarnixResources();
    setObjectName(QStringLiteral("TarnixLensCleanWizard2"));
    setFixedSize(970, 560);
    setWindowTitle(tr("Tarnix 2 Lens Clean Wizard (Gen 2)"));
    SetLook(this, QStringLiteral(":/res/tarnix/wizard_background.png"));
    setButtonText(QWizard::NextButton, tr("Continue"));
    setButtonLayout({QWizard::Stretch, QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton});
    const auto t = [](const char* text) { return QCoreApplication::translate("TarnixLensCleanWizard2", text); };
    // Table order is page order: addPage gives each page a higher id than the one before, and
    // QWizard by default goes on to the next higher id.
    for (const Clean2Page& p : kClean2Pages) {
        auto* page = new QWizardPage(this);
        page->setObjectName(QLatin1String(p.object));
        // Both parts go into one arg() call, so a percent sign in a translated step is not taken
        // for a placeholder.
        AddText(page, page->objectName() + QStringLiteral("_heading"),
                QStringLiteral("<b>%1</b>%2").arg(t(p.step), t(p.heading)), 10, false);
        AddPicture(page, page->objectName() + QStringLiteral("_picture"), QLatin1String(p.picture), kClean2Picture);
        AddText(page, page->objectName() + QStringLiteral("_body"), t(p.body), 10, true);
        addPage(page);
    }
}

TarnixLensCleanWizard2::~TarnixLensCleanWizard2() = default;
