// The layer settings editor's indicator, tab, sub-layer, default and galvo
// rules as plain functions, without a dialog.
#include <QApplication>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>

#include <memory>

#include <gtest/gtest.h>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/cuttabblock.h"
#include "document/io/cutsettingjson.h"
#include "layers/ditherpreview.h"
#include "layers/galvotimings.h"
#include "layers/layerdefaults.h"
#include "layers/layerindicatortexts.h"
#include "layers/layersresources.h"
#include "layers/scanpatternpicture.h"
#include "layers/sublayerlist.h"
#include "layers/tabpreviewrules.h"

namespace {

// RGB32 drops the alpha channel, so the comparisons below read plain colour channels whatever
// format the platform keeps its pixmaps in.
QImage Rgb(const QPixmap& p)
{
    return p.toImage().convertToFormat(QImage::Format_RGB32);
}

// Mean absolute channel difference of two same-size images, 0..255.
double MeanDifference(const QImage& a, const QImage& b)
{
    // Both images must have the same size, because the loop reads b at a's coordinates.
    EXPECT_EQ(a.size(), b.size());
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Three channels per pixel keep the result within 0..255: black against white adds 765 for
    // each pixel, and 765 / 3 is 255. The 3.0 also makes the whole product floating point, so a
    // large image cannot overflow an int.
    return sum / (3.0 * a.width() * a.height());
}

// The limit of 200 counts the grey, smoothed edges of a line as well as its black core, while a
// white background at 255 stays out.
int DarkPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 200)
                ++n;
    return n;
}

QPixmap Picture(bool offset, bool bidir)
{
    // This comes before the pixmap is loaded by name, since a name that cannot be found gives a
    // null pixmap instead of an error.
    InitLayersResources();
    return QPixmap(ScanPatternPictureName(offset, bidir));
}

// Builds the layer through the JSON reader, so type and speed end up in its first sub-layer, where
// the tests read them back with GetCutType() and GetSubLayer().
std::shared_ptr<CutSetting> Layer(int index, const QString& name, int type, float speed)
{
    auto s = std::make_shared<CutSetting>();
    ReadCutSettingJson(QJsonObject{{"type", CutTypeKey(type)}, {"index", index}, {"name", name}, {"speed", speed}},
                       s.get());
    return s;
}

} // namespace

TEST(ScanPattern, PicturesAreCompiledIn)
{
    for (bool offset : {false, true})
        for (bool bidir : {false, true}) {
            const QPixmap p = Picture(offset, bidir);
            EXPECT_FALSE(p.isNull()) << ScanPatternPictureName(offset, bidir).toStdString();
        }
    // These icons are loaded directly, relying on the Picture() calls above having run
    // InitLayersResources().
    for (const char* name : {"type_cut.png", "type_fill.png", "type_offset_fill.png", "type_image.png"})
        EXPECT_FALSE(QPixmap(QStringLiteral(":/res/icons/") + name).isNull()) << name;
}

TEST(ScanPattern, MirroringFlipsTheTurnedPicture)
{
    const QPixmap pic = Picture(false, true);
    // Mirrored at +30 degrees is the plain picture at +30 flipped left to right.
    const QImage plain = Rgb(DrawScanPattern(pic, kVectorScanPictureSize, 30, false, false, Qt::white));
    const QImage mirrored = Rgb(DrawScanPattern(pic, kVectorScanPictureSize, 30, true, false, Qt::white));
    EXPECT_EQ(plain.size(), QSize(110, 110));
    // A small difference is allowed because turning a picture resamples it, and the two turns need
    // not round the same way. The check after this one keeps it meaningful: a symmetric picture
    // would pass here even if mirroring did nothing.
    EXPECT_LT(MeanDifference(mirrored, plain.mirrored(true, false)), 4.0);
    EXPECT_GT(MeanDifference(mirrored, plain), 10.0) << "the picture has a handedness";
}

