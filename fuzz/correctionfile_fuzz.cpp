// libFuzzer target: any bytes as a galvo lens-correction file, through the
// header reader and the table reader. It aborts when a table entry is not in
// sign-magnitude form (a size above 0x7FFF), when tables come from a file
// that is not valid, or when they are not 65 x 65.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "galvo/correctionfile.h"

namespace {

// A little above the largest file whose tables are read, so that the size
// bound is crossed too.
constexpr size_t kMaxInput = 131072 + 16;

QTemporaryDir* Folder()
{
    static std::unique_ptr<QTemporaryDir> folder(new QTemporaryDir());
    return folder.get();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return Folder()->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QString path = Folder()->filePath(QStringLiteral("input.cor"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    CorrectionFile cor;
    cor.SetPath(path);
    const bool valid = cor.IsValid();
    std::vector<uint16_t> x;
    std::vector<uint16_t> y;
    if (cor.GetTables(x, y)) {
        if (!valid || !cor.IsValid() || x.size() != size_t(CorrectionFile::kEntryCount) || y.size() != x.size())
            std::abort();
        for (size_t i = 0; i < x.size(); ++i) {
            if ((x[i] & 0x7FFF) > CorrectionFile::kMaxMagnitude || (y[i] & 0x7FFF) > CorrectionFile::kMaxMagnitude)
                std::abort();
        }
    } else if (!x.empty() || !y.empty()) {
        std::abort(); // a failed read leaves the outputs alone
    }
    if (valid && cor.Format() != 1 && cor.Format() != 2)
        std::abort();
    return 0;
}
