// Filling the layer settings editors from the working layer and writing the
// form back: one pass over the binding table each way. A field is written
// back only when this refresh filled its widget and the user changed what it
// showed (or the fill had to bring the value into the widget's range), so an
// untouched form returns the layer exactly as it was.
#include "layers/cutsettingeditbase.h"

#include "devicecore/deviceprofile.h"
#include "document/cuttypes.h"
#include "foundation/displayunits.h"
#include "controller/protocol.h"
#include "layers/editorbinding.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>

#include <cmath>

namespace {

using Conv = EditorBinding::Conv;
using When = EditorBinding::When;

// Reads a widget's value in the form that filled keeps for comparison. Check boxes and radio
// buttons are both QAbstractButton and give a bool. A null pointer or another kind of widget gives
// an invalid QVariant.
QVariant ReadBound(const QWidget* w)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->isChecked();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->isChecked();
    if (auto* d = qobject_cast<const QDoubleSpinBox*>(w))
        return d->value();
    if (auto* s = qobject_cast<const QSpinBox*>(w))
        return s->value();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentIndex();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    return {};
}

// Shows a value; true when the widget's range made it show another one.
bool ShowBound(QWidget* w, const QVariant& v)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setChecked(v.toBool());
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setChecked(v.toBool());
    } else if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) {
        const double x = v.toDouble();
        // Half of the last shown digit is allowed, so plain rounding does not count as clamping.
        // With two decimals the slack is 0.005: for a minimum of 0.02, a value of 0.016 is only
        // rounded, while 0.01 is reported as clamped.
        const double slack = 0.5 * std::pow(10.0, -d->decimals());
        d->setValue(x);
        return x < d->minimum() - slack || x > d->maximum() + slack;
    } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
        const double x = v.toDouble();
        s->setValue(int(std::lround(x)));
        // The same half step for whole numbers: with a maximum of 100, 100.4 is only rounded,
        // while 101 is clamped.
        return x < s->minimum() - 0.5 || x > s->maximum() + 0.5;
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A value without an item shows none; the field keeps its value.
        const int i = v.toInt();
        c->setCurrentIndex(i >= 0 && i < c->count() ? i : -1);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(v.toString());
    }
    return false;
}

// Display modes 4 and 5 leave scan intervals in millimetres as stored, even though other lengths
// are still multiplied by the distance factor.
bool IntervalStaysMetric()
{
    const int mode = CurrentDisplayUnits().mode;
    return mode == 4 || mode == 5;
}

// Decides whether a table row belongs to the page of a cut type. Fill and Offset Fill share the
// scan page, and a type that is neither of these nor an image counts as a line. Offset Fill
// therefore matches Scan, LineScan and NotImage, but not Fill.
bool OnPage(EditorBinding::Page rowPage, int type)
{
    using P = EditorBinding::Page;
    const bool scan = type == CutType::Fill || type == CutType::OffsetFill;
    const bool image = type == CutType::Image;
    switch (rowPage) {
    case P::Any: return true;
    case P::Line: return !scan && !image;
    case P::Scan: return scan;
    case P::Image: return image;
    case P::LineScan: return !image;
    case P::Fill: return type == CutType::Fill;
    case P::NotImage: return !image;
    }
    return false;
}

// The shown value of a stored number.
double Shown(Conv conv, double stored)
{
    // The units are read at the time of the call, so the result follows the current display
    // setting. DpiInterval is not converted here: FillFromTable first turns the DPI into an
    // interval and then asks for Interval.
    const DisplayUnits& units = CurrentDisplayUnits();
    switch (conv) {
    case Conv::Length: return stored * units.distanceFactor;
    case Conv::Speed: return stored * units.speedFactor;
    case Conv::Interval: return IntervalStaysMetric() ? stored : stored * units.distanceFactor;
    case Conv::KHz: return stored / 1000.0;
    default: return stored;
    }
}

