#pragma once

#include <QString>

#include "foundation/appversion.h"

// The program's name and version as every window, file header and log shows them.
namespace ProductInfo {
QString Name();           // "Kestrelux"
QString Version();        // "major.minor.patch", the patch with two digits
QString DisplayName();    // name and version as one text
} // namespace ProductInfo

// The fixed identity of this build.
QString GetVersionText();        // the same text as ProductInfo::Version()
QString GetVersionSuffix();      // appended where the version is shown or compared; empty in this build
QString GetReleaseChannelName(); // "Release"
// The short id (seven hexadecimal digits) of the source revision the build
// was configured from; "0000000" for a build made outside a checkout.
QString GetBuildHash();
// The release time in seconds since 1970 UTC: SOURCE_DATE_EPOCH when the
// build was configured with it set, else the time of the revision; 0 when
// neither was known.
qint64 BuildReleaseTime();
AppVersion GetCurrentVersion();  // parsed from the version text and its suffix
