/*
 * Turns the dialog's values into a grid of test shapes and passes them to the hooks for output or
 * framing. The values come from the device profile at the first show and return to it when the
 * dialog is accepted. Each output or framing run builds the pattern afresh from the spin boxes.
 * The dialog owns the shapes and their cut settings, and the shapes point to the settings without
 * owning them, which fixes the order in which both are released.
 */
#include "machine/intervaltest.h"

#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>

#include <algorithm>
#include <vector>

#include "devicecore/deviceprofile.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/layerentry.h"
#include "document/rectshape.h"
#include "document/sublayer.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "text/fontregistry.h"
#include "ui_intervaltest.h"

namespace {

constexpr float kIntervalMin = 0.07f, kIntervalMax = 0.15f, kIntervalSpeed = 70, kIntervalPower = 20,
                kIntervalSize = 15;
constexpr int kIntervalSteps = 10;

// A dark-to-light ramp left to right: every interval shows how it renders
// every grey level.
QImage IntervalGradient()
{
    // The width of 256 makes the column number the grey value, from 0 to 255, without wrapping in
    // the uchar.
    QImage image(256, 32, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            row[x] = uchar(x);
    }
    return image;
}

// The labels of the intervals in display units: two decimals (four in
// inches), or as many more as it takes for every two intervals that differ
// to read differently (0.1056 and 0.1144 mm both round to "0.11").
QStringList IntervalLabelTexts(const std::vector<float>& intervals, float unitFactor, bool inches)
{
    const int fewest = inches ? 4 : 2;
    const int most = fewest + 3;
    QStringList labels;
    for (int decimals = fewest; decimals <= most; ++decimals) {
        labels.clear();
        for (float t : intervals)
            labels << QString::number(double(t * unitFactor), 'f', decimals);
        bool apart = true;
        // Comparing neighbours is enough because the intervals run steadily in one direction, so
        // equal labels are always adjacent. Equal intervals count as apart, since no number of
        // decimals could separate them. For 0.1056 and 0.1144, three decimals give 0.106 and 0.114
        // and end the search.
        for (size_t i = 1; i < intervals.size() && apart; ++i)
            apart = intervals[i] == intervals[i - 1] || labels[int(i)] != labels[int(i) - 1];
        if (apart)
            break;
    }
    return labels;
}

} // namespace

IntervalTest::IntervalTest(QWidget* parent, TestPatternHooks h)
    : QDialog(parent), ui(std::make_unique<Ui::IntervalTest>()), hooks(std::move(h))
{
    // setupUi also connects slots by name, such as on_pbStart_clicked to the clicked signal of
    // pbStart, so renaming a slot or a form object breaks the link without a compile error.
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    SetupSpeedSpinBox(ui->sbSpeed, 1, 1000, 10, 1);
    SetupDistanceSpinBox(ui->sbMinInterval, 0.01f, 2, 0.01f, 2);
    SetupDistanceSpinBox(ui->sbMaxInterval, 0.01f, 2, 0.01f, 2);
    SetupDistanceSpinBox(ui->sbSize, 1, 25.4f, 1, 0);
    const DisplayUnits& units = CurrentDisplayUnits();
    ui->lblSpeedUnit->setText(units.speedLabel);
    for (QLabel* l : {ui->lblSpacingUnitMin, ui->lblSpacingUnitMax, ui->lblSizeUnit})
        l->setText(units.distanceLabel);
}

// Members are destroyed in reverse order of declaration, which would free layers while shapes
// still point into it. Clearing here first avoids that.
IntervalTest::~IntervalTest() { ClearPattern(); }

void IntervalTest::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The values wait for the first show because the device is set only after construction. Later
    // shows keep what the user has entered.
    if (firstShow)
        FirstShow();
}