// The stored value of a shown number.
double Stored(Conv conv, double shown)
{
    // Reverses Shown. The frequency is rounded to a whole number, which removes the floating-point
    // remainder of the multiplication: 20.5 shown becomes 20500 stored.
    const DisplayUnits& units = CurrentDisplayUnits();
    switch (conv) {
    case Conv::Length: return shown / units.distanceFactor;
    case Conv::Speed: return shown / units.speedFactor;
    case Conv::Interval:
    case Conv::DpiInterval: return IntervalStaysMetric() ? shown : shown / units.distanceFactor;
    case Conv::KHz: return std::round(shown * 1000.0);
    default: return shown;
    }
}

} // namespace

// The one place where the gantry and galvo tables part. Filling and committing both go through it,
// so they work on the same rows.
const QVector<EditorBinding>& CutSettingEditBase::Bindings() const
{
    return IsGalvoEditor() ? GalvoBindings() : GantryBindings();
}

// Evaluates a row's condition at the moment of the call. PerforateChecked and TimingOverride read
// check boxes on the form, so their answer during a fill depends on what those boxes already show.
bool CutSettingEditBase::Holds(int whenValue) const
{
    const When when = When(whenValue);
    switch (when) {
    case When::Always: return true;
    case When::Never: return false;
    case When::UOffset: return Supports(&Protocol::SupportsUAxis);
    case When::Frequency:
        return IsGalvoEditor() ? protocol && protocol->SupportsFrequency() : Supports(&Protocol::SupportsFrequency);
    case When::PPI: return Supports(&Protocol::SupportsPPI);
    case When::DotMode: return Supports(&Protocol::SupportsDotMode);
    case When::TarnixPro: return ProtocolName() == QLatin1String("Tarnix Pro");
    case When::NotTarnixPro: return ProtocolName() != QLatin1String("Tarnix Pro");
    case When::AirAssistPower: return Supports(&Protocol::SupportsBlowerSpeed);
    case When::AirAssistPowerShown: return Supports(&Protocol::SupportsBlowerSpeed) && !BeginnerMode();
    case When::TabsShown:
    case When::PerforationShown: return IsGalvoEditor() || !BeginnerMode();
    case When::PerforateChecked: return Checked("cbPerforationMode");
    case When::QPulseDevice: {
        bool on = false;
        if (DeviceProfile* device = Device())
            device->GetBool(QStringLiteral("EnableQPulse"), on);
        return on;
    }
    // Needs more than one laser, and a laser mask other than exactly 1.
    case When::MultiLaser: return protocol && protocol->GetLaserCount() > 1 && protocol->GetLaserMask() != 1;
    case When::QPulseWidth: return protocol && protocol->SupportsQPulseWidth();
    case When::SecondSource: return protocol && protocol->SupportsSecondSource() && protocol->HasSecondSource();
    // timingToggling makes the condition hold even while the override box is unchecked.
    case When::TimingOverride: return Checked("cbOverrideTiming") || timingToggling;
    }
    return false;
}

// A name the current form does not have is skipped, which lets shared code address widgets that
// only one of the editors contains.
void CutSettingEditBase::Show(const char* name, bool shown) const
{
    if (QWidget* w = W(name))
        w->setVisible(shown);
}

void CutSettingEditBase::Enable(const char* name, bool enabled) const
{
    if (QWidget* w = W(name))
        w->setEnabled(enabled);
}

// Works for buttons and checkable group boxes alike. A missing widget counts as unchecked.
bool CutSettingEditBase::Checked(const char* name) const
{
    QWidget* w = W(name);
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->isChecked();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->isChecked();
    return false;
}

// Takes the value the widget shows now as its baseline, so a later commit writes the field only if
// the value changes after this call.
void CutSettingEditBase::NoteFilled(QWidget* widget)
{
    if (widget)
        filled[widget] = Filled{ReadBound(widget), false};
}