TEST(ScanPattern, AngleAndCrossHatchChangeThePicture)
{
    const QPixmap pic = Picture(false, true);
    const QImage at0 = Rgb(DrawScanPattern(pic, kImageScanPictureSize, 0, false, false, Qt::white));
    const QImage at90 = Rgb(DrawScanPattern(pic, kImageScanPictureSize, 90, false, false, Qt::white));
    EXPECT_EQ(at0.size(), QSize(80, 80));
    EXPECT_GT(MeanDifference(at0, at90), 10.0);

    // Size, angle and source picture are the same in both drawings, so any extra dark pixels come
    // from the cross-hatching alone.
    const QImage at45 = Rgb(DrawScanPattern(pic, kVectorScanPictureSize, 45, false, false, Qt::white));
    const QImage hatched = Rgb(DrawScanPattern(pic, kVectorScanPictureSize, 45, false, true, Qt::white));
    EXPECT_GT(DarkPixels(hatched), DarkPixels(at45));
}

TEST(ScanPattern, PositiveAnglesTurnCounterClockwiseUnlessMirrored)
{
    // A white picture with one black block at the middle of its right edge.
    QImage marker(100, 100, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the white must be painted before the block is
    // drawn.
    marker.fill(Qt::white);
    for (int y = 45; y < 55; ++y)
        for (int x = 85; x < 100; ++x)
            marker.setPixel(x, y, qRgb(0, 0, 0));
    const QPixmap pic = QPixmap::fromImage(marker);
    // Probes a single pixel. 128 is halfway between black and white, so a smoothed edge counts as
    // dark only if it is mostly black.
    auto darkAt = [](const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; };
    // The probe at (50, 18) is 32 pixels above the centre, yet in the marker the block lies 35 to
    // 50 pixels from it. Finding it there means the picture is also drawn smaller than its 100
    // pixel box.
    const QImage ccw = Rgb(DrawScanPattern(pic, 100, 90, false, false, Qt::white));
    EXPECT_TRUE(darkAt(ccw, 50, 18)) << "the right edge turns to the top";
    // The same distance below the centre must stay white, which rules out a clockwise turn.
    EXPECT_FALSE(darkAt(ccw, 50, 82));
    // Mirrored: flipped to the left edge, then turned the other way, which
    // also brings it to the top.
    const QImage mirrored = Rgb(DrawScanPattern(pic, 100, 90, true, false, Qt::white));
    EXPECT_TRUE(darkAt(mirrored, 50, 18));
    // At 90 degrees the plain and mirrored pictures both put the block at the top, so only a 45
    // degree turn tells them apart. (28, 28) and (72, 28) are each 22 pixels across and 22 up from
    // the centre, about 31 pixels away.
    const QImage mirrored45 = Rgb(DrawScanPattern(pic, 100, 45, true, false, Qt::white));
    EXPECT_TRUE(darkAt(mirrored45, 28, 28)) << "upper left";
    const QImage plain45 = Rgb(DrawScanPattern(pic, 100, 45, false, false, Qt::white));
    EXPECT_TRUE(darkAt(plain45, 72, 28)) << "upper right";
}

TEST(DitherPreview, SizesModesAndDescriptions)
{
    InitLayersResources();
    const QImage source = LoadDitherPreviewSource();
    ASSERT_FALSE(source.isNull());
    EXPECT_EQ(source.size(), QSize(kDitherPreviewWidth, kDitherPreviewHeight));
    EXPECT_EQ(source.format(), QImage::Format_ARGB32_Premultiplied);

    // HackTone dithers eight dots per pixel and is drawn back at the
    // picture's width.
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
        SCOPED_TRACE(mode);
        // Mode 10 is left out of this list because its preview has a size of its own, which is
        // checked further down.
        const QImage out = RenderDitherPreview(source, mode, 10, 22.5, false);
        EXPECT_EQ(out.size(), source.size());
        EXPECT_FALSE(DitherModeDescription(mode, false).isEmpty());
    }
    EXPECT_DOUBLE_EQ(HalftonePreviewCellSize(10), 20.0);
    // Only the third argument differs between the two calls, so unequal images show that it
    // reaches the halftone drawing.
    EXPECT_NE(RenderDitherPreview(source, 7, 10, 0, false), RenderDitherPreview(source, 7, 40, 0, false));

    const QImage slice = RenderDitherPreview(source, 10, 10, 0, true);
    ASSERT_EQ(slice.size(), QSize(384, 138));
    // The result is gathered into one flag so that a wrong picture gives a single failure instead
    // of up to 384 x 138 = 52992 of them.
    bool allBlack = true;
    for (int y = 0; y < slice.height(); ++y)
        for (int x = 0; x < slice.width(); ++x)
            allBlack = allBlack && slice.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_TRUE(allBlack);

    EXPECT_TRUE(DitherModeDescription(0, false).contains("dithered outside of Kestrelux."));
    EXPECT_TRUE(DitherModeDescription(7, true).startsWith("Halftone: Good quality shading for high DPI.\n"));
    // Mode 10 has a description only when the second argument is true. Qt treats null and empty
    // strings as equal, so comparing with QString() accepts either.
    EXPECT_EQ(DitherModeDescription(10, false), QString());
    EXPECT_EQ(DitherModeDescription(10, true), "Used for deep engraving with a grayscale 3D Relief image");
    EXPECT_EQ(DitherModeDescription(12, false), "HackTone: A new shading mode designed for CO2 lasers.");
    // Numbers past either end of the mode range give an empty text.
    EXPECT_EQ(DitherModeDescription(13, false), QString());
    EXPECT_EQ(DitherModeDescription(-1, true), QString());
}