void IntervalTest::FirstShow()
{
    firstShow = false;
    float minI = kIntervalMin, maxI = kIntervalMax, speed = kIntervalSpeed, power = kIntervalPower,
          size = kIntervalSize;
    int steps = kIntervalSteps;
    if (device) {
        // A key of the wrong type keeps its default.
        device->GetFloat(QStringLiteral("IntervalTest_MinInterval"), minI);
        device->GetFloat(QStringLiteral("IntervalTest_MaxInterval"), maxI);
        device->GetFloat(QStringLiteral("IntervalTest_Speed"), speed);
        device->GetFloat(QStringLiteral("IntervalTest_Power"), power);
        device->GetInt(QStringLiteral("IntervalTest_Steps"), steps);
        device->GetFloat(QStringLiteral("IntervalTest_Size"), size);
    }
    const DisplayUnits& units = CurrentDisplayUnits();
    // Values are held in base units and multiplied by the display factor only here;
    // on_IntervalTest_accepted divides by the same factor.
    ui->sbSpeed->setValue(double(speed * units.speedFactor));
    ui->sbPower->setValue(double(power));
    ui->sbSteps->setValue(steps);
    ui->sbMinInterval->setValue(double(minI * units.distanceFactor));
    ui->sbMaxInterval->setValue(double(maxI * units.distanceFactor));
    ui->sbSize->setValue(double(size * units.distanceFactor));
}

void IntervalTest::on_IntervalTest_accepted()
{
    if (!device)
        return;
    const DisplayUnits& units = CurrentDisplayUnits();
    // Dividing by the display factor keeps the stored values independent of the units on screen.
    // Power and steps have no factor and are stored as entered.
    device->SetFloat(QStringLiteral("IntervalTest_MinInterval"), float(ui->sbMinInterval->value()) / units.distanceFactor);
    device->SetFloat(QStringLiteral("IntervalTest_MaxInterval"), float(ui->sbMaxInterval->value()) / units.distanceFactor);
    device->SetFloat(QStringLiteral("IntervalTest_Speed"), float(ui->sbSpeed->value()) / units.speedFactor);
    device->SetFloat(QStringLiteral("IntervalTest_Power"), float(ui->sbPower->value()));
    device->SetFloat(QStringLiteral("IntervalTest_Size"), float(ui->sbSize->value()) / units.distanceFactor);
    device->SetInt(QStringLiteral("IntervalTest_Steps"), ui->sbSteps->value());
}

void IntervalTest::ClearPattern()
{
    // Shapes go before layers because each shape holds a bare pointer to a cut setting in layers.
    shapes.clear();
    layers.clear();
}

