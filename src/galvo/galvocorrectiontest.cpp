/*
 * Previews how bulge, skew and trapezoid factors bend a 3 x 3 grid. A change to one of those
 * factors rebuilds both displacement tables and then redraws, while a change to field, size or
 * scale only redraws from the tables already there. The redraw converts the grid to galvo units,
 * sends its points through ApplyCorrection, logs the resulting lengths in millimetres and paints
 * the bent lines. Until the first computation, which a timer started in the constructor triggers,
 * tablesReady holds the picture back.
 */
#include "galvo/galvocorrectiontest.h"

#include <QDebug>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "foundation/matrix2x3.h"
#include "ui_galvocorrectiontest.h"

namespace {

// Half away from zero, as every table term is rounded.
int RoundAway(float v) { return int(std::lround(v)); }

// Bit 15 is the sign and the magnitude is capped at 4095, so this is not two's complement: -5
// becomes 0x8005 and -5000 becomes 0x8FFF. Decode relies on exactly this form.
uint16_t Encode(int v)
{
    const int magnitude = std::min(std::abs(v), 4095);
    return uint16_t(magnitude | (v < 0 ? 0x8000 : 0));
}

float Decode(uint16_t w) { return (w & 0x8000) ? -float(w & 0x7fff) : float(w); }

} // namespace

GalvoCorrectionTest::GalvoCorrectionTest(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::GalvoCorrectionTest>()), xTable(kGrid * kGrid, 0),
      yTable(kGrid * kGrid, 0)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QTimer::singleShot(10, this, &GalvoCorrectionTest::UpdateBoth);
}

GalvoCorrectionTest::~GalvoCorrectionTest() = default;

void GalvoCorrectionTest::UpdateBoth()
{
    // The tables come first because UpdateView maps its points through them and would otherwise
    // show the previous factors.
    ComputeDistortionCorrection();
    UpdateView();
}

void GalvoCorrectionTest::ComputeDistortionCorrection()
{
    bulgeX = float(ui->sbXBulge->value());
    bulgeY = float(ui->sbYBulge->value());
    skewX = float(ui->sbXSkew->value());
    skewY = float(ui->sbYSkew->value());
    trapezoidX = float(ui->sbXTrap->value());
    trapezoidY = float(ui->sbYTrap->value());
    // Set ahead of the shortcut below, since all-zero tables are a valid result too and neutral
    // factors must still give a picture.
    tablesReady = true;

    if (bulgeX == 1 && bulgeY == 1 && skewX == 1 && skewY == 1 && trapezoidX == 1 && trapezoidY == 1) {
        std::fill(xTable.begin(), xTable.end(), uint16_t(0));
        std::fill(yTable.begin(), yTable.end(), uint16_t(0));
        return;
    }

    // The bulge follows a cosine over +-3 degrees: full scale 4096 on the
    // centre line, nothing at the field edge.
    const float c3 = std::cos(0.05235988f);
    // 1 - c3 is only about 0.00137, and k stretches that drop to 4096. A bulgeX of 1.01 then gives
    // b = 4096 x 0.08 = 327.68 at y = 0 and 0 at y = +-1.
    const float k = 4096.0f / (1.0f - c3);

    for (int i = -32; i <= 32; ++i) {
        const float y = float(i) * 0.03125f;
        const float b = (std::cos(std::fabs(y) * 0.05235988f) - c3) * k * ((bulgeX - 1.0f) * 8.0f);
        for (int j = -32; j <= 32; ++j) {
            const float x = float(j) * 0.03125f;
            // The skew term depends on y alone, the bulge term on x with a weight that fades in y,
            // and the trapezoid term on x times y. They are rounded one by one, so rounding the
            // sum instead could change a node by a unit. With skewX 1.01 and y = 1 the first term
            // is 163.76, hence 164.
            const int v = RoundAway((skewX - 1.0f) * 8.0f * 2047.0f * y) + RoundAway(x * b) +
                          RoundAway(x * ((trapezoidX - 1.0f) * 8.0f * 4095.0f * y));
            xTable[size_t((i + 32) * kGrid + (j + 32))] = Encode(v);
        }
    }
    // The same formulas with the axes exchanged: i now walks the columns and j the rows, so the
    // index below swaps them to keep the row-by-column layout.
    for (int i = -32; i <= 32; ++i) {
        const float x = float(i) * 0.03125f;
        const float b = (std::cos(std::fabs(x) * 0.05235988f) - c3) * k * ((bulgeY - 1.0f) * 8.0f);
        for (int j = -32; j <= 32; ++j) {
            const float y = float(j) * 0.03125f;
            const int v = RoundAway((skewY - 1.0f) * 8.0f * 2047.0f * x) + RoundAway(y * b) +
                          RoundAway(y * ((trapezoidY - 1.0f) * 8.0f * 4095.0f * x));
            yTable[size_t((j + 32) * kGrid + (i + 32))] = Encode(v);
        }
    }
}