TEST(IndicatorTexts, KerfZAndOverscan)
{
    // One row each for zero, positive and negative. The second argument of KerfDirectionText makes
    // no difference to any of them.
    struct Row { double v; const char* kerf; const char* z; };
    for (const Row& r : {Row{0, "(off)", "(none)"}, Row{0.1, "Outward", "In"}, Row{-0.1, "Inward", "Out"}}) {
        EXPECT_EQ(KerfDirectionText(r.v, false), r.kerf);
        EXPECT_EQ(KerfDirectionText(r.v, true), r.kerf);
        EXPECT_EQ(ZDirectionText(r.v), r.z);
    }
    EXPECT_EQ(OverscanDistanceText(2.5, 100, 1.0, "mm"), "2.50 mm");
    // The same distance scaled to inches: 2.5 / 25.4 is 0.098, shown with two decimals as 0.10.
    EXPECT_EQ(OverscanDistanceText(2.5, 100, 1.0 / 25.4, "in"), "0.10 in");
}

TEST(TabRules, CountMaximumAndLimitPullEachOther)
{
    CutTabBlock b;
    b.limitMaxTabs = true;
    b.tabCount = 5;
    b.tabCountMax = 3;
    // The return value tells whether the other number had to move. A count of 5 pushes the maximum
    // from 3 up to 5, then a maximum of 2 pulls the count down to 2. A maximum of 4 leaves that
    // count alone and returns false.
    EXPECT_TRUE(ApplyTabCount(b, 5));
    EXPECT_EQ(b.tabCountMax, 5);
    EXPECT_TRUE(ApplyTabCountMax(b, 2));
    EXPECT_EQ(b.tabCount, 2);
    EXPECT_FALSE(ApplyTabCountMax(b, 4));
    EXPECT_EQ(b.tabCount, 2);

    CutTabBlock off;
    off.limitMaxTabs = false;
    off.tabCountMax = 3;
    // The count of 8 is stored even though the call returns false. Switching the limit on below
    // then finds 8 above the maximum of 3 and raises it.
    EXPECT_FALSE(ApplyTabCount(off, 8)) << "without the limit the maximum stays";
    EXPECT_EQ(off.tabCountMax, 3);
    EXPECT_TRUE(ApplyTabLimit(off, true));
    EXPECT_EQ(off.tabCountMax, 8);
    off.tabCount = 2;
    EXPECT_FALSE(ApplyTabLimit(off, true)) << "a count below the maximum keeps it";
    EXPECT_EQ(off.tabCountMax, 8);

    EXPECT_DOUBLE_EQ(TabSpacingMinimumMm(2.0), 3.0);
}