// Without a record the commit passes the widget over, and the layer keeps its stored value
// whatever the widget shows.
void CutSettingEditBase::ForgetFilled(QWidget* widget)
{
    filled.remove(widget);
}

// Retakes the baselines but leaves the clamped flags alone, so a value the fill had to limit is
// still written at the next commit.
void CutSettingEditBase::SnapshotFilled()
{
    for (auto it = filled.begin(); it != filled.end(); ++it)
        it->shown = ReadBound(it.key());
}

// Puts the stored values into the widgets, one table row at a time. ApplyRanges must have run
// before, because both the shown value and the clamped flag depend on the range of the box.
void CutSettingEditBase::FillFromTable(const SubLayer& sub)
{
    for (const EditorBinding& row : Bindings()) {
        // Const rows have nothing to show; they matter only when the form is written back.
        if (row.conv == Conv::Const || !Holds(int(row.fill)))
            continue;
        QWidget* w = W(row.widget);
        const EditorFieldRef field = EditorFieldRef::Find(row.key);
        if (!w || !field.IsValid())
            continue;
        const double stored = field.Number(workingSetting, sub);
        bool clamped = false;
        switch (row.conv) {
        case Conv::Text: ShowBound(w, field.Text(workingSetting, sub)); break;
        case Conv::Bool: ShowBound(w, stored != 0.0); break;
        case Conv::NotBool: ShowBound(w, stored == 0.0); break;
        case Conv::Radio:
            // Exclusive radios: only the one of the value is checked.
            if (std::lround(stored) == std::lround(row.value))
                ShowBound(w, true);
            break;
        case Conv::Index: ShowBound(w, int(std::lround(stored))); break;
        case Conv::DpiInterval: {
            // The layer stores DPI while the box shows the line distance: 254 DPI gives 25.4 / 254
            // = 0.1 mm. A DPI of zero leaves the box as it was and avoids the division.
            const float dpi = workingSetting.dpi;
            if (dpi > 0.0f)
                ShowBound(w, Shown(Conv::Interval, 25.4 / dpi));
            break;
        }
        default:
            // Only the clamps the form makes on purpose (a speed above the
            // machine's, a frequency outside the source's range) are
            // stored; any other value outside a box's range stays as it is
            // until the user changes the box.
            clamped = ShowBound(w, Shown(row.conv, stored)) && (row.conv == Conv::Speed || row.conv == Conv::KHz);
            break;
        }
        // The baseline stays empty until SnapshotFilled reads it at the end of the refresh, since
        // later steps can still change the widget. Only the clamped flag is final here.
        filled[w] = Filled{QVariant(), clamped};
    }
}

// Writes the changed widgets back into workingSetting and the given sub-layer. It must be the
// sub-layer the form was last filled from, because the baselines in filled belong to that one.
void CutSettingEditBase::CommitFromTable(SubLayer& sub)
{
    // The page is that of the type the sub-layer had when the form was filled.
    const int type = sub.type;
    for (const EditorBinding& row : Bindings()) {
        // The commit condition is separate from the fill condition, so a row can be shown without
        // being written, or the other way round.
        if (!OnPage(row.page, type) || !Holds(int(row.commit)))
            continue;
        const EditorFieldRef field = EditorFieldRef::Find(row.key);
        if (!field.IsValid())
            continue;
        // Sets a fixed value whenever page and condition fit, with no widget or baseline involved.
        if (row.conv == Conv::Const) {
            field.SetNumber(workingSetting, sub, row.value);
            continue;
        }
        QWidget* w = W(row.widget);
        const auto it = w ? filled.constFind(w) : filled.constEnd();
        if (it == filled.constEnd())
            continue; // not filled by this refresh: the field keeps its value
        const QVariant now = ReadBound(w);
        // A stored 0.12345 that a two-decimal box shows as 0.12 would otherwise shrink to 0.12 on
        // a plain OK. A clamped value is written even when untouched, so the layer then holds the
        // limited value on display.
        if (now == it->shown && !it->clamped)
            continue; // untouched: keep the stored value, unrounded
        switch (row.conv) {
        case Conv::NotBool: break;
        case Conv::Text: field.SetText(workingSetting, sub, now.toString()); break;
        case Conv::Bool: field.SetNumber(workingSetting, sub, now.toBool() ? 1.0 : 0.0); break;
        case Conv::Radio:
            // When the choice moves, two radios have changed. Only the newly checked one carries
            // the value to store; the one that was switched off is ignored.
            if (now.toBool())
                field.SetNumber(workingSetting, sub, row.value);
            break;
        case Conv::Index:
            // An index of -1 means the stored value has no item in the list, so there is nothing
            // to write.
            if (now.toInt() >= 0)
                field.SetNumber(workingSetting, sub, now.toInt());
            break;
        default: field.SetNumber(workingSetting, sub, Stored(row.conv, now.toDouble())); break;
        }
    }
    // What the layer holds now is what the form shows.
    for (auto f = filled.begin(); f != filled.end(); ++f) {
        // Make Default commits and leaves the form in use. With fresh baselines a following OK
        // writes only what was changed in between.
        f->shown = ReadBound(f.key());
        f->clamped = false;
    }
}

