// The cut-planning and feeder settings a project file carries.

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "document/autofeedsettings.h"
#include "document/io/xmlvalues.h"
#include "document/optimizesettings.h"
#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"

namespace {

// An integer that reads as 0 when missing or not a number.
qint32 IntOrZero(QXmlStreamReader& reader)
{
    qint32 v = 0;
    // A missing or malformed value ends up as 0 whatever the helper left in v, so callers can
    // assign the result without checking for failure.
    if (!ReadXmlValueInt(reader, v))
        v = 0;
    return v;
}

// A word's position is the distanceType value it stands for, in both directions:
// AutoFeedSettings::WriteXml indexes with the value and ReadXml stores the index it finds.
// Reordering the words changes the meaning of saved projects, and adding one means widening the
// bounds in both methods.
const char* const kDistanceWords[] = {"JOB_HEIGHT", "Y_LENGTH", "MANUAL"};

} // namespace

// Writes its values as sibling elements into whatever element the caller has open. Only the two
// groups at the top depend on preferences; without preferences both are left out.
void OptimizeSettings::WriteXml(QXmlStreamWriter& w) const
{
    const PreferenceValues* prefs = CurrentPreferenceValues();
    // When the keys are left out, ReadXml never meets them, so loading such a project leaves these
    // two members as they were.
    if (prefs && prefs->SaveSelectionPrefsToProject) {
        WriteXmlValueBool(w, QStringLiteral("Optimize_CutSelected"), cutSelected);
        WriteXmlValueBool(w, QStringLiteral("Optimize_UseSelectedOrigin"), useSelectedOrigin);
    }
    // Tested apart from the selection group, so a project can carry either group without the
    // other.
    if (prefs && prefs->SaveJobOriginPrefsToProject) {
        WriteXmlValueInt(w, QStringLiteral("CutOrigin"), cutOrigin);
        WriteXmlValueInt(w, QStringLiteral("AlignH"), alignH);
        WriteXmlValueInt(w, QStringLiteral("AlignV"), alignV);
    }
    WriteXmlValueInt(w, QStringLiteral("Optimize_ByLayer"), byLayer);
    WriteXmlValueInt(w, QStringLiteral("Optimize_ByGroup"), byGroup);
    WriteXmlValueInt(w, QStringLiteral("Optimize_ByPriority"), byPriority);
    WriteXmlValueInt(w, QStringLiteral("Optimize_WhichDirection"), whichDirection);
    WriteXmlValueBool(w, QStringLiteral("Optimize_InnerToOuter"), innerToOuter);
    WriteXmlValueBool(w, QStringLiteral("Optimize_ByDirection"), byDirection);
    WriteXmlValueBool(w, QStringLiteral("Optimize_ReduceTravel"), reduceTravel);
    WriteXmlValueBool(w, QStringLiteral("Optimize_HideBacklash"), hideBacklash);
    WriteXmlValueBool(w, QStringLiteral("Optimize_ReduceDirChanges"), reduceDirChanges);
    WriteXmlValueBool(w, QStringLiteral("Optimize_ChooseCorners"), chooseCorners);
    WriteXmlValueBool(w, QStringLiteral("Optimize_AllowReverse"), allowReverse);
    WriteXmlValueBool(w, QStringLiteral("Optimize_RemoveOverlaps"), removeOverlaps);
    WriteXmlValueBool(w, QStringLiteral("Optimize_OptimalEntryPoint"), optimalEntryPoint);
    WriteXmlValueFloat(w, QStringLiteral("Optimize_OverlapDist"), overlapDist);
}

