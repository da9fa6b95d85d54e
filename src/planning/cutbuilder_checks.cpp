/*
 * Goes over a cut plan's entries and settings and stops for the user's answer when something looks
 * likely to cut badly. The first method rebuilds the entry list and can hand open fill shapes back
 * as a selection. The second leaves the entries as they are and gathers warning lines, shown
 * together in one message. Both return true to go on and false to stop.
 */
#include <QCoreApplication>
#include <QProgressDialog>
#include <QSet>
#include <QVector>
#include <algorithm>

#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "planning/cutbuilder.h"

namespace {

// Free functions have no tr(), so the context is named here. The lookup goes by context and text:
// changing either without the translation files shows the untranslated text.
QString TrCheck(const char* text, const char* comment = nullptr)
{
    return QCoreApplication::translate("CutBuilder", text, comment);
}

// All markers are filled in one pass, so a layer name holding "%" text is
// shown as it is.
QString LayerLine(const QString& format, const CutSetting& s)
{
    // A setting without a layer entry is shown as number 0. The sub-layer is passed only if the
    // format has a %3, since Qt warns about an argument that has no marker.
    const LayerEntry* entry = s.GetLayerEntry();
    const QString number = QString::number(entry ? entry->index : 0, 10);
    if (format.contains(QLatin1String("%3")))
        return format.arg(number, s.name, QString::number(s.subLayerIndex + 1, 10));
    return format.arg(number, s.name);
}

// Min equal to max on a laser that is switched on.
bool MinEqualsMax(const SubLayer& sub)
{
    // Values of a switched-off laser don't count: laser 1 off at 20/20 with laser 2 on at 10/50
    // gives false.
    return (sub.enableLaser1 && sub.minPower == sub.maxPower) || (sub.enableLaser2 && sub.minPower2 == sub.maxPower2);
}

bool MinIsZero(const SubLayer& sub)
{
    return (sub.enableLaser1 && sub.minPower == 0.0f) || (sub.enableLaser2 && sub.minPower2 == 0.0f);
}

bool HasScaledPower(PathShape* outline)
{
    // One vertex with a c0x other than 1.0 settles it; an outline without vertices counts as
    // unscaled.
    for (int i = 0; i < outline->verts.Size(); ++i)
        if (outline->verts[i].c0x != 1.0f)
            return true;
    return false;
}

void AddOnce(QVector<const CutSetting*>& list, const CutSetting* s)
{
    if (!list.contains(s))
        list.append(s);
}

} // namespace

bool CutBuilder::CheckOpenFillShapes()
{
    // One walk from the end: entries that go are left out of the list
    // built anew, and each source is kept once, at its last entry's place
    // (no removal or search per entry, which would take the square of the
    // plan's size).
    int count = 0;
    QList<Shape*> kept;
    kept.reserve(shapes.size());
    QSet<Shape*> seen;
    QVector<Shape*> open;
    for (int i = shapes.size() - 1; i >= 0; --i) {
        Shape* e = shapes.at(i);
        if (!e)
            continue;
        // The old list still holds the deleted pointer until kept replaces it after the walk, so
        // nothing in between may read this slot again.
        if (!e->layer) {
            DeleteEntry(e);
            continue;
        }
        kept.append(e);
        if (e->GetType() != ShapeType::Path || !e->layer->HasAnyFill())
            continue;
        if (static_cast<PathShape*>(e)->IsSingleClosedLoop())
            continue;
        ++count;
        // The count is per entry, the selection per source. With entries A1, B1, A2 from sources A
        // and B, count is 3 and the walk collects A, B, which the reversal below turns into B, A.
        Shape* source = sourceShapes.Value(e);
        if (source && !seen.contains(source)) {
            seen.insert(source);
            open.append(source);
        }
    }
    std::reverse(kept.begin(), kept.end());
    shapes = kept;
    std::reverse(open.begin(), open.end());
    if (count == 0)
        return true;

    const int choice = MessageBoxWarningChoice(
        TrCheck("Open shapes skipped", "shapes that were unconnected / left open will be skipped"),
        TrCheck("%1 shape(s) were set to fill, but weren't closed.\nThese have been removed as they cause "
           "problems.\n\nContinue?")
            .arg(QString::number(count, 10)),
        TrCheck("Continue"), TrCheck("Show me", "show me what is causing the problem"), TrCheck("Cancel"), 1);
    if (choice == 0)
        return true;
    // Answers follow the button order: 0 continues, 1 selects the shapes and stops, anything else
    // just stops.
    if (choice != 1)
        return false;

    // A source may itself be one of the builder's temporaries; those are taken out before the rest
    // is selected.
    for (const auto& t : temporaries)
        open.removeAll(t.get());
    SelectOpenShapes(open);
    showOpenShapes = true;
    return false;
}