// Sets limits, decimals and unit labels for the current display units, device and editor. It
// belongs before the fill: a range set afterwards could alter a value already shown without
// marking it as clamped.
void CutSettingEditBase::ApplyRanges()
{
    const DisplayUnits& units = CurrentDisplayUnits();
    auto dist = [&](const char* name, float min, float max, float step, int decimals) {
        if (auto* box = Find<QDoubleSpinBox>(name))
            SetupDistanceSpinBox(box, min, max, step, decimals);
    };
    auto label = [&](const char* name, const QString& text) {
        if (auto* l = Find<QLabel>(name))
            l->setText(text);
    };
    const QString length = units.distanceLabel;
    if (auto* speed = Find<QDoubleSpinBox>("sbSpeed")) {
        if (IsGalvoEditor()) {
            // This limit applies when there is no protocol or no device to ask.
            float maxSpeed = 7000.0f;
            if (protocol)
                if (DeviceProfile* device = Device())
                    device->GetFloat(QStringLiteral("MaxSpeed"), maxSpeed);
            SetupSpeedSpinBox(speed, 0.1f, maxSpeed, 5.0f, 1);
            label("lblSpeed_Unit", units.speedLabel);
        } else {
            SetupSpeedSpinBox(speed, 0.02f, 15000.0f, 5.0f, 2);
            label("lblSpeed", tr("Speed (%1)").arg(units.speedLabel));
        }
    }
    const float intervalMin = IsGalvoEditor() ? 0.001f : 0.01f;
    // With metric intervals the labels keep the text they already have.
    if (!IntervalStaysMetric()) {
        label("lblLineInterval", tr("Line Interval (%1)").arg(length));
        label("lblImgInterval", tr("Line Interval (%1)").arg(length));
    }
    // The galvo editor sets its interval range in all display modes because its minimum is finer,
    // 0.001 instead of 0.01. The gantry editor leaves the boxes alone while intervals stay metric.
    if (!IntervalStaysMetric() || IsGalvoEditor()) {
        dist("sbInterval", intervalMin, 100.0f, 0.01f, 4);
        dist("sbImgInterval", intervalMin, 100.0f, 0.01f, 4);
    }
    if (IsGalvoEditor()) {
        if (auto* lpi = Find<QDoubleSpinBox>("sbLinesPerInch")) {
            lpi->setDecimals(3);
            // The upper end matches the smallest galvo interval: 25.4 / 0.001 is about 25400 lines
            // per inch.
            lpi->setRange(1.0, 25399.998046875);
            lpi->setSingleStep(20.0);
        }
    }
    for (const char* name : {"sbZOffset", "sbZOffset_Scan", "sbZOffset_Img"})
        dist(name, -100.0f, 100.0f, 1.0f, 2);
    for (const char* name : {"lblZOffset", "lblZOffset_Scan", "lblZOffset_Img"})
        label(name, tr("Z Offset (%1)").arg(length));
    for (const char* name : {"sbZPassStep", "sbZPassStep_Scan"})
        dist(name, -10.0f, 10.0f, 0.5f, 2);
    for (const char* name : {"lblZPassStep", "lblZPassStep_Scan"})
        label(name, tr("Z step per pass (%1)").arg(length));
    for (const char* name : {"sbUOffset", "sbUOffset_Scan", "sbUOffset_Img"})
        dist(name, -500.0f, 500.0f, 1.0f, 2);
    dist("sbKerf", -5.0f, 5.0f, 0.025f, 3);
    // In beginner mode the gantry editor leaves the kerf label untouched.
    if (IsGalvoEditor() || !BeginnerMode())
        label("lblKerf", tr("Kerf offset (%1)").arg(length));
    dist("sbOvercut", 0.0f, 50.0f, 0.05f, 2);
    //: over-cut - cut past the end of a shape
    label("lblOvercut", tr("Overcut (%1)").arg(length));
    dist("sbPerfCut", 0.01f, 1000.0f, 0.1f, 2);
    dist("sbPerfSkip", 0.01f, 1000.0f, 0.1f, 2);
    dist("sbDotSpacing", 0.01f, 1000.0f, 0.05f, 2);
    dist("sbTabSize", 0.1f, 100.0f, 0.1f, 2);
    label("lblTabSize", tr("Tab Size (%1)").arg(length));
    // The tab size's own minimum follows once the size is shown.
    dist("sbTabSpacing", 0.0f, 2000.0f, 1.0f, 2);
    dist("sbLeadLength", 0.0f, 50.0f, 0.1f, 1);
    dist("sbRampLength", 0.0f, 10.0f, 0.25f, 2);
    dist("sbRampLength_Image", 0.0f, 10.0f, 0.25f, 2);

    if (IsGalvoEditor()) {
        if (auto* freq = Find<QDoubleSpinBox>("sbFrequency")) {
            // The range 20 to 80 is used when there is no device profile. The box works in kHz,
            // while the layer stores a thousand times that number.
            float minFreq = 20.0f;
            float maxFreq = 80.0f;
            if (DeviceProfile* device = Device()) {
                device->GetFloat(QStringLiteral("Laser_MinFreq"), minFreq);
                device->GetFloat(QStringLiteral("Laser_MaxFreq"), maxFreq);
            }
            freq->setRange(minFreq, maxFreq);
        }
        if (auto* pulse = Find<QDoubleSpinBox>("sbQPulseWidth"); pulse && protocol && protocol->SupportsQPulseWidth()) {
            const bool fine = protocol->UsesFinePulseWidth();
            // The decimals come first because the box rounds its minimum to them: with no
            // decimals, 0.05 would become 0.
            pulse->setDecimals(fine ? 2 : 0);
            pulse->setMinimum(fine ? 0.05 : 1.0);
        }
    }
}

