// libFuzzer target: any bytes as the CSV merge file of variable text, loaded
// the way the Variable Text panel's Browse loads it (the range set to the
// file's rows) and the way every output reloads it (the range kept). It
// aborts when a refused file leaves the table it replaced changed, when an
// accepted table has lines of differing field counts, or when the range
// does not follow the rows.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "text/variabletextsettings.h"

namespace {

constexpr size_t kMaxInput = 65536;

std::unique_ptr<QTemporaryDir> g_folder;

// The settings as an earlier load left them: one row of two cells.
VariableTextSettings Earlier(const QString& path)
{
    VariableTextSettings s;
    s.Filename = path;
    s.Rows = {QStringList{QStringLiteral("old"), QStringLiteral("row")}};
    s.Start = 0;
    s.End = 50;
    s.Current = 7;
    return s;
}

void CheckLoad(const QString& path, bool resetRange)
{
    VariableTextSettings s = Earlier(path);
    const VariableTextSettings before = s;
    const int result = s.LoadCSV(resetRange);
    if (result != VariableTextSettings::Loaded) {
        if (result != VariableTextSettings::RaggedLines || s.Rows != before.Rows || s.End != before.End ||
            s.Current != before.Current || s.LinesRead < 1)
            std::abort();
        return;
    }
    int fields = -1;
    for (const QStringList& row : s.Rows) {
        if (row.isEmpty())
            continue;
        if (fields >= 0 && row.size() != fields)
            std::abort();
        fields = row.size();
    }
    const int last = s.Rows.size() - 1;
    if (resetRange ? (s.Start != 0 || s.End != last || s.Current != 0 || s.Increment != 1)
                   : (s.End > before.End || s.End > last || s.Current > std::max(s.End, 0)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = std::make_unique<QTemporaryDir>();
    return g_folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput || !g_folder)
        return 0;
    const QString path = QDir(g_folder->path()).filePath(QStringLiteral("merge.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    CheckLoad(path, true);
    CheckLoad(path, false);
    return 0;
}