TEST(SubLayerRules, LabelsMovesAndRemoval)
{
    SubLayer fill;
    fill.type = CutType::Fill;
    // The label's number is the index plus one, and a subname takes the place of the type name.
    EXPECT_EQ(SubLayerTabLabel(fill, 0, false), "1 Fill");
    fill.subname = "Clean";
    EXPECT_EQ(SubLayerTabLabel(fill, 0, false), "1 Clean");
    SubLayer image;
    image.type = CutType::Image;
    // An image sub-layer gets an empty label unless the last argument is true.
    EXPECT_EQ(SubLayerTabLabel(image, 1, false), QString());
    EXPECT_EQ(SubLayerTabLabel(image, 1, true), "2 Image");

    // The speeds 10, 20 and 30 mark the entries. Moving the last one to the front must give 30,
    // 10, 20, with the others shifted and not swapped. Index 3 is one past the end and is refused.
    QVector<SubLayer> subs(3);
    for (int i = 0; i < 3; ++i)
        subs[i].speed = float(10 * (i + 1));
    EXPECT_TRUE(MoveSubLayer(subs, 2, 0));
    EXPECT_EQ(subs[0].speed, 30.0f);
    EXPECT_EQ(subs[1].speed, 10.0f);
    EXPECT_FALSE(MoveSubLayer(subs, 3, 0));

    QVector<SubLayer> two(2);
    two[0].suboutput = false;
    // Asks about sub-layers other than index 1. The only other one has its output off, so the
    // answer is false.
    EXPECT_FALSE(OtherSubLayerOutputs(two, 1));
    EXPECT_TRUE(RemoveSubLayer(two, 1));
    ASSERT_EQ(two.size(), 1);
    // The remaining sub-layer had its output off, and the removal switches it on so that the layer
    // is not left without any output.
    EXPECT_TRUE(two[0].suboutput);
    EXPECT_FALSE(RemoveSubLayer(two, 0)) << "the last sub-layer stays";
    EXPECT_FALSE(RemoveSubLayer(two, 5));
}

TEST(SubLayerRules, NewSubLayerStartsFromTheDeviceDefault)
{
    DeviceProfile device;
    device.DefaultVectorLayers = {Layer(5, "C05", CutType::Fill, 321)};
    EXPECT_EQ(NewSubLayerFor(&device, 5, false).speed, 321.0f);
    EXPECT_EQ(NewSubLayerFor(&device, 5, false).type, int(CutType::Fill));
    // No default is stored for index 6, so the built-in values apply, as they also do for a null
    // device.
    EXPECT_EQ(NewSubLayerFor(&device, 6, false).speed, SubLayer().speed);
    EXPECT_EQ(NewSubLayerFor(&device, 5, true).speed, SubLayer().speed) << "the image list is apart";
    EXPECT_EQ(NewSubLayerFor(nullptr, 5, false).speed, SubLayer().speed);
}

TEST(DeviceDefaults, MakeDefaultReplacesTheLayersEntryAndPutsItLast)
{
    DeviceProfile device;
    auto old5 = Layer(5, "old five", CutType::Line, 1);
    std::weak_ptr<CutSetting> watch = old5;
    device.DefaultVectorLayers = {Layer(1, "one", CutType::Line, 1), old5, Layer(7, "seven", CutType::Line, 1)};
    // Drops the local reference so that the device's list is the only owner. The weak pointer can
    // then show whether replacing the entry really releases it.
    old5.reset();

    auto edited = Layer(5, "C05", CutType::Fill, 444);
    // The old entry for index 5 is taken out and the new one appended, so layers 1, 5, 7 become 1,
    // 7, 5 and the count stays at three.
    MakeDeviceDefault(device, *edited);
    ASSERT_EQ(device.DefaultVectorLayers.size(), 3);
    EXPECT_EQ(device.DefaultVectorLayers[0]->name, "one");
    EXPECT_EQ(device.DefaultVectorLayers[1]->name, "seven");
    EXPECT_EQ(device.DefaultVectorLayers[2]->name, "C05");
    EXPECT_EQ(device.DefaultVectorLayers[2]->GetSubLayer().speed, 444.0f);
    // The list holds a separate object, so later changes to the edited layer do not reach the
    // device's default.
    EXPECT_NE(device.DefaultVectorLayers[2].get(), edited.get());
    EXPECT_TRUE(watch.expired()) << "the replaced entry is freed";
    EXPECT_TRUE(device.DefaultImageLayers.isEmpty());

    auto photo = Layer(2, "Photo", CutType::Image, 300);
    MakeDeviceDefault(device, *photo);
    // An image layer goes into the image list and leaves the three vector defaults alone.
    ASSERT_EQ(device.DefaultImageLayers.size(), 1);
    EXPECT_EQ(device.DefaultVectorLayers.size(), 3);
}

