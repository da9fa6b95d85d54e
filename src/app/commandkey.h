#pragma once

#include <QByteArray>
#include <QString>

// The command port's key: a random secret in a file of the settings folder
// that only its user can read. A datagram that starts with "KEY:<key>" and
// a space or a line end is this user's, whether or not its sender still
// exists when it is read; a script that sends and exits at once proves
// itself so.
class CommandKey
{
public:
    static constexpr const char* kFileName = "commandkey";
    static constexpr const char* kPrefix = "KEY:";

    // The key kept in `folder`, made (readable by its owner only) when there
    // is none, when it cannot be read or when others may read it. Empty with
    // `error` set when no key can be kept there.
    static QByteArray LoadOrCreate(const QString& folder, QString* error);

    // Splits a datagram that starts with the key into the key and the
    // command after it (a space, "\n" or "\r\n" ends the key). False when
    // the datagram has no key; the command is then the whole datagram.
    static bool Split(const QByteArray& datagram, QByteArray& key, QByteArray& command);

    // Compares without leaving a timing trace of where they first differ.
    static bool Matches(const QByteArray& given, const QByteArray& key);
};
