/*
 * Checks the two conversions that turn camera data into a QImage: MatToQImage for OpenCV matrices
 * and DecodeCaptureFrame for captured frames. Inputs are built in memory or read from picture
 * files, and tables pair them with the expected size or with a refusal, which shows as a null
 * image. Frame decoding must also give a reason for a refusal, and it runs inside RunBoundedWork
 * so that its memory use can be checked.
 */
#include "camera/cameracapimage.h"
#include "camera/capturebackend.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <opencv2/core.hpp>

#include "support/boundedwork.h"

namespace {

TEST(MatToQImage, GraySingleChannelKeepsBytesRowByRow)
{
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
    // The matrix uses the array in place, hence the cast. OpenCV takes rows before columns, so 2
    // by 3 becomes an image 3 wide and 2 high.
    const cv::Mat mat(2, 3, CV_8UC1, const_cast<unsigned char*>(bytes));
    QImage image;
    MatToQImage(mat, image, false);
    ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(image.size(), QSize(3, 2));
    // Only 3 bytes of the line are compared, because QImage pads its lines to 4.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.constScanLine(0)), 3), QByteArray("\x01\x02\x03"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.constScanLine(1)), 3), QByteArray("\x04\x05\x06"));
}

// Channel counts and the colour flag: what each gives, and never a read
// past the matrix (the sanitizers watch the three-channel case).
TEST(MatToQImage, ChannelCountsGiveTheRightImageOrNull)
{
    struct Case
    {
        int type;
        bool color;
        bool valid;
        QRgb firstPixel;
    };
    const Case cases[] = {
        {CV_8UC4, true, true, qRgba(30, 20, 10, 40)},  // bytes blue, green, red, alpha
        {CV_8UC3, true, true, qRgb(30, 20, 10)},      // blue, green, red
        {CV_8UC1, true, false, 0},
        {CV_8UC2, true, false, 0},
        {CV_8UC3, false, false, 0},
        {CV_16UC1, false, false, 0},
    };
    for (const Case& c : cases) {
        // Fills the channels in order with 10, 20, 30 and 40, so red must come out as 30 and blue
        // as 10. Five columns of three bytes make 15, which differs from the 16 byte line of a
        // padded image.
        cv::Mat mat(2, 5, c.type, cv::Scalar(10, 20, 30, 40));
        QImage image;
        MatToQImage(mat, image, c.color);
        SCOPED_TRACE(c.type);
        EXPECT_EQ(!image.isNull(), c.valid);
        if (c.valid) {
            EXPECT_EQ(image.size(), QSize(5, 2));
            // All pixels are equal, so the last one must match too; a wrong line length would show
            // there.
            EXPECT_EQ(image.pixel(4, 1), c.firstPixel);
        }
    }
}

TEST(MatToQImage, ReadsRowsAtTheMatrixStep)
{
    cv::Mat big(4, 6, CV_8UC1, cv::Scalar(0));
    big.at<unsigned char>(1, 1) = 7;
    // Shares big's memory, where rows lie 6 bytes apart. Pixel (0, 0) is the 7 at row 1, column 1,
    // and pixel (1, 1) is the 0 at row 2, column 2.
    const cv::Mat roi = big(cv::Rect(1, 1, 2, 2));  // step 6, width 2
    QImage image;
    MatToQImage(roi, image, false);
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(qGray(image.pixel(0, 0)), 7);
    EXPECT_EQ(qGray(image.pixel(1, 1)), 0);
}

QByteArray FramePng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture file of the decoder's tests as an MJPEG frame.
CaptureFrame PictureFrame(const char* name)
{
    CaptureFrame f;
    f.pixelFormat = V4L2_PIX_FMT_MJPEG;
    QFile file(QStringLiteral(KX_SOURCE_DIR "/tests/bitmap/data/pictures/") + QLatin1String(name));
    if (file.open(QIODevice::ReadOnly))
        f.data = file.readAll();
    return f;
}

// The data size is given apart from the dimensions, so a row can contradict them on purpose. YUYV
// takes 2 bytes a pixel: 4 x 2 needs 8 bytes a line and 16 in all.
CaptureFrame Yuyv(int w, int h, int bytesPerLine, int size)
{
    CaptureFrame f;
    f.pixelFormat = V4L2_PIX_FMT_YUYV;
    f.width = w;
    f.height = h;
    f.bytesPerLine = bytesPerLine;
    f.data = QByteArray(size, char(0x80));
    return f;
}

TEST(DecodeCaptureFrame, ReadsGoodFramesAndRefusesBadOnesWithAReason)
{
    CaptureFrame png;
    png.pixelFormat = V4L2_PIX_FMT_MJPEG;
    png.data = FramePng(6, 4);
    CaptureFrame truncated = png;
    truncated.data.truncate(png.data.size() / 2);
    CaptureFrame empty = png;
    empty.data.clear();
    CaptureFrame unknown = Yuyv(4, 2, 8, 16);
    unknown.pixelFormat = V4L2_PIX_FMT_RGB565;

    struct Case
    {
        const char* what;
        CaptureFrame frame;
        QSize size;  // invalid: refused
    };
    // For 4 x 2 YUYV, lines padded to 12 need 24 bytes, and a line length of 0 counts as the
    // unpadded 8. A buffer of 15 is one byte short, and a line of 6 cannot hold four pixels.
    const Case cases[] = {
        {"picture", png, QSize(6, 4)},
        {"truncated picture", truncated, QSize()},
        {"empty picture", empty, QSize()},
        {"yuyv", Yuyv(4, 2, 8, 16), QSize(4, 2)},
        {"yuyv padded lines", Yuyv(4, 2, 12, 24), QSize(4, 2)},
        {"yuyv no line length", Yuyv(4, 2, 0, 16), QSize(4, 2)},
        {"yuyv short buffer", Yuyv(4, 2, 8, 15), QSize()},
        {"yuyv line too short", Yuyv(4, 2, 6, 16), QSize()},
        {"yuyv zero size", Yuyv(0, 0, 0, 16), QSize()},
        {"yuyv absurd size", Yuyv(16386, 2, 32772, 16), QSize()},
        {"unknown format", unknown, QSize()},
        {"jpeg", PictureFrame("good_baseline.jpg"), QSize(40, 30)},
        // Shown before with made-up rows: the data end early.
        {"jpeg cut short", PictureFrame("cut_baseline.jpg"), QSize()},
        {"arithmetic jpeg cut short", PictureFrame("arithmetic_cut.jpg"), QSize()},
        // A PNG chunk header declaring 1.95 GB: refused before a decoder
        // allocates it.
        {"png text chunk of 1.95 GB", PictureFrame("png_huge_text.png"), QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        QImage image;
        const BoundedWorkCost cost = RunBoundedWork(c.what, 10000, [&] { image = DecodeCaptureFrame(c.frame, &error); });
        // The limit of 256 MB applies only where the memory use could be measured.
        if (cost.measured) {
            EXPECT_LT(cost.addedKb, 256 * 1024);
        }
        EXPECT_EQ(image.size(), c.size.isValid() ? c.size : QSize(0, 0));
        // A reason must be present exactly when the frame is refused.
        EXPECT_EQ(error.isEmpty(), c.size.isValid()) << error.toStdString();
    }
}

TEST(DecodeCaptureFrame, YuyvGreyStaysGrey)
{
    CaptureFrame f = Yuyv(2, 1, 4, 4);
    // Four bytes hold two pixels that share one U and one V. Scaling from video range would give
    // (128 - 16) * 255 / 219, about 130, which the tolerance of 3 also accepts.
    f.data = QByteArray("\x80\x80\x80\x80", 4);  // Y 128, U and V neutral
    const QImage image = DecodeCaptureFrame(f, nullptr);
    ASSERT_FALSE(image.isNull());
    const QRgb p = image.pixel(1, 0);
    EXPECT_NEAR(qRed(p), 128, 3);
    EXPECT_NEAR(qGreen(p), 128, 3);
    EXPECT_NEAR(qBlue(p), 128, 3);
}

} // namespace