// Rebuilds the whole form from workingSetting. The order matters: pick the sub-layer, set the
// ranges, fill, apply visibility and enabling, and take the baselines last. Values typed since the
// last commit are not saved here, so a caller that wants to keep them has to commit first.
void CutSettingEditBase::RefreshForm()
{
    if (updating)
        return;
    // In library mode no link is looked up, so the form is treated as unlinked.
    const bool linked = !libraryMode && workingSetting.ResolveLink(Library());
    UpdateLinkLabel(linked);
    // Starts from the enabled state, which clears what an earlier linked layer left behind. A
    // linked layer is locked again further down, after the enabling rules have run, so that they
    // cannot unlock its controls.
    SetLinkedControlsEnabled(true);
    RebuildSubLayerTabs(-1);

    auto* tabs = Find<QTabBar>("tabCuts");
    // A form without the tab bar edits the first sub-layer, and an index outside the list falls
    // back to it too.
    currentSubLayer = tabs ? tabs->currentIndex() : 0;
    if (currentSubLayer < 0 || currentSubLayer >= workingSetting.subLayers.size())
        currentSubLayer = 0;
    const SubLayer sub = workingSetting.subLayers.at(currentSubLayer);
    UpdateSubLayerControls();
    // While this is set, the coupled boxes do not react to each other, so filling the interval
    // cannot recalculate the DPI.
    updating = true;
    // Drops the records of the previous fill; otherwise a widget skipped this time could be
    // committed against an old baseline.
    filled.clear();

    if (auto* frame = Find<QFrame>("frColor")) {
        const LayerEntry* entry = workingSetting.GetLayerEntry();
        // A layer without an entry shows black. The padding keeps two hex digits per channel: 255,
        // 128, 0 gives #ff8000.
        const QColor c = entry ? entry->color : QColor(Qt::black);
        frame->setStyleSheet(QStringLiteral("QFrame {background-color: #%1%2%3}")
                                 .arg(c.red(), 2, 16, QLatin1Char('0'))
                                 .arg(c.green(), 2, 16, QLatin1Char('0'))
                                 .arg(c.blue(), 2, 16, QLatin1Char('0')));
    }
    ApplyRanges();
    if (IsGalvoEditor() || !BeginnerMode())
        RepairTabFields();
    FillFromTable(sub);
    // Derived by hand because the coupling slots are silent during a refresh: an interval of 0.1
    // mm shows 254 lines per inch.
    if (auto* lpi = Find<QDoubleSpinBox>("sbLinesPerInch"); lpi && sub.interval > 0.0f)
        lpi->setValue(25.4 / double(sub.interval));
    ApplyVisibility(sub);

    if (auto* mode = Find<QComboBox>("cbCutMode")) {
        mode->clear();
        if (sub.type == CutType::Image) {
            mode->addItem(tr("Image"));
            mode->setEnabled(false);
        } else {
            for (int t = 0; t < 3; ++t)
                mode->addItem(CutTypeDisplayName(t));
            mode->setEnabled(true);
            // The items stand in type order, so the index is the type itself. A type outside 0 to
            // 2 shows no item.
            mode->setCurrentIndex(sub.type >= 0 && sub.type < 3 ? sub.type : -1);
            filled[mode] = Filled{};
        }
    }
    // A galvo editor that is showing page 3 stays there; otherwise the page is chosen anew.
    auto* pane = Find<QStackedWidget>("swTypePane");
    if (!IsGalvoEditor() || !pane || pane->currentIndex() != 3)
        ShowTypePane();

    RefreshEnabling(sub);
    TabsUpdateLimits();
    UpdateTabsUI();
    UpdateTabWarning();
    if (linked)
        SetLinkedControlsEnabled(false);
    if (auto* name = Find<QLineEdit>("txtSubLayerName"))
        name->setText(sub.subname);
    UpdateSubOutputRule();
    RefreshVariant();
    // Has to follow the last step that can change a widget. Anything altered after it would look
    // like a user's edit and be written to the layer.
    SnapshotFilled();
    updating = false;
}

