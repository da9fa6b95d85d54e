#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "foundation/appversion.h"

// What one reply of the update service means. Pure: the dialog feeds it the
// body and the running build's identity, so the outcome table is testable
// on any clock.

// The update document keys each platform's entry; this build reads only the
// entry for its own platform, never another platform's installer.
constexpr char kUpdatePlatformKey[] = "linux-x86_64";

// Replies larger than this are no update data.
constexpr qint64 kMaxUpdateReplyBytes = 64 * 1024;
// A pointer page may lead to the data at most this many times a check.
constexpr int kMaxUpdatePointers = 2;

// "<base>/Kestrelux/cv_private/<channel>.json".
QUrl GetUpdateDataUrl();
QUrl UpdateDataUrl(const QUrl& base, const QString& product, const QString& channel);

struct UpdateOutcome {
    enum Kind {
        Pointer,       // the body points to the data elsewhere: `url`
        ParseError,    // not JSON: `detail` says why
        NoOutcome,     // JSON without the platform's "ver" and "file"
        UpToDate,      // `text` is the status
        Newer,         // `text`, `url` the installer
        CriticalPatch, // `text`, `url` the installer
    };
    Kind kind = NoOutcome;
    QString text;
    QUrl url;
    QString detail;
};

UpdateOutcome DecideUpdate(const QByteArray& body, const AppVersion& current, qint64 buildReleaseTime);

// Whether a pointer to `url` may be followed from a check of `base`: only to
// the update service's own scheme, host and port.
bool IsAllowedUpdatePointer(const QUrl& url, const QUrl& base);
