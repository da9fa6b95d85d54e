#pragma once

#include <QString>

// A version text taken apart so that versions can be ordered: major, minor
// and patch numbers, the release channel (see ReleaseChannels) and the build
// number within the channel. A text without a channel is a release.
struct AppVersion {
    QString text;
    int major = 0;
    int minor = 0;
    int patch = 0;
    int channel = 5;
    double build = 0;

    AppVersion() = default;
    explicit AppVersion(const QString& versionText);

    bool operator==(const AppVersion& o) const;
    bool operator!=(const AppVersion& o) const { return !(*this == o); }
    bool operator<(const AppVersion& o) const;
    bool operator>(const AppVersion& o) const { return o < *this; }
};
