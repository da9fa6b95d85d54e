// The live indicators of the layer settings editors: the scan-pattern
// picture, the dither preview, the kerf and Z direction words and the
// overscan distance.
#include "layers/cutsettingedit.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>

#include "devicecore/deviceprofile.h"
#include "controller/protocol.h"
#include "foundation/displayunits.h"
#include "layers/ditherpreview.h"
#include "layers/layerindicatortexts.h"
#include "layers/scanpatternpicture.h"

// Draws the small scan picture from what the form shows, not from the stored layer. isImageScan
// selects between the image and the vector set of widgets. A missing direction box counts as
// one-way and a missing angle box as 0.
void CutSettingEditBase::UpdateScanPattern(bool isImageScan, bool isOffset)
{
    auto* direction = Find<QAbstractButton>(isImageScan ? "cbImgBiDir" : "cbBiDirectional");
    auto* angleBox = Find<QSpinBox>(isImageScan ? "sbImgAngle" : "sbAngle");
    auto* target = Find<QLabel>(isImageScan ? "lblScanImgPattern" : "lblScanVecPattern");
    if (!target)
        return;
    const bool bidirectional = direction && direction->isChecked();
    const double angle = angleBox ? angleBox->value() : 0.0;

    // The machine's mirrored output shows the scan mirrored: the gantry
    // editor draws it that way when exactly one axis is mirrored.
    bool mirrored = false;
    // Offset fills are left out of the mirroring, as is an editor without a protocol.
    if (!IsGalvoEditor() && !isOffset && protocol) {
        const DeviceProfile* device = protocol->GetDeviceProfile();
        // Mirroring both axes equals a half turn, which leaves the slant of the lines unchanged,
        // so only differing settings count.
        mirrored = device && device->MirrorX != device->MirrorY;
    }
    // The picture is drawn with the button colour of this widget's palette; the gantry form takes
    // it from the group box when it has one.
    const QWidget* paletteOwner = this;
    if (!IsGalvoEditor())
        if (const QWidget* box = W("groupBox_2"))
            paletteOwner = box;
    // Cross hatching applies to vector fills only, so images and offset fills ignore the check
    // box.
    const bool crossHatch = !isImageScan && !isOffset && Find<QAbstractButton>("cbCrossHatch")
                            && Find<QAbstractButton>("cbCrossHatch")->isChecked();
    const QPixmap picture(ScanPatternPictureName(isOffset, bidirectional));
    target->setPixmap(DrawScanPattern(picture, isImageScan ? kImageScanPictureSize : kVectorScanPictureSize, angle,
                                      mirrored, crossHatch, paletteOwner->palette().color(QPalette::Button)));
}

// Renders the sample picture with the chosen mode and updates the controls that depend on it. It
// reads the mode, halftone and pass-through widgets directly, so it can run before anything is
// committed.
void CutSettingEditBase::UpdateDitherPreview()
{
    auto* modeBox = Find<QComboBox>("cbImgMode");
    if (!modeBox)
        return;
    // The sample is loaded at the first use and kept, since the slots below render again with
    // every step of the halftone boxes.
    if (ditherPreviewImage.isNull())
        ditherPreviewImage = LoadDitherPreviewSource();
    const int mode = modeBox->currentIndex();
    const auto* cells = Find<QDoubleSpinBox>("sbHalftoneCells");
    const auto* angle = Find<QDoubleSpinBox>("sbHalftoneAngle");
    const bool galvo = IsGalvoEditor();
    // Missing halftone boxes count as 0. The galvo flag is passed on because the two editors treat
    // the modes differently.
    const QImage preview = RenderDitherPreview(ditherPreviewImage, mode, cells ? cells->value() : 0.0,
                                               angle ? angle->value() : 0.0, galvo);
    ditherPreviewPixmap = QPixmap::fromImage(preview);
    if (auto* desc = Find<QLabel>("lblDitherDesc"))
        desc->setText(DitherModeDescription(mode, galvo));
    if (auto* label = Find<QLabel>("lblDitherPreview"))
        label->setPixmap(ditherPreviewPixmap);

    // Grayscale (and the galvo's dot mode) burns every pixel on its own: fill
    // grouping means nothing there.
    const bool noGrouping = mode == ImageMode::Grayscale || (galvo && mode == ImageMode::DotMode);
    for (const char* name : {"rbMergeAll_Image", "rbMergeGroups_Image", "rbIndependent_Image"})
        if (QWidget* w = W(name))
            w->setEnabled(!noGrouping);

    const auto* passThrough = Find<QAbstractButton>("cbPassThrough");
    const bool through = passThrough && passThrough->isChecked();
    // Pass-through switches the halftone controls off even while Halftone is selected.
    const bool halftone = mode == ImageMode::Halftone && !through;
    if (!galvo) {
        for (const char* name : {"lblHalftoneCells", "sbHalftoneCells", "lblHalftoneAngle", "sbHalftoneAngle"})
            if (QWidget* w = W(name))
                w->setEnabled(halftone);
        return;
    }
    const bool dots = mode == ImageMode::DotMode && !through;
    auto* pages = Find<QStackedWidget>("swHalftoneOrDot");
    // The page changes only for a mode that has one. In other modes the last page stays in view
    // with its controls disabled.
    if (halftone && pages)
        pages->setCurrentIndex(0);
    else if (dots && pages)
        pages->setCurrentIndex(1);
    for (const char* name : {"lblHalftoneCells", "sbHalftoneCells", "lblHalftoneAngle", "sbHalftoneAngle"})
        if (QWidget* w = W(name))
            w->setEnabled(halftone);
    for (const char* name : {"lblMinDotDelay", "lblMaxDotDelay", "sbMinDotDelay", "sbMaxDotDelay"})
        if (QWidget* w = W(name))
            w->setEnabled(dots);
}

