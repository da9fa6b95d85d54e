// From a saved project to an LMC galvo board: the project reader, the cut
// builder, the galvo job builder and the worker, with an emulated board
// that draws what it marks.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <mutex>

#include "connections/connection_libusb.h"
#include "controller/protocolmsgcallback.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "galvo/protocol_jczfiber.h"
#include "galvo/protocol_jczfiber_thread.h"
#include "gcode/joboutputoptions.h"
#include "layers/layertablebuilder.h"
#include "planning/cutbuilder.h"
#include "services/preferences.h"
#include "support/lmcboardemulator.h"
#include "support/testtime.h"

namespace galvoendtoend {

// Collects the messages of the marking protocol. The test thread polls Has() while messages may
// arrive from the worker, so both sides take the mutex.
class Said : public ProtocolMsgCallback
{
public:
    void OnProtocolMessage(const QString& text, int) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.append(text);
    }
    // Matches part anywhere in a message, since the completion text is followed by more words. The
    // mutex is mutable because this method is const.
    bool Has(const QString& part) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return !lines.filter(part).isEmpty();
    }

private:
    mutable std::mutex mutex;
    QStringList lines;
};

// Pixels set in one image with no set pixel of the other within one pixel.
int Differing(const QImage& a, const QImage& b)
{
    // Looks at the pixel and its eight neighbours, where a value below 128 counts as set.
    // Positions outside the image are skipped before the scan line is read.
    auto near = [](const QImage& image, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < image.width() && py < image.height() &&
                    image.constScanLine(py)[px] < 128)
                    return true;
            }
        return false;
    };
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool inA = a.constScanLine(y)[x] < 128, inB = b.constScanLine(y)[x] < 128;
            // Checked both ways, so a mark that should not be there counts just like one that was
            // left out. A thin line shifted by one pixel counts nothing; shifted by two, it counts
            // in both images. The images must have the same size and one byte per pixel.
            if ((inA && !near(b, x, y)) || (inB && !near(a, x, y)))
                ++count;
        }
    return count;
}

} // namespace galvoendtoend

TEST(ProjectToGalvo, SavedDesignIsMarkedWhereItLies)
{
    using namespace galvoendtoend;
    AppState state;
    state.ApplicationDisplayName = QStringLiteral("Kestrelux test");
    state.preferences = MakeOwned<Preferences>();
    BuildLayerTable();
    state.document = MakeOwned<Document>();
    Document& doc = *state.document;
    ASSERT_TRUE(doc.OpenProjectFile(QStringLiteral(KX_TEST_DATA_DIR "/square_and_circle.kstx2")));
    QList<Shape*> shapes;
    for (Shape* s = doc.GetFirstShape(); s; s = s->Next())
        shapes.append(s);
    ASSERT_EQ(shapes.size(), 2);

    auto port = std::make_unique<LmcBoardEmulator>();
    // The connection takes over the port, so this pointer is borrowed and holds as long as link
    // does. link is declared before marker and therefore outlives it.
    LmcBoardEmulator* board = port.get();
    constexpr int kSize = 128; // 0.86 mm a pixel: the fill's 0.5 mm lines meet
    board->SetBurnSize(kSize);
    Connection_LibUSB link(std::move(port));
    DeviceProfile profile;
    profile.Width = 110;
    profile.Height = 110;
    Said said;
    Protocol_JCZFiber marker;
    marker.SetDeviceProfile(&profile);
    marker.SetMsgCallback(&said);
    marker.ConfigureConnection(&link);
    ASSERT_TRUE(marker.Start());
    Protocol_JCZFiber_Thread& worker = *marker.Worker();
    // Waits until the worker has the link ready, has no command pending and knows the kind of
    // board. Any one of these alone could be true too early.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return worker.linkState.load() == Protocol_JCZFiber_Thread::kReady && worker.PendingCommand() == 0 &&
                   worker.boardKind.load() != 0;
        },
        30000));

    CutBuilder plan;
    plan.SetOption(CutBuilder::Optimize | CutBuilder::InnerToOuter, true);
    plan.Build(shapes, Point2(0, 0), &marker, Matrix2x3::Identity);
    ASSERT_FALSE(plan.aborted);
    JobOutputOptions options;
    QByteArray out;
    ASSERT_TRUE(marker.GenerateCuts(plan, options, out, 0));
    // The worker marks the job after GenerateCuts has returned, so its message is the signal that
    // the burn image can be read.
    ASSERT_TRUE(WaitUntil([&] { return said.Has(QStringLiteral("Job completed in")); }, 60000));
    EXPECT_EQ(board->Errors(), std::vector<QString>());

    // The design: a 20 mm square outline from the origin and a filled circle
    // of 8 mm radius at (40, 10), through the field transform about the
    // field centre (55, 55).
    QImage drawn(kSize, kSize, QImage::Format_Grayscale8);
    drawn.fill(255);
    {
        // The block makes the painter finish before the image is compared.
        QPainter painter(&drawn);
        const Matrix2x3& t = marker.FieldTransform();
        // Takes millimetres to pixels: first relative to the centre (55, 55), then through the
        // protocol's own transform to board units, then from -32768..32767 to 0..128. A board
        // value of 0 lands at 32768 * 128 / 65536 = 64, the middle of the image.
        auto at = [&](float x, float y) {
            const Point2 b = t.Map(Point2(x - 55, y - 55));
            return QPointF((b.x + 32768) * kSize / 65536.0, (b.y + 32768) * kSize / 65536.0);
        };
        painter.setPen(QPen(Qt::black, 1));
        const QPointF square[] = {at(0, 0), at(20, 0), at(20, 20), at(0, 20)};
        painter.drawPolygon(square, 4);
        QPainterPath circle;
        // Sixty-five points for 64 segments: the last one returns to the starting angle and closes
        // the outline.
        for (int i = 0; i <= 64; ++i) {
            const double a = 6.283185307 * i / 64;
            const QPointF p = at(float(40 + 8 * std::cos(a)), float(10 + 8 * std::sin(a)));
            i == 0 ? circle.moveTo(p) : circle.lineTo(p);
        }
        // Set after the square has been drawn, so the square stays an outline and just the circle
        // is filled.
        painter.setBrush(Qt::black);
        painter.drawPath(circle);
    }
    const QImage burn = board->Burn();
    int burnt = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            burnt += burn.constScanLine(y)[x] < 128;
    // The square's outline covers about 4 * 23 = 93 pixels and the circle about 270. More than 200
    // therefore means that the fill was marked too.
    EXPECT_GT(burnt, 200);
    const int differing = Differing(burn, drawn);
    // 16384 / 200 gives 81 in whole numbers, so up to 80 pixels may differ. A lost circle or a
    // mirrored design would go far beyond that.
    EXPECT_LT(differing, kSize * kSize / 200) << differing << " pixels differ of " << kSize * kSize;
}
