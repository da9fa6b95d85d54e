// libFuzzer target: any bytes as a scanning-offset file. It aborts when a
// read that succeeds hands back an entry outside the bounds a file may
// hold, or more entries than allowed, or when a written table does not read
// back as itself.

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devicecore/scanoffsetfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    ScanOffsetFile::Result result;
    QString error;
    if (!ScanOffsetFile::Read(bytes, result, error)) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (result.entries.size() > ScanOffsetFile::kMaxEntries)
        std::abort();
    for (const ScanOffsetEntry& e : result.entries)
        if (!std::isfinite(e.Speed) || e.Speed < 0 || e.Speed > ScanOffsetFile::kMaxSpeed ||
            std::fabs(e.LineShift) > ScanOffsetFile::kMaxShift || std::fabs(e.StartAdjust) > ScanOffsetFile::kMaxShift)
            std::abort();
    ScanOffsetFile::Result again;
    if (!ScanOffsetFile::Read(ScanOffsetFile::Write(result.entries), again, error) || again.skipped != 0 ||
        again.entries.size() != result.entries.size())
        std::abort();
    for (int i = 0; i < again.entries.size(); ++i)
        if (again.entries[i].Speed != result.entries[i].Speed ||
            again.entries[i].LineShift != result.entries[i].LineShift ||
            again.entries[i].StartAdjust != result.entries[i].StartAdjust)
            std::abort();
    return 0;
}