// The wording depends on the editor as well as on the value, so both are handed on.
void CutSettingEditBase::UpdateKerfLabel(double value)
{
    if (auto* label = Find<QLabel>("lblKerfDir"))
        label->setText(KerfDirectionText(value, IsGalvoEditor()));
}

// The direction words follow every value the boxes take, the refresh's too.
void CutSettingEditBase::on_sbKerf_valueChanged(double value) { UpdateKerfLabel(value); }

// setChecked does not emit clicked, so the check box slots answer the user only, while the angle
// slots also follow values set by code.
void CutSettingEditBase::on_sbAngle_valueChanged(int) { UpdateScanPattern(false, false); }
void CutSettingEditBase::on_cbBiDirectional_clicked(bool) { UpdateScanPattern(false, false); }
void CutSettingEditBase::on_cbCrossHatch_clicked(bool) { UpdateScanPattern(false, false); }
void CutSettingEditBase::on_cbImgBiDir_clicked(bool) { UpdateScanPattern(true, false); }
void CutSettingEditBase::on_sbImgAngle_valueChanged(int) { UpdateScanPattern(true, false); }
void CutSettingEditBase::on_sbHalftoneCells_valueChanged(double) { UpdateDitherPreview(); }
void CutSettingEditBase::on_sbHalftoneAngle_valueChanged(double) { UpdateDitherPreview(); }

// Shows the overscan as a distance, which depends on both the overscan value and the speed. A
// protocol without overscan support leaves the labels untouched; with no protocol the text is
// still worked out.
void CutSettingEdit::UpdateOverscanLabel()
{
    if (protocol && !protocol->SupportsOverscan())
        return;
    auto* speedBox = Find<QDoubleSpinBox>("sbSpeed");
    auto* suffix = Find<QLabel>("lblOverscanSuffix");
    auto* suffixImage = Find<QLabel>("lblOverscanSuffix_Image");
    if (!speedBox || !suffix || !suffixImage)
        return;
    const DisplayUnits& units = CurrentDisplayUnits();
    // The speed comes from the box, not the layer, so the text follows typing. Dividing by the
    // factor brings it back to the stored unit that the distance is calculated from.
    const double speed = speedBox->value() / units.speedFactor;
    // An index outside the list falls back to the first sub-layer.
    const int sub = currentSubLayer >= 0 && currentSubLayer < workingSetting.subLayers.size() ? currentSubLayer : 0;
    const int type = workingSetting.subLayers.at(sub).type;
    const auto* on = Find<QAbstractButton>("cbOverscan");
    const auto* onImage = Find<QAbstractButton>("cbOverscan_Image");
    // Only a plain Fill gets the text here; an Offset Fill reaches the last branch, which clears
    // both labels.
    if (on && on->isChecked() && type == CutType::Fill) {
        suffix->setText(OverscanDistanceText(Find<QDoubleSpinBox>("sbOverscan")->value(), speed,
                                             units.distanceFactor, units.distanceLabel));
    } else if (onImage && onImage->isChecked() && type == CutType::Image) {
        suffixImage->setText(OverscanDistanceText(Find<QDoubleSpinBox>("sbOverscan_Image")->value(), speed,
                                                  units.distanceFactor, units.distanceLabel));
    } else {
        suffix->clear();
        suffixImage->clear();
    }
}

// Shared by the Z offset and Z step boxes, which differ only in the label they pass. A form
// without that label is tolerated.
void CutSettingEdit::UpdateZOffsetLabel(QLabel* label, double value)
{
    if (label)
        label->setText(ZDirectionText(value));
}

void CutSettingEdit::on_sbZOffset_valueChanged(double v) { UpdateZOffsetLabel(Find<QLabel>("lblZOffsetDir"), v); }
void CutSettingEdit::on_sbZOffset_Scan_valueChanged(double v)
{
    UpdateZOffsetLabel(Find<QLabel>("lblScanZOffsetDir"), v);
}
void CutSettingEdit::on_sbZOffset_Img_valueChanged(double v)
{
    UpdateZOffsetLabel(Find<QLabel>("lblImgZOffsetDir"), v);
}
void CutSettingEdit::on_sbZPassStep_valueChanged(double v) { UpdateZOffsetLabel(Find<QLabel>("lblZStepDir"), v); }
void CutSettingEdit::on_sbZPassStep_Scan_valueChanged(double v)
{
    UpdateZOffsetLabel(Find<QLabel>("lblScanZStepDir"), v);
}
void CutSettingEdit::on_sbOverscan_valueChanged(double) { UpdateOverscanLabel(); }
void CutSettingEdit::on_sbOverscan_Image_valueChanged(double) { UpdateOverscanLabel(); }
// The distance grows or shrinks with the speed, so a new speed needs a new text even when the
// overscan value stays the same.
void CutSettingEdit::on_sbSpeed_valueChanged(double) { UpdateOverscanLabel(); }
