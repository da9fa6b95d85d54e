#pragma once

#include <QString>

// The program's name and version as every window, file header and log shows them.
namespace ProductInfo {
QString Name();           // "Kestrelux"
QString Version();        // "major.minor.patch", the patch with two digits
QString DisplayName();    // name and version as one text
} // namespace ProductInfo
