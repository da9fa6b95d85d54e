// Building the overhead overlay: frames of 2592 x 1944 and 3840 x 2160
// pixels, grey and colour, on work areas of 300 x 200, 600 x 400 and
// 1300 x 900 mm. Reports the time and the process's peak resident memory.
#include "camera/cameracalibration.h"
#include "camera/overheadoverlay.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <sys/resource.h>

namespace {

double BenchPeakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BM_Overlay(benchmark::State& state)
{
    const bool wide = state.range(0) != 0;
    const bool colour = state.range(1) != 0;
    const int bed = int(state.range(2));
    const cv::Size size = wide ? cv::Size(3840, 2160) : cv::Size(2592, 1944);
    cv::Mat frame(size, colour ? CV_8UC4 : CV_8UC1);
    cv::randu(frame, 0, 255);
    CameraCalibration calibration;
    calibration.hasInversePerspective = true;
    calibration.cameraSizeX = size.width;
    calibration.cameraSizeY = size.height;
    // A camera that sees a little more than the work area, tilted.
    const double cx = size.width / 2.0, cy = size.height / 2.0, s = 1.0 + bed / 150.0;
    cv::Mat scale = (cv::Mat_<double>(3, 3) << s, 0, cx - s * cx, 0, s, cy - s * cy, 0, 0, 1);
    cv::Mat tilt = (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, 1, 0, 2e-5, 0, 1);
    calibration.inversePerspective = scale * tilt;
    OverheadOverlay::Params p;
    p.workWidth = bed == 300 ? 300 : bed == 600 ? 600 : 1300;
    p.workHeight = bed == 300 ? 200 : bed == 600 ? 400 : 900;
    QSize out;
    for (auto _ : state) {
        OverheadOverlay::Result r = OverheadOverlay::Build(frame, size, calibration, p);
        out = r.image.size();
        benchmark::DoNotOptimize(r.image.constBits());
    }
    state.counters["outW"] = out.width();
    state.counters["outH"] = out.height();
    state.counters["peakMB"] = BenchPeakMb();
}

} // namespace

BENCHMARK(BM_Overlay)
    ->ArgNames({"wide", "colour", "bed"})
    ->ArgsProduct({{0, 1}, {0, 1}, {300, 600, 1300}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
