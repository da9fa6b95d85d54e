// Replies of the maker-specific G-code machines, from the fuzzer's bytes:
// the Tarnix Pro status line, the iLaser information and sensor replies,
// and the Cubiio file listing. It aborts when a value taken is not a
// finite number, a list grows past its bound, or a refused reply changed
// what was kept.
//
// Input: the first byte picks the reader (0 Tarnix Pro status, 1 iLaser
// information, 2 iLaser sensors, 3 Cubiio listing); the rest is the reply.

#include "gcode/protocol_gcode_thread_tarnix3.h"
#include "gcode/protocol_grbl_ilaser.h"
#include "gcode/protocol_tarnix3.h"
#include "gcode/protocolcubiioworker.h"

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Far longer than any reply these machines send; the listing may be long.
constexpr size_t kMaxInput = 1 << 20;

void CheckFinite(float value)
{
    if (!std::isfinite(value))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    const QByteArray reply(reinterpret_cast<const char*>(data + 1), int(size - 1));
    switch (data[0] % 4) {
    case 0: {
        Protocol_Tarnix3 owner;
        Protocol_GCode_Thread_Tarnix3 thread(&owner);
        thread.HandleStatusReport(reply);
        CheckFinite(owner.headX.load());
        CheckFinite(owner.headY.load());
        CheckFinite(owner.headZ.load());
        CheckFinite(thread.Ltmp.load());
        break;
    }
    case 1: {
        Protocol_GRBL_iLaser ilaser;
        ilaser.modelName = "kept";
        const bool read = ilaser.ReadInfoReply(reply);
        if (!read && ilaser.modelName != "kept")
            std::abort();
        if (ilaser.cameraValues.size() > 64)
            std::abort();
        for (float v : ilaser.cameraValues)
            CheckFinite(v);
        break;
    }
    case 2: {
        Protocol_GRBL_iLaser ilaser;
        ilaser.sensorReadings = {7};
        const bool read = ilaser.ReadTemperatureReply(reply);
        if (!read && ilaser.sensorReadings != QList<int>({7}))
            std::abort();
        if (ilaser.sensorReadings.size() > 64)
            std::abort();
        for (float t : ilaser.temperatures)
            CheckFinite(t);
        break;
    }
    default: {
        QVector<StoredFileEntry> files;
        const bool valid = ProtocolCubiioWorker::ReadListing(reply, files);
        if (files.size() > ProtocolCubiioWorker::kMaxFiles || (!valid && !files.isEmpty()))
            std::abort();
        break;
    }
    }
    return 0;
}
