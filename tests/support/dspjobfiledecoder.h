#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// Independent readers of the Topwisdom ("OUT") and Trocen ("UD5") job files
// for tests, written from the controllers' command tables and sharing no
// code with the program: they walk the file command by command with each
// command's operand count, check that every operand byte is below 0x80,
// recompute the framing (OUT: length field and check byte; UD5: cut count
// and byte sum), follow the moves and cuts, and (UD5) read the preview
// palette and images.
struct JobFileCommand
{
    QByteArray code;     // one or two bytes
    QByteArray operands;
    int offset = 0;
};

struct JobFileSegment
{
    bool cut = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // mm, from the job origin
};

struct JobFile
{
    QList<JobFileCommand> commands;
    QVector<JobFileSegment> segments;
    qint64 cutCount = 0; // relative cuts 2, absolute 1
    // UD5 previews: palette entries (5-6-5 bits as written) and the indices.
    int paletteSize = 0;
    QByteArray largeImage;
    QByteArray smallImage;
};

class JobFileDecoder
{
public:
    // An OUT file: the check byte starts at `checkStart`. False with
    // `error` for a length field, check byte or command that does not fit.
    static bool DecodeOut(const QByteArray& plain, quint8 checkStart, JobFile& out, QString& error);
    // A UD5 file. False with `error` for a cut count or byte sum that does
    // not match, a preview index at 0x80 or above (or beyond the palette
    // and not the background 127), or a command that does not fit.
    static bool DecodeUd5(const QByteArray& plain, JobFile& out, QString& error);
    // The commands of one code, in order.
    static QList<JobFileCommand> Find(const JobFile& file, const QByteArray& code);
    // Seven-bit groups, most significant first: five as a 32-bit number,
    // five sign-extended from 35 bits (OUT), two as 14-bit two's complement.
    static qint32 Number35(const QByteArray& bytes, int at);
    static qint32 Delta14(const QByteArray& bytes, int at);
};