Rect2 IntervalTest::BuildPattern()
{
    // Shape pointers handed out from the previous pattern become invalid here.
    ClearPattern();
    const DisplayUnits& units = CurrentDisplayUnits();
    const int n = std::max(1, ui->sbSteps->value());
    const float minI = float(ui->sbMinInterval->value()) / units.distanceFactor;
    const float maxI = float(ui->sbMaxInterval->value()) / units.distanceFactor;
    const float size = float(ui->sbSize->value()) / units.distanceFactor;
    const float speed = float(ui->sbSpeed->value()) / units.speedFactor;
    const float power = float(ui->sbPower->value());
    const bool dither = ui->rbDither->isChecked();
    // Rounds up to whole rows: 10 steps give 14 / 5 = 2 rows, 11 steps give 3.
    const int rows = (n + 4) / 5;
    const KXFont font = FontRegistry::FindFont(this->font().family());
    AppState* app = AppState::Current();
    const float cx = app ? app->workArea.altWidth / 2 : 0;
    const float cy = app ? app->workArea.altHeight / 2 : 0;
    const QImage gradient = dither ? IntervalGradient() : QImage();

    Rect2 bounds;
    bool haveBounds = false;
    // The first shape sets the box outright, so whatever a default Rect2 holds cannot widen the
    // result.
    const auto grow = [&](Shape* s) {
        const Rect2 b = s->GetBounds();
        if (haveBounds) {
            bounds.IncludeRect(b);
        } else {
            bounds = b;
            haveBounds = true;
        }
    };
    std::vector<float> intervals;
    // Both ends are included: from 0.07 to 0.15 in 10 steps, the second interval is 0.07 + 0.08 /
    // 9, about 0.0789. A single step takes the minimum, which also avoids dividing by zero.
    for (int i = 0; i < n; ++i)
        intervals.push_back(n > 1 ? minI + float(i) * (maxI - minI) / float(n - 1) : minI);
    const QStringList labels = IntervalLabelTexts(intervals, units.distanceFactor, units.mode > 1);
    int priority = 0;
    for (int i = 0; i < n; ++i) {
        const int c = i % 5, r = i / 5;
        // Column centres lie two sizes apart. With a size of 15 they fall at cx - 60, cx - 30, cx,
        // cx + 30 and cx + 60. A last row that is not full starts at the left like the others.
        const float x = cx - 5 * size + size + 2 * size * float(c);
        const float y = cy - float(rows) * size + 2 * size * float(r);
        const float t = intervals[size_t(i)];

        // Without dithering the square and its label share this setting. With dithering it serves
        // the label alone, and the picture gets an image setting of its own.
        auto fill = std::make_unique<CutSetting>();
        SubLayer& sub = fill->GetSubLayer();
        sub.type = CutType::Fill;
        sub.scanOpt = 2; // merge all
        sub.minPower = sub.maxPower = power;
        sub.speed = speed;
        sub.interval = t;
        LayerEntry entry;
        entry.index = i;
        entry.kind = 1;
        entry.isPrivate = true;
        fill->SetLayerEntry(&entry);
        // Priorities follow the order of building. A plain step i gets i; a dithered step uses
        // two, 2i for the label and 2i + 1 for the picture.
        fill->priority = priority++;

        if (dither) {
            auto image = std::make_unique<CutSetting>();
            SubLayer& is = image->GetSubLayer();
            is.type = CutType::Image;
            is.minPower = is.maxPower = power;
            is.speed = speed;
            is.interval = t;
            image->ditherMode = ImageMode::Ordered;
            // Matches the dot pitch to the line interval, with 25.4 mm to the inch: 0.1 mm gives
            // 254 dpi.
            image->dpi = 25.4f / t;
            image->priority = priority++;
            auto bitmap = std::make_unique<BitmapShape>(size / 2, size / 2);
            bitmap->SetImage(gradient, false, false, false);
            bitmap->SetTransform(Matrix2x3::FromTranslation(Point2(x, y)));
            // The address stays valid when the setting moves into layers below, since only its
            // ownership changes.
            bitmap->layer = image.get();
            grow(bitmap.get());
            shapes.push_back(std::move(bitmap));
            layers.push_back(std::move(image));
        } else {
            auto square = std::make_unique<RectShape>(size / 2, size / 2);
            square->SetTransform(Matrix2x3::FromTranslation(Point2(x, y)));
            square->layer = fill.get();
            grow(square.get());
            shapes.push_back(std::move(square));
        }

        auto label = std::make_unique<TextShape>();
        label->font = font;
        label->height = 0.6f * size;
        label->weld = false;
        label->alignH = 1;
        label->alignV = 1;
        label->layer = fill.get();
        label->SetText(labels[i]);
        Matrix2x3 m;
        // A quarter turn in radians sets the text upright. Its place at x - size is halfway
        // between the centres of neighbouring columns.
        m.SetRotation(1.5707964f);
        m.Translate(Point2(x - size, y));
        label->SetTransform(m);
        grow(label.get());
        shapes.push_back(std::move(label));
        // This must come last in the step: after the move fill is null, and fill.get() would give
        // the label no layer.
        layers.push_back(std::move(fill));
    }
    return bounds;
}

void IntervalTest::RunOutput(int mode)
{
    const Rect2 bounds = BuildPattern();
    // The preferences come back however the output ends; the window's
    // switches are left as they are.
    const TestPatternOutputSwitches off(hooks, false);
    QList<Shape*> list;
    for (const auto& s : shapes)
        list << s.get();
    // The list only borrows the shapes, which stay in the dialog until the next build or
    // ClearPattern.
    if (hooks.outputShapeList)
        hooks.outputShapeList(list, bounds, mode, this);
}

void IntervalTest::on_pbPreview_clicked() { RunOutput(4); }
void IntervalTest::on_pbStart_clicked() { RunOutput(1); }
void IntervalTest::on_pbSend_clicked() { RunOutput(2); }
void IntervalTest::on_pbSave_clicked() { RunOutput(3); }

void IntervalTest::on_pbFrame_clicked()
{
    // Framing needs only the box, labels included, so it passes no shapes and leaves the output
    // preferences alone.
    const Rect2 bounds = BuildPattern();
    if (hooks.frameBounds)
        hooks.frameBounds(bounds);
}
