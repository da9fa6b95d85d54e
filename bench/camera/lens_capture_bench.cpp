// One capture of the lens calibration wizard: ProcessCalibrationImage on a
// 2592 x 1944 picture, with 1 to 9 pictures accepted including it, for both
// patterns and both lens models; and the undistortion tables plus one remap
// at 3840 x 2160. The pictures are rendered through a known lens.
#include <QImage>
#include <benchmark/benchmark.h>

#include "camera/cameracalibration.h"
#include "syntheticcamera.h"

#include <map>
#include <memory>

namespace {

const cv::Size kCapture(2592, 1944);
// Row by row: focal lengths 2000 and 2010 pixels and the principal point (1300, 970), slightly off
// the middle of the capture size, (1296, 972).
const cv::Matx33d kLens(2000, 0, 1300, 0, 2010, 970, 0, 0, 1);

// Expects one 8-bit channel. Rows are copied one at a time because QImage pads its lines to four
// bytes and a Mat has a stride of its own, so a single block copy could skew the picture.
QImage Grey(const cv::Mat& m)
{
    QImage image(m.cols, m.rows, QImage::Format_Grayscale8);
    for (int y = 0; y < m.rows; ++y)
        std::copy(m.ptr<uchar>(y), m.ptr<uchar>(y) + m.cols, image.scanLine(y));
    return image;
}

// Nine views of the pattern, rendered once per pattern and model.
const std::vector<QImage>& Views(int pattern, bool fisheye)
{
    static std::map<std::pair<int, bool>, std::vector<QImage>> cache;
    // Indexing creates an empty entry for a new key, so an empty vector means not rendered yet.
    // References into a std::map survive later insertions, which keeps the returned views valid
    // while other combinations are added.
    std::vector<QImage>& views = cache[{pattern, fisheye}];
    if (!views.empty())
        return views;
    // The fisheye model takes four coefficients, the other one five; the undistortion benchmarks
    // below repeat the same values.
    const SyntheticCamera camera(kCapture, kLens,
                                 fisheye ? std::vector<double>{0.03, -0.01, 0.004, -0.001}
                                         : std::vector<double>{-0.2, 0.05, 0.001, -0.0005, 0.0},
                                 fisheye);
    const FlatPattern flat = pattern == CameraCalibration::CircleGrid ? DrawCircleGrid(10.0) : DrawAprilTagBoard(12.0);
    const cv::Point3d centre = pattern == CameraCalibration::CircleGrid ? cv::Point3d(76, 109, 0)
                                                                         : cv::Point3d(85, 130, 0);
    // The two tilt tables are read by the same index and must hold as many entries as the loop
    // makes views.
    const double tiltX[] = {4, 20, -20, 3, 3, 15, -15, 15, -15};
    const double tiltY[] = {-3, 3, 3, 20, -20, 15, 15, -15, -15};
    for (int v = 0; v < 9; ++v) {
        cv::Vec3d r, t;
        // View 5, for example, gets 650, tilts of 15 and 15, and the offset (20, -10), so no two
        // views are alike.
        SyntheticCamera::LookAt(centre, 600 + 10 * v, tiltX[v], tiltY[v], {10.0 * (v % 3), -10.0 * (v % 2)}, r, t);
        views.push_back(Grey(camera.Render(flat, r, t)));
    }
    return views;
}

// Arguments: pattern kind, fisheye, pictures accepted after this capture.
void BM_ProcessCalibrationImage(benchmark::State& state)
{
    const int pattern = int(state.range(0));
    const bool fisheye = state.range(1) != 0;
    const int accepted = int(state.range(2));
    const std::vector<QImage>& views = Views(pattern, fisheye);

    CameraCalibration before;
    before.patternKind = pattern;
    before.cameraIsFisheye = fisheye;
    QImage out;
    bool found = false;
    int count = 0;
    // Feeds all but the last picture untimed: accepted 1 feeds none, accepted 9 feeds views 0 to 7
    // and leaves view 8 for the timed call.
    for (int v = 0; v + 1 < accepted; ++v)
        before.ProcessCalibrationImage(views[size_t(v)], out, found, count, false, false);

    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration works on a fresh copy, since a capture changes the calibration and the
        // next one would start with more pictures. Copying and destroying it both fall in paused
        // time.
        auto c = std::make_unique<CameraCalibration>(before);
        state.ResumeTiming();
        const float score =
            c->ProcessCalibrationImage(views[size_t(accepted - 1)], out, found, count, false, pattern == 0);
        benchmark::DoNotOptimize(score);
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    // Counts what was really accepted: a picture in which no pattern was found leaves this below
    // the argument.
    state.counters["accepted"] = before.acceptedImages + (found ? 1 : 0);
}

void CaptureArguments(benchmark::internal::Benchmark* b)
{
    // 2 patterns x 2 lens models x 9 counts give 36 runs.
    for (int pattern : {0, 1})
        for (int fisheye : {0, 1})
            for (int accepted = 1; accepted <= 9; ++accepted)
                b->Args({pattern, fisheye, accepted});
}

BENCHMARK(BM_ProcessCalibrationImage)->Apply(CaptureArguments)->Unit(benchmark::kMillisecond)->Iterations(2);

// Tables for a 3840 x 2160 picture and one remap through them.
void BM_UndistortMapsAndRemap(benchmark::State& state)
{
    const bool fisheye = state.range(0) != 0;
    const cv::Size size(3840, 2160);
    cv::Mat picture(size, CV_8UC4);
    cv::randu(picture, 0, 255);
    CameraCalibration c;
    c.cameraSizeX = 2592;
    c.cameraSizeY = 1944;
    c.cameraMatrix = cv::Mat(kLens).clone();
    c.distortionMatrix = fisheye ? cv::Mat((cv::Mat_<double>(4, 1) << 0.03, -0.01, 0.004, -0.001))
                                 : cv::Mat((cv::Mat_<double>(5, 1) << -0.2, 0.05, 0.001, -0.0005, 0.0));
    c.cameraIsFisheye = fisheye;
    c.isCalibrated = true;
    QImage out;
    for (auto _ : state) {
        // Forces the tables to be built again; otherwise later iterations would time the remap
        // alone.
        c.mapsStale = true;
        c.UndistortImage(picture, out, true);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_UndistortMapsAndRemap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The remap alone, once the tables are made.
void BM_RemapOnly(benchmark::State& state)
{
    cv::Mat picture(cv::Size(3840, 2160), CV_8UC4);
    cv::randu(picture, 0, 255);
    CameraCalibration c;
    c.cameraSizeX = 2592;
    c.cameraSizeY = 1944;
    c.cameraMatrix = cv::Mat(kLens).clone();
    c.distortionMatrix = (cv::Mat_<double>(5, 1) << -0.2, 0.05, 0.001, -0.0005, 0.0);
    c.isCalibrated = true;
    QImage out;
    // This untimed call builds the tables, and the loop leaves mapsStale alone so that they are
    // reused.
    c.UndistortImage(picture, out, true);
    for (auto _ : state) {
        c.UndistortImage(picture, out, true);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_RemapOnly)->Unit(benchmark::kMillisecond);

} // namespace

// Every solve and table build writes debug lines; they would bury the table.
static void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

int main(int argc, char** argv)
{
    qInstallMessageHandler(&Quiet);
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so whatever is left is a mistyped option
    // and ends the run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
