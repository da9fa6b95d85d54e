#pragma once

#include <QtGlobal>

// The material feeder settings saved with a project.
struct AutoFeedSettings {
    enum DistanceType : qint32 { JobHeight = 0, YLength = 1, Manual = 2 };

    bool enabled = false;
    bool feedFirst = false;
    bool feedPause = false;
    bool feedDelay = false;
    qint32 distanceType = JobHeight;
    float manualDistance = 0.0f;
    float distanceAdjust = 0.0f;
    qint32 repeatCount = 1;
};