// Expects the reader on the start of the enclosing element and handles its children in any order
// until that element ends or the XML fails. A setting whose element is absent keeps its current
// value, so older or partial files load over what the object already holds.
void OptimizeSettings::ReadXml(QXmlStreamReader& reader)
{
    while (reader.readNextStartElement()) {
        const QStringRef key = reader.name();
        if (key == QLatin1String("Optimize_CutSelected"))
            ReadXmlValueBool(reader, cutSelected);
        else if (key == QLatin1String("Optimize_UseSelectedOrigin"))
            ReadXmlValueBool(reader, useSelectedOrigin);
        else if (key == QLatin1String("CutOrigin")) {
            // Unlike the Optimize_ integers below, a value that cannot be read is stored as 0
            // here. The number is not checked against a range.
            cutOrigin = IntOrZero(reader);
            // Loading also changes the current preferences, not just this object, whenever the
            // element is present; the preference that governs saving it is not consulted.
            if (PreferenceValues* p = CurrentPreferenceValues())
                p->SetCutOrigin(cutOrigin);
        } else if (key == QLatin1String("AlignH")) {
            alignH = IntOrZero(reader);
            if (PreferenceValues* p = CurrentPreferenceValues())
                p->SetAlignH(alignH);
        } else if (key == QLatin1String("AlignV")) {
            alignV = IntOrZero(reader);
            if (PreferenceValues* p = CurrentPreferenceValues())
                p->SetAlignV(alignV);
        } else if (key == QLatin1String("Optimize_ByLayer"))
            ReadXmlValueInt(reader, byLayer);
        else if (key == QLatin1String("Optimize_ByGroup"))
            ReadXmlValueInt(reader, byGroup);
        else if (key == QLatin1String("Optimize_ByPriority"))
            ReadXmlValueInt(reader, byPriority);
        else if (key == QLatin1String("Optimize_WhichDirection"))
            ReadXmlValueInt(reader, whichDirection);
        else if (key == QLatin1String("Optimize_InnerToOuter"))
            ReadXmlValueBool(reader, innerToOuter);
        else if (key == QLatin1String("Optimize_ByDirection"))
            ReadXmlValueBool(reader, byDirection);
        else if (key == QLatin1String("Optimize_ReduceTravel"))
            ReadXmlValueBool(reader, reduceTravel);
        else if (key == QLatin1String("Optimize_HideBacklash"))
            ReadXmlValueBool(reader, hideBacklash);
        else if (key == QLatin1String("Optimize_ReduceDirChanges"))
            ReadXmlValueBool(reader, reduceDirChanges);
        else if (key == QLatin1String("Optimize_ChooseCorners"))
            ReadXmlValueBool(reader, chooseCorners);
        else if (key == QLatin1String("Optimize_AllowReverse"))
            ReadXmlValueBool(reader, allowReverse);
        else if (key == QLatin1String("Optimize_RemoveOverlaps"))
            ReadXmlValueBool(reader, removeOverlaps);
        else if (key == QLatin1String("Optimize_OptimalEntryPoint"))
            ReadXmlValueBool(reader, optimalEntryPoint);
        else if (key == QLatin1String("Optimize_OverlapDist"))
            ReadXmlValueFloat(reader, overlapDist);
        // Runs for known and unknown keys alike, so unfamiliar elements are passed over. The value
        // helpers must not consume the element's end tag: the skip would then run to the end of
        // the parent and lose the remaining settings.
        reader.skipCurrentElement();
    }
}

// The distances are compared exactly, so an adjustment of 0.001 already makes this false. A field
// added to the settings has to be tested here too, or a change to it alone still counts as
// default.
bool AutoFeedSettings::IsDefault() const
{
    return !enabled && !feedFirst && !feedPause && !feedDelay && distanceType == JobHeight
        && manualDistance == 0.0f && distanceAdjust == 0.0f && repeatCount == 1;
}

void AutoFeedSettings::WriteXml(QXmlStreamWriter& w) const
{
    WriteXmlValueBool(w, QStringLiteral("Feeder_Enable"), enabled);
    WriteXmlValueBool(w, QStringLiteral("Feeder_FeedFirst"), feedFirst);
    WriteXmlValueBool(w, QStringLiteral("Feeder_FeedPause"), feedPause);
    WriteXmlValueBool(w, QStringLiteral("Feeder_FeedDelay"), feedDelay);
    // Keeps the array index in bounds: a distanceType of -1 or 7 is written with Manual's word,
    // while the member itself stays unchanged.
    const int type = (distanceType >= 0 && distanceType <= 2) ? distanceType : int(Manual);
    WriteXmlValueString(w, QStringLiteral("Feeder_DistanceType"), QLatin1String(kDistanceWords[type]));
    WriteXmlValueFloat(w, QStringLiteral("Feeder_ManualDistance"), manualDistance);
    WriteXmlValueFloat(w, QStringLiteral("Feeder_DistanceAdjust"), distanceAdjust);
    WriteXmlValueInt(w, QStringLiteral("Feeder_RepeatCount"), repeatCount);
}

void AutoFeedSettings::ReadXml(QXmlStreamReader& reader)
{
    while (reader.readNextStartElement()) {
        const QStringRef key = reader.name();
        if (key == QLatin1String("Feeder_Enable"))
            ReadXmlValueBool(reader, enabled);
        else if (key == QLatin1String("Feeder_FeedFirst"))
            ReadXmlValueBool(reader, feedFirst);
        else if (key == QLatin1String("Feeder_FeedPause"))
            ReadXmlValueBool(reader, feedPause);
        else if (key == QLatin1String("Feeder_FeedDelay"))
            ReadXmlValueBool(reader, feedDelay);
        else if (key == QLatin1String("Feeder_DistanceType")) {
            QString text;
            ReadXmlValueString(reader, text);
            // Set before the search, so empty or unrecognised text means Manual.
            distanceType = Manual;
            for (int i = 0; i < 3; ++i) {
                // A case-sensitive substring match: " Y_LENGTH " still gives 1, but "y_length"
                // falls back to Manual. The first match wins, so no word may be contained in a
                // later one.
                if (text.contains(QLatin1String(kDistanceWords[i]))) {
                    distanceType = i;
                    break;
                }
            }
        } else if (key == QLatin1String("Feeder_ManualDistance"))
            ReadXmlValueFloat(reader, manualDistance);
        else if (key == QLatin1String("Feeder_DistanceAdjust"))
            ReadXmlValueFloat(reader, distanceAdjust);
        else if (key == QLatin1String("Feeder_RepeatCount"))
            ReadXmlValueInt(reader, repeatCount);
        // As in OptimizeSettings::ReadXml, this moves past the element whether or not its key was
        // recognised.
        reader.skipCurrentElement();
    }
}
