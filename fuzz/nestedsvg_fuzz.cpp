// libFuzzer target: arbitrary bytes as the SVG a nesting tool hands back,
// through the guarded parse and the read of the part transforms. It aborts
// when a transform is kept that is not finite or not invertible, or one for
// a number that was never written.

#include <QApplication>
#include <QByteArray>
#include <QDomDocument>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "document/pathshape.h"
#include "editing/shapenester.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"

namespace {

// Made once and never destroyed (see svgimport_fuzz.cpp).
QApplication* g_app = nullptr;
AppState* g_state = nullptr;

constexpr size_t kMaxInput = 1024 * 1024;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_app = new QApplication(*argc, *argv);
    SetMessageBoxResponder([](const MessageBoxCall&) { return -1; });
    g_state = new AppState();
    g_state->preferences = MakeOwned<Preferences>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QDomDocument document;
    QString reason;
    if (!ShapeNester::ParseReturnedSvg(bytes, document, reason)) {
        if (reason.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    // Three written outlines, numbered 1 to 3.
    PathShape outlines[3];
    ShapeNester nester;
    for (int i = 0; i < 3; ++i)
        nester.outlineOfNumber.insert(i + 1, &outlines[i]);
    nester.ReadNestedSvg(document.documentElement(), Matrix2x3());
    for (auto it = nester.nestTransforms.cbegin(); it != nester.nestTransforms.cend(); ++it) {
        const Matrix2x3& m = it.value();
        if (it.key() < 1 || it.key() > 3)
            std::abort();
        const double det = double(m.m11) * m.m22 - double(m.m12) * m.m21;
        if (!std::isfinite(m.m11) || !std::isfinite(m.m12) || !std::isfinite(m.m21) || !std::isfinite(m.m22)
            || !std::isfinite(m.dx) || !std::isfinite(m.dy) || !(std::fabs(det) > 1e-10))
            std::abort();
    }
    return 0;
}