Point2 GalvoCorrectionTest::ApplyCorrection(const Point2& p) const
{
    if (!tablesReady)
        return p;
    // Moves the signed range to start at 0, with nodes 1024 units apart. An x of 1536 gives ux =
    // 34304, cell 33 and fx = 512 / 1024 = 0.5.
    const int ux = RoundAway(p.x) + 32768;
    const int uy = RoundAway(p.y) + 32768;
    // Truncating division, as the board's cell lookup does; points outside
    // the grid use its edge nodes.
    const int cx = ux / 1024;
    const int cy = uy / 1024;
    const int c0 = std::clamp(cx, 0, kGrid - 1);
    const int c1 = std::clamp(cx + 1, 0, kGrid - 1);
    const int r0 = std::clamp(cy, 0, kGrid - 1);
    const int r1 = std::clamp(cy + 1, 0, kGrid - 1);
    const float fx = float(ux - c0 * 1024) / 1024.0f;
    const float fy = float(uy - r0 * 1024) / 1024.0f;

    const auto lerp = [&](const std::vector<uint16_t>& t) {
        const auto at = [&](int r, int c) { return Decode(t[size_t(r * kGrid + c)]); };
        const float top = at(r0, c0) + (at(r0, c1) - at(r0, c0)) * fx;
        const float bottom = at(r1, c0) + (at(r1, c1) - at(r1, c0)) * fx;
        return top + (bottom - top) * fy;
    };
    // Rounding served only the table lookup; the displacement is added to the unrounded point.
    return Point2{p.x + lerp(xTable), p.y + lerp(yTable)};
}

void GalvoCorrectionTest::DrawCorrectedLine(QPainter& painter, const Point2& a, const Point2& b) const
{
    const auto toPicture = [](const Point2& g) { return QPointF(g.x / 128.0 + 256.0, g.y / 128.0 + 256.0); };
    QPointF previous = toPicture(ApplyCorrection(a));
    // The correction varies along the line, so joining just the two corrected ends would hide the
    // bend. Eight pieces make it visible.
    for (int i = 1; i <= 8; ++i) {
        const float t = float(i) * 0.125f;
        const Point2 p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        const QPointF next = toPicture(ApplyCorrection(p));
        painter.drawLine(previous, next);
        previous = next;
    }
}

void GalvoCorrectionTest::UpdateView()
{
    // The picture comes with the first tables, 10 ms after construction.
    if (!tablesReady)
        return;
    const float field = float(ui->sbField->value());
    const float size = float(ui->sbSize->value());
    scaleX = float(ui->sbXScale->value()) / 100.0f;
    scaleY = float(ui->sbYScale->value()) / 100.0f;

    QPixmap picture(512, 512);
    picture.fill(palette().color(QPalette::Window));
    // A field of 0 has no galvo units per millimetre: there is no picture
    // to draw and no length to log.
    if (field <= 0) {
        ui->lblImage->setPixmap(picture);
        return;
    }

    // Galvo units per millimetre. A field of 100 gives 655.35, so at 100 % scale a grid of size 80
    // has its corners 40 x 655.35 = 26214 units from the centre.
    const float c = 65535.0f / field;
    const Matrix2x3 toGalvo = Matrix2x3::FromScale(c);
    const Matrix2x3 toMm = toGalvo.Inverted();

    Point2 g[3][3]; // [row][column]
    Point2 d[3][3];
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            const Point2 p{float(j) * size / 2.0f * c * scaleX, float(i) * size / 2.0f * c * scaleY};
            g[i + 1][j + 1] = p;
            // Converted back without scaleX and scaleY, so the logged lengths include their
            // effect: with neutral tables a row measures size times scaleX.
            d[i + 1][j + 1] = toMm.Map(ApplyCorrection(p));
        }
    }
    const auto dist = [](const Point2& a, const Point2& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    qDebug() << "-------------------------";
    qDebug() << "htop=" << dist(d[0][0], d[0][2]);
    qDebug() << "hmid=" << dist(d[1][0], d[1][2]);
    qDebug() << "hbot=" << dist(d[2][0], d[2][2]);
    qDebug() << "vlft=" << dist(d[0][0], d[2][0]);
    qDebug() << "vmid=" << dist(d[0][1], d[2][1]);
    qDebug() << "vrgt=" << dist(d[0][2], d[2][2]);
    qDebug() << "dia\\=" << dist(d[0][0], d[2][2]);
    qDebug() << "dia/=" << dist(d[2][0], d[0][2]);

    QPainter painter(&picture);
    for (int r = 0; r < 3; ++r)
        DrawCorrectedLine(painter, g[r][0], g[r][2]);
    for (int col = 0; col < 3; ++col)
        DrawCorrectedLine(painter, g[0][col], g[2][col]);
    // Painting has to end before the label takes the pixmap.
    painter.end();
    ui->lblImage->setPixmap(picture);
}

// Field, size and scale do not enter the tables, so a redraw is enough for these four.
void GalvoCorrectionTest::on_sbField_valueChanged(double) { UpdateView(); }
void GalvoCorrectionTest::on_sbSize_valueChanged(double) { UpdateView(); }
void GalvoCorrectionTest::on_sbXScale_valueChanged(double) { UpdateView(); }
void GalvoCorrectionTest::on_sbYScale_valueChanged(double) { UpdateView(); }
// These six factors do enter the tables, which must be rebuilt before the redraw.
void GalvoCorrectionTest::on_sbXBulge_valueChanged(double) { UpdateBoth(); }
void GalvoCorrectionTest::on_sbYBulge_valueChanged(double) { UpdateBoth(); }
void GalvoCorrectionTest::on_sbXTrap_valueChanged(double) { UpdateBoth(); }
void GalvoCorrectionTest::on_sbYTrap_valueChanged(double) { UpdateBoth(); }
void GalvoCorrectionTest::on_sbXSkew_valueChanged(double) { UpdateBoth(); }
void GalvoCorrectionTest::on_sbYSkew_valueChanged(double) { UpdateBoth(); }