TEST(DeviceDefaults, MakeDefaultForAllKeepsEachLayersIdentityAndTheTools)
{
    DeviceProfile device;
    auto tool = Layer(30, "T1", CutType::Tool, 1);
    device.DefaultVectorLayers = {Layer(1, "one", CutType::Line, 1), tool};
    auto a = Layer(0, "A", CutType::Line, 1);
    a->priority = 4;
    auto b = Layer(3, "B", CutType::Line, 1);
    b->priority = 2;
    // A second object with the same index and name as the stored tool. The pointer comparison
    // below can therefore tell the untouched default from one rebuilt from this layer.
    auto liveTool = Layer(30, "T1", CutType::Tool, 1);
    auto edited = Layer(9, "E", CutType::Fill, 77);
    MakeDeviceDefaultForAll(device, *edited, {a.get(), b.get(), liveTool.get()});
    // The three entries are the tool, A and B. The old default "one" is gone because no layer
    // passed in has its index, and the edited layer adds no entry of its own under index 9.
    ASSERT_EQ(device.DefaultVectorLayers.size(), 3);
    EXPECT_EQ(device.DefaultVectorLayers[0], tool) << "the tool's own default stays";
    const CutSetting& na = *device.DefaultVectorLayers[1];
    const CutSetting& nb = *device.DefaultVectorLayers[2];
    EXPECT_EQ(na.name, "A");
    EXPECT_EQ(LayerIndexOf(na), 0);
    EXPECT_EQ(na.priority, 4);
    EXPECT_EQ(nb.name, "B");
    EXPECT_EQ(LayerIndexOf(nb), 3);
    EXPECT_EQ(nb.priority, 2);
    // Type and speed come from the edited layer, while name, index and priority stay with each
    // target.
    for (const CutSetting* s : {&na, &nb}) {
        EXPECT_EQ(s->GetCutType(), int(CutType::Fill));
        EXPECT_EQ(s->GetSubLayer().speed, 77.0f);
    }
}

TEST(DeviceDefaults, ResetWithAndWithoutDeviceAndShift)
{
    DeviceProfile device;
    auto def5 = Layer(5, "Engrave five", CutType::Fill, 250);
    def5->LinkPath = "lib/entry";
    device.DefaultVectorLayers = {def5};
    // Supplies the expected built-in speed, so the table does not repeat the number.
    const CutSetting builtIn;

    struct Row { const DeviceProfile* device; bool shift; const char* name; float speed; const char* link; };
    // The device's entry is used only with a device and without shift. The other rows fall back to
    // built-in values, a name made from the index (5 gives "C05") and an empty link.
    const Row rows[] = {
        {&device, false, "Engrave five", 250, "lib/entry"},
        {&device, true, "C05", builtIn.GetSubLayer().speed, ""},
        {nullptr, false, "C05", builtIn.GetSubLayer().speed, ""},
        {nullptr, true, "C05", builtIn.GetSubLayer().speed, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + (r.shift ? " shift" : ""));
        auto working = Layer(5, "mine", CutType::Line, 3);
        // The extra sub-layer must be gone after the reset, which replaces the whole list and not
        // just the first entry.
        working->subLayers.append(SubLayer());
        ResetToDeviceDefault(*working, r.device, r.shift);
        EXPECT_EQ(working->name, r.name);
        EXPECT_EQ(working->GetSubLayer().speed, r.speed);
        EXPECT_EQ(working->subLayers.size(), 1);
        EXPECT_EQ(working->LinkPath, r.link);
        EXPECT_EQ(LayerIndexOf(*working), 5);
    }

    // This stored default has the wrong type and no name on purpose. Without shift its speed of 99
    // is taken over, but the layer remains an image and an empty name becomes "C05".
    device.DefaultImageLayers = {Layer(5, "", CutType::Line, 99)};
    for (bool shift : {false, true}) {
        auto image = Layer(5, "img", CutType::Image, 3);
        ResetToDeviceDefault(*image, &device, shift);
        EXPECT_EQ(image->GetCutType(), int(CutType::Image)) << "an image layer stays one";
        EXPECT_EQ(image->name, "C05");
        EXPECT_EQ(image->GetSubLayer().speed, shift ? builtIn.GetSubLayer().speed : 99.0f);
    }
}

