/*
 * Warps the chosen shapes into a trapezoid and shows the result in the document while the user
 * changes the values. SetShapes() has to run before the dialog is shown, because the show makes
 * the first warp; after that each changed value is stored in the opener's Values and warps again.
 * Each warp starts from the original shapes and replaces the previous one, which is held as a
 * pending undo group. The opener fetches that group with TakePendingGroup() and decides whether it
 * stays.
 */
#include "machine/taperwarpdialog.h"

#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>

#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "geometry/shapewarper.h"
#include "services/preferences.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undogroup.h"
#include "ui_taperwarpdialog.h"

TaperWarpDialog::TaperWarpDialog(QWidget* parent, Values* lastValues)
    : QDialog(parent), ui(std::make_unique<Ui::TaperWarpDialog>()), last(lastValues)
{
    ui->setupUi(this);
    const QString picturePath = QStringLiteral(":/res/icons/TaperWarp-Icon.png");
    setWindowIcon(QIcon(picturePath));
    // The picture may be a drawing: read at the size shown, it stays sharp.
    QImageReader reader(picturePath);
    if (reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(QSize(96, 96));
    const QImage picture = reader.read();
    if (!picture.isNull())
        ui->lblImage->setPixmap(QPixmap::fromImage(picture));
    // Setting a widget fires its change slot. The flag makes the slots return early, so that
    // loading the values neither writes them back to the opener nor starts a warp.
    updating = true;
    if (last) {
        ui->cbOrientation->setCurrentIndex(last->orientation);
        ui->sbTopDiam->setValue(last->topDiameter);
        ui->sbBotDiam->setValue(last->bottomDiameter);
        ui->sbLength->setValue(last->length);
    }
    updating = false;
}

TaperWarpDialog::~TaperWarpDialog() = default;

void TaperWarpDialog::SetShapes(const QVector<Shape*>& list)
{
    shapes.clear();
    bool first = true;
    for (Shape* s : list) {
        // A locked shape (or one inside a group) cannot leave the document
        // by itself, so its warped copy would stand beside it: it is left as
        // it is.
        AppState* app = AppState::Current();
        if (!s || s->locked || !app || !app->document || !app->document->ContainsShape(s))
            continue;
        shapes << s;
        const Rect2 b = s->GetBounds();
        if (first)
            bounds = b;
        else
            bounds.IncludeRect(b);
        first = false;
    }
    // Index 0 is the width and 1 the height; the orientation decides which of them runs along the
    // taper.
    extent[0] = bounds.w;
    extent[1] = bounds.h;
}

// Scales the diameter ratio by the share of the object's length that the design covers. With
// diameters 100 and 90, length 150 and a design 75 long: (100 / 90 - 1) * (75 / 150) + 1 = 1.056.
// A design as long as the object gets the full ratio 1.111. The bottom diameter and the length are
// divisors and must not be zero.
double TaperWarpDialog::CorrectionFactor() const
{
    const int o = ui->cbOrientation->currentIndex();
    const double along = o == 0 ? extent[1] : extent[0];
    const double top = ui->sbTopDiam->value();
    const double bottom = ui->sbBotDiam->value();
    const double length = ui->sbLength->value();
    return (top / bottom - 1.0) * (along / length) + 1.0;
}

void TaperWarpDialog::UpdateWarp()
{
    if (shapes.isEmpty())
        return;
    const int o = ui->cbOrientation->currentIndex();
    const double across = o == 0 ? extent[0] : extent[1];
    const double k = CorrectionFactor();
    ui->lblCorrection->setText(tr("Correction: %0").arg(k * 100.0));

    const Preferences* prefs = AppState::Current() ? AppState::Current()->preferences.get() : nullptr;
    const bool mirrorX = prefs && prefs->MirrorX;
    const bool mirrorY = prefs && prefs->MirrorY;
    ShapeWarper warper;
    warper.rect = bounds;
    warper.sources = shapes;
    warper.ResetCorners();
    // Half the length of the scaled edge, laid out from the centre so that the trapezoid stays
    // symmetrical. A design 80 wide with k = 1.056 gets corners about 42.2 to either side of the
    // centre.
    const float half = float(k * across / 2.0);
    const float cx = bounds.x + bounds.w / 2.0f;
    const float cy = bounds.y + bounds.h / 2.0f;
    // Corners: 0 (x, y), 1 (x, y + h), 2 (x + w, y), 3 (x + w, y + h).
    if (o == 0) {
        // Only one edge moves, the opposite one keeps its size: corners 0 and 2 at y, or 1 and 3
        // at y + h when Y is mirrored.
        const int a = mirrorY ? 1 : 0, b = mirrorY ? 3 : 2;
        warper.corners[a].x = cx - half;
        warper.corners[b].x = cx + half;
    } else {
        // Orientation 1 scales the edge at x + w and the other sideways one the edge at x; a
        // mirrored X swaps the two.
        const bool largerX = (o == 1) != mirrorX;
        const int a = largerX ? 2 : 0, b = largerX ? 3 : 1;
        warper.corners[a].y = cy - half;
        warper.corners[b].y = cy + half;
    }

    // Pictures are warped too: a taper bends a photo as much as a cut line.
    QString refusal;
    const bool warped = warper.WarpShapes(true, &refusal) && !warper.results.empty();
    // The previous warp is taken back before the new group is built, else its copies would stay
    // beside the new ones. This also happens when the new warp failed, so no outdated result
    // remains pending.
    if (pendingGroup) {
        pendingGroup->Undo();
        pendingGroup.reset();
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(warped);
    if (!warped) {
        ui->lblCorrection->setText(refusal.isEmpty() ? tr("Nothing can be warped.") : refusal);
        return;
    }
    // A picture that could not be resampled stays as it was (only the
    // shapes that gave a copy leave the design); say why.
    if (!refusal.isEmpty())
        ui->lblCorrection->setText(ui->lblCorrection->text() + QLatin1Char('\n') + refusal);
    // The pointers are collected before the results are moved into the undo step below, which
    // empties the list. The shapes themselves stay at the same address, so the selection step can
    // use them.
    QVector<Shape*> copies;
    for (const auto& s : warper.results)
        copies << s.get();
    auto group = std::make_unique<UndoGroup>(tr("Warp shapes"));
    group->AddNewest(std::make_unique<UndoAddNewShapes>(std::move(warper.results), nullptr));
    group->AddNewest(std::make_unique<UndoChangeSelection>(copies));
    // Only sources that gave a copy are removed; a shape that could not be warped keeps its place
    // in the design.
    group->AddNewest(std::make_unique<UndoDeleteShapes>(warper.warpedSources, false));
    pendingGroup = std::move(group);
    SendLaserEvent(LaserEventId::Redraw);
}

// Leaves the dialog without a pending group, so a later UpdateWarp() does not undo a warp the
// opener has taken.
std::unique_ptr<UndoGroup> TaperWarpDialog::TakePendingGroup() { return std::move(pendingGroup); }

void TaperWarpDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    UpdateWarp();
}

void TaperWarpDialog::on_cbOrientation_currentIndexChanged(int index)
{
    if (updating)
        return;
    // Stored before the warp, so the opener has the new value even when the warp is refused.
    if (last)
        last->orientation = index;
    UpdateWarp();
}

void TaperWarpDialog::on_sbTopDiam_valueChanged(double value)
{
    if (updating)
        return;
    if (last)
        last->topDiameter = value;
    UpdateWarp();
}

void TaperWarpDialog::on_sbLength_valueChanged(double value)
{
    if (updating)
        return;
    if (last)
        last->length = value;
    UpdateWarp();
}

void TaperWarpDialog::on_sbBotDiam_valueChanged(double value)
{
    if (updating)
        return;
    if (last)
        last->bottomDiameter = value;
    UpdateWarp();
}
