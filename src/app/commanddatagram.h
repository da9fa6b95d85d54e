#pragma once

#include <QByteArray>
#include <QString>

// One datagram of the command port, read: which command it is and, for the
// commands that take one, its path. Commands are case-sensitive ASCII with
// no terminator; a path follows its prefix directly, in UTF-8.
class CommandDatagram
{
public:
    enum Kind {
        Empty,      // skipped without a reply
        Unknown,    // "?": no command of ours (also: too long, holds a NUL)
        BadPath,    // "!": a path command whose path is not absolute UTF-8
        LoadFile,
        ForceLoad,
        Import,
        Start,
        Status,
        Ping,
        Close,
        ForceClose,
    };

    // Datagrams longer than this are no command of ours.
    static constexpr int MaxSize = 4096;

    static CommandDatagram Parse(const QByteArray& bytes);

    Kind kind = Empty;
    // LoadFile, ForceLoad, Import: the absolute path (whether it exists is
    // the caller's question).
    QString path;
};
