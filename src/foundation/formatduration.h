#pragma once

#include <QString>

// A duration as the job texts show it: "m:ss" below one hour, "h:mm:ss" from
// one hour on, in whole seconds. A negative or non-finite duration reads
// "0:00".
QString FormatDuration(double seconds);
