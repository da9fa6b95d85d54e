// libFuzzer target: any datagram on the command port through its readers:
// the key line split off first, then the command. Whatever arrives, the
// split gives back a command that is the datagram or its tail, the reader
// names one command; a path it hands on is absolute, and the same bytes
// always read the same.

#include <QByteArray>
#include <QDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/commanddatagram.h"
#include "app/commandkey.h"

namespace {

// The largest UDP datagram.
constexpr size_t kMaxInput = 65535;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QByteArray datagram(reinterpret_cast<const char*>(data), int(size));
    QByteArray key;
    QByteArray bytes;
    const bool keyed = CommandKey::Split(datagram, key, bytes);
    if (!keyed && (bytes != datagram || !key.isEmpty()))
        abort();
    if (keyed && (!datagram.endsWith(bytes) || bytes.size() + key.size() + 5 > datagram.size()))
        abort();
    // A key only ever matches itself, and never an empty one.
    if (CommandKey::Matches(key, QByteArray()) || (!key.isEmpty() && !CommandKey::Matches(key, key)))
        abort();
    const CommandDatagram d = CommandDatagram::Parse(bytes);
    const bool takesPath = d.kind == CommandDatagram::LoadFile || d.kind == CommandDatagram::ForceLoad
                           || d.kind == CommandDatagram::Import;
    if (takesPath != !d.path.isEmpty())
        abort();
    if (takesPath && !QDir::isAbsolutePath(d.path))
        abort();
    if ((bytes.isEmpty()) != (d.kind == CommandDatagram::Empty))
        abort();
    if (bytes.size() > CommandDatagram::MaxSize && d.kind != CommandDatagram::Unknown)
        abort();
    const CommandDatagram again = CommandDatagram::Parse(bytes);
    if (again.kind != d.kind || again.path != d.path)
        abort();
    return 0;
}
