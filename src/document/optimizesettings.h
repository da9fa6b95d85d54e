#pragma once

#include <QtGlobal>

class PreferenceValues;
class QXmlStreamReader;
class QXmlStreamWriter;

// The cut-planning options saved with a project. The first three give the
// position of a criterion in the chosen sequence of cut-ordering criteria,
// -1 when it is not used. Their effect belongs to cut planning.
struct OptimizeSettings {
    qint32 byLayer = 0;
    qint32 byGroup = -1;
    qint32 byPriority = 1;
    qint32 whichDirection = 0;
    bool innerToOuter = true;
    bool byDirection = false;
    bool reduceTravel = true;
    bool hideBacklash = false;
    bool reduceDirChanges = false;
    bool chooseCorners = false;
    bool allowReverse = true;
    bool removeOverlaps = false;
    bool optimalEntryPoint = false;
    float overlapDist = 0.025f;
    bool cutSelected = false;
    bool useSelectedOrigin = false;
    qint32 cutOrigin = 2;
    qint32 alignH = 2; // 0 left, 1 centre, 2 right
    qint32 alignV = 0; // 0 top, 1 centre, 2 bottom

    // Takes every option from the preferences.
    void LoadFrom(PreferenceValues& prefs);

    // These keep the current preferences (and the current device) in step,
    // so that a new project starts with the last choice.
    void SetCutOrigin(qint32 v);
    void SetAlignH(qint32 v);
    void SetAlignV(qint32 v);
    void SetCutSelected(bool on);
    void SetUseSelectedOrigin(bool on);
    qint32 GetCutOrigin() const { return cutOrigin; }
    qint32 GetAlignH() const { return alignH; }
    qint32 GetAlignV() const { return alignV; }

    // The children of a project's "UIPrefs" element. The selection and
    // job-origin options are written only when the preferences ask for it.
    void WriteXml(QXmlStreamWriter& writer) const;
    // Reads the children of the element the reader stands on, in any order,
    // up to its end tag; unknown keys are skipped.
    void ReadXml(QXmlStreamReader& reader);
};