TEST(GalvoRules, TimingDefaultsOfTheDevice)
{
    DeviceProfile device;
    device.SetInt("Default_LaserOn_TC", 150);
    device.SetFloat("Default_JumpSpeed", 3000);
    const GalvoTimings t = GalvoTimings::DeviceDefaults(device);
    // The expected values come from a fresh sub-layer, so this test still holds if the field
    // defaults change.
    const GalvoTimings fields = GalvoTimings::Of(SubLayer());
    EXPECT_EQ(t.laserOn, 150);
    EXPECT_EQ(t.jumpSpeed, 3000.0f);
    EXPECT_EQ(t.laserOff, fields.laserOff) << "a missing key shows the field's default";
    EXPECT_EQ(t.jumpDistLimit, fields.jumpDistLimit);
}

TEST(GalvoRules, CleanupPassIsAddedOnceAndOnlySwitchedOff)
{
    auto layer = Layer(3, "img", CutType::Image, 100);
    // Returns true when the pass gets switched on, whether newly added or reused. Adding it also
    // names the first sub-layer "3D Slice".
    EXPECT_TRUE(ApplyCleanupPass(*layer, ImageMode::Slice3D, true, "Cleanup"));
    ASSERT_EQ(layer->subLayers.size(), 2);
    EXPECT_EQ(layer->subLayers[0].subname, "3D Slice");
    EXPECT_EQ(layer->subLayers[1].subname, "Cleanup");
    EXPECT_EQ(layer->subLayers[1].type, int(CutType::Fill));
    EXPECT_TRUE(layer->subLayers[1].isCleanup);
    EXPECT_TRUE(layer->subLayers[1].suboutput);

    // A changed speed marks this sub-layer, so a pass that was deleted and created again would be
    // noticed.
    layer->subLayers[1].speed = 42;
    EXPECT_FALSE(ApplyCleanupPass(*layer, ImageMode::Slice3D, false, "Cleanup"));
    ASSERT_EQ(layer->subLayers.size(), 2) << "kept";
    EXPECT_FALSE(layer->subLayers[1].suboutput);
    // The wish for a cleanup pass is not enough: in any mode but Slice3D, here Stucki, it stays
    // off.
    EXPECT_FALSE(ApplyCleanupPass(*layer, ImageMode::Stucki, true, "Cleanup"));
    EXPECT_FALSE(layer->subLayers[1].suboutput);
    EXPECT_TRUE(ApplyCleanupPass(*layer, ImageMode::Slice3D, true, "Cleanup"));
    EXPECT_EQ(layer->subLayers.size(), 2);
    EXPECT_EQ(layer->subLayers[1].speed, 42.0f) << "turned on again it is reused";
    EXPECT_TRUE(layer->subLayers[1].suboutput);

    auto vector = Layer(3, "v", CutType::Line, 100);
    // A line layer gets no second sub-layer, even with the mode and flag that add one to an image.
    EXPECT_FALSE(ApplyCleanupPass(*vector, ImageMode::Slice3D, true, "Cleanup"));
    EXPECT_EQ(vector->subLayers.size(), 1);
}
