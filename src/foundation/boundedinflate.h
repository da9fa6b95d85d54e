#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Decompression of outside data that stops at a limit on what it produces.
// A few kilobytes of deflate or zstd can stand for gigabytes, and the sizes a
// file declares say nothing about what its stream makes: every reader of
// compressed outside data (art libraries, support data, PDF streams,
// Illustrator bodies) decodes through here with a limit of its own.
enum class CompressedFormat {
    Zlib,        // a zlib stream (header and checksum); one cut off before its
                 // end marker gives the bytes it holds
    Zstd,        // one or more zstd frames, complete
    QtCompressed // qCompress: the length, 4 bytes big-endian, then a zlib
                 // stream that must end and make no more than that length
};

enum class InflateResult {
    Done,
    TooLarge, // the output would pass the limit; nothing is kept
    Damaged   // not this format, corrupt, truncated or empty
};

// Decodes `size` bytes at `data` into `out`, never holding more than `limit`
// bytes of output. On anything but Done `out` is empty.
InflateResult BoundedInflate(CompressedFormat format, const char* data, qint64 size, qint64 limit,
                             QByteArray& out);
InflateResult BoundedInflate(CompressedFormat format, const QByteArray& data, qint64 limit, QByteArray& out);

// The reason for a message that names the file: "its compressed data would
// make more than 64 MB" or "its compressed data are damaged"; empty for Done.
QString InflateFailureReason(InflateResult result, qint64 limit);