// Commits the form into the current sub-layer, then copies the working layer into its row of
// editedLayers. The Make Default buttons call it too, so it must not assume that the dialog is
// closing.
void CutSettingEditBase::on_buttonBox_accepted()
{
    if (workingSetting.subLayers.isEmpty())
        workingSetting.subLayers.append(SubLayer());
    if (currentSubLayer < 0 || currentSubLayer >= workingSetting.subLayers.size())
        currentSubLayer = 0;
    SubLayer sub = workingSetting.subLayers.at(currentSubLayer);
    CommitFromTable(sub);
    workingSetting.subLayers[currentSubLayer] = sub;
    workingSetting.UpdateTabsEnabled();
    if (currentRow >= 0 && currentRow < editedLayers.size())
        editedLayers[currentRow] = workingSetting;
}

// ---- live couplings ------------------------------------------------------------

void CutSettingEditBase::PowerPairFinished(const char* edited, const char* editedKey, const char* other,
                                           const char* otherKey, bool editedIsMax)
{
    // Stores the edited power at once and keeps minimum and maximum from crossing. A refresh in
    // progress is ignored, since its values come from the layer already.
    if (updating)
        return;
    auto* box = Find<QDoubleSpinBox>(edited);
    auto* pair = Find<QDoubleSpinBox>(other);
    if (!box || !pair || currentSubLayer < 0 || currentSubLayer >= workingSetting.subLayers.size())
        return;
    SubLayer& sub = workingSetting.subLayers[currentSubLayer];
    const auto atFill = filled.constFind(box);
    // A box left as filled keeps the stored value unrounded.
    if (atFill == filled.constEnd() || atFill->shown != QVariant(box->value()))
        EditorFieldRef::Find(editedKey).SetNumber(workingSetting, sub, box->value());
    // Lowering the maximum to 30 while the minimum is 40 sets the minimum to 30 as well. Equal
    // values do not count as crossed.
    const bool crossed = editedIsMax ? box->value() < pair->value() : box->value() > pair->value();
    if (crossed) {
        updating = true;
        pair->setValue(box->value());
        updating = false;
        // The partner is stored here too, because setValue does not emit editingFinished and its
        // own slot will not run.
        EditorFieldRef::Find(otherKey).SetNumber(workingSetting, sub, box->value());
    }
}