bool CutBuilder::RunPreflightChecks(Protocol* protocol, QProgressDialog* progress)
{
    for (const auto& sp : settings) {
        const CutSetting* s = sp.get();
        if (!s || s->subLayers.isEmpty())
            continue;
        const SubLayer& sub = s->GetSubLayer();
        if (s->HasLine() && (sub.leadIn || sub.leadOut) && sub.leadLength < 0.01f)
            warnings.append(LayerLine(TrCheck("Layer %1 (%2) has Lead In/Out enabled, but with zero length"), *s));
        if (s->IsImage() && s->ditherMode == ImageMode::Slice3D && sub.numPasses == 1)
            warnings.append(LayerLine(TrCheck("Layer %1 (%2) is set to 3D Slice, but is set to a single pass"), *s));
    }

    QVector<const CutSetting*> grayscale;
    QVector<const CutSetting*> powerScale;
    QVector<const CutSetting*> zeroMinimum;
    // Without a protocol, or with one lacking min power, the power scale and zero minimum checks
    // are skipped; the grayscale check still runs.
    const bool minPower = protocol && protocol->SupportsMinPower();
    for (Shape* e : std::as_const(shapes)) {
        if (!e || !e->layer || e->layer->subLayers.isEmpty())
            continue;
        const CutSetting* s = e->layer;
        const SubLayer& sub = s->GetSubLayer();
        if (e->GetType() == ShapeType::Bitmap && s->ditherMode == ImageMode::Grayscale && MinEqualsMax(sub))
            AddOnce(grayscale, s);
        PathShape* outline = e->GetPath();
        if (!outline || outline->verts.Size() == 0 || !minPower)
            continue;
        if (MinEqualsMax(sub) && HasScaledPower(outline))
            AddOnce(powerScale, s);
        if (MinIsZero(sub))
            AddOnce(zeroMinimum, s);
    }
    // Both lists share one heading, so a layer found in both is named twice.
    if (!powerScale.isEmpty() || !grayscale.isEmpty()) {
        warnings.append(TrCheck("Shapes on the following layers have power scale applied,\nbut Min Power is set "
                           "equal to Max Power:"));
        for (const CutSetting* s : std::as_const(powerScale))
            warnings.append(LayerLine(QStringLiteral("  %1 : %2"), *s));
        for (const CutSetting* s : std::as_const(grayscale))
            warnings.append(LayerLine(QStringLiteral("  %1 : %2"), *s));
    }
    if (!zeroMinimum.isEmpty()) {
        warnings.append(TrCheck("The following layer(s) have Power Min set to 0,\nwhich could cause the laser tube "
                           "not to fire:"));
        for (const CutSetting* s : std::as_const(zeroMinimum)) {
            // Index 0 shows the layer alone; index 2 reads as sub-layer 3.
            if (s->subLayerIndex < 1)
                warnings.append(LayerLine(QStringLiteral("  %1 : %2"), *s));
            else
                warnings.append(LayerLine(QStringLiteral("  %1 : %2  (sub-layer %3)"), *s));
        }
    }
    // The list isn't cleared here, so warnings added earlier also bring up the message.
    if (warnings.isEmpty())
        return true;

    // Read before close(), which cancels the dialog and resets its value.
    const int value = progress ? progress->value() : 0;
    if (progress)
        progress->close();
    QString text;
    for (const QString& w : std::as_const(warnings))
        text += w + QLatin1Char('\n');
    text += QLatin1Char('\n');
    text += TrCheck("Do you wish to continue?");
    if (!MessageBoxWarning(TrCheck("Troubleshooting"), text, true, false))
        return false;
    if (progress) {
        progress->open();
        // reset() clears the cancelled state left by close(), but also drops the value and may
        // hide the dialog, so setValue() and show() must follow it.
        progress->reset();
        progress->setValue(value);
        progress->show();
    }
    return true;
}
