#pragma once

#include <QtGlobal>

class QXmlStreamReader;
class QXmlStreamWriter;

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

    // Whether every setting still has its default (nothing to store).
    bool IsDefault() const;
    // The children of a project's "AutoFeedPrefs" element.
    void WriteXml(QXmlStreamWriter& writer) const;
    void ReadXml(QXmlStreamReader& reader);
};