void CutSettingEditBase::on_sbMaxPower_editingFinished()
{
    PowerPairFinished("sbMaxPower", "maxPower", "sbMinPower", "minPower", true);
}

void CutSettingEditBase::on_sbMinPower_editingFinished()
{
    PowerPairFinished("sbMinPower", "minPower", "sbMaxPower", "maxPower", false);
}

// 254 lines per inch gives 25.4 / 254 = 0.1 mm, shown in the interval's display unit. The flag
// stops the interval's slot from answering with a rounded value that would overwrite the number
// being typed.
void CutSettingEditBase::on_sbLinesPerInch_valueChanged(double value)
{
    if (updating || value <= 0.0)
        return;
    if (auto* interval = Find<QDoubleSpinBox>("sbInterval")) {
        updating = true;
        interval->setValue(Shown(Conv::Interval, 25.4 / value));
        updating = false;
    }
}

void CutSettingEditBase::on_sbInterval_valueChanged(double value)
{
    if (updating)
        return;
    // Converted to millimetres first, because 25.4 / interval gives lines per inch only for metric
    // values. A zero interval leaves the other box unchanged.
    const double mm = Stored(Conv::Interval, value);
    if (auto* lpi = Find<QDoubleSpinBox>("sbLinesPerInch"); lpi && mm > 0.0) {
        updating = true;
        lpi->setValue(25.4 / mm);
        updating = false;
    }
}

// Keeps the interval box in step with the DPI; only the widget changes here, and the layer gets
// its value at the commit.
void CutSettingEditBase::on_sbImgDPI_valueChanged(int dpi)
{
    if (updating || dpi <= 0)
        return;
    if (auto* interval = Find<QDoubleSpinBox>("sbImgInterval")) {
        updating = true;
        interval->setValue(Shown(Conv::Interval, 25.4 / dpi));
        updating = false;
    }
}

void CutSettingEditBase::on_sbImgInterval_valueChanged(double value)
{
    if (updating)
        return;
    const double mm = Stored(Conv::Interval, value);
    if (auto* dpi = Find<QSpinBox>("sbImgDPI"); dpi && mm > 0.0) {
        updating = true;
        // The DPI box takes whole numbers: 0.07 mm gives 362.86 and shows 363. The interval keeps
        // the typed 0.07, because the flag blocks the calculation back.
        dpi->setValue(int(std::lround(25.4 / mm)));
        updating = false;
    }
}
