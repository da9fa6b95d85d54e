#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>
#include <memory>

#include "document/cutbase.h"
#include "document/cuttabblock.h"
#include "document/layerentry.h"
#include "document/sublayer.h"

class CutLibraryEntry;
class CutLibraryLookup;
class QJsonObject;
class QXmlStreamReader;
class QXmlStreamWriter;

// The settings one layer is cut with: one or more sub-layers (passes) plus
// the parameters of the layer as a whole and its layer entry.
//
// Copies (constructor, assignment, Clone) take the parameters, the name, the
// priority and the layer entry; a private entry is duplicated, a shared one
// from the layer table is shared. The identity of a setting (use count,
// changed flag, library link, tab preview) is never copied.
class CutSetting : public CutBase {
public:
    CutSetting();
    CutSetting(const CutSetting& other);
    CutSetting& operator=(const CutSetting& other);
    ~CutSetting() override;

    // A new setting with sub-layer n of this one (-1 all; out of range: one
    // default Line sub-layer). The caller owns it.
    std::unique_ptr<CutSetting> Clone(int n) const;
    // Copies the parameters of `other` (sub-layer n, or all for -1) and keeps
    // this setting's name, entry, priority and state.
    void CopyFrom(const CutSetting& other, int n);
    void ResetToDefaults();
    // The start values of the image layer default (the copy cache of image
    // layers): an Image first sub-layer at 20 % minimum and maximum power,
    // Stucki dithering, 254 DPI.
    void MakeImageStartValues();
    // Returns the controller-specific parameters to their defaults; used for
    // jobs made while the simple mode is on.
    void ResetExtendedParameters();

    // The first sub-layer, detached from any copy that shares the list.
    SubLayer& GetSubLayer();
    const SubLayer& GetSubLayer() const;
    SubLayer GetSubLayerCopy() const;
    int GetCutType() const;
    QString GetTypeName() const;

    bool IsTool() const override;
    bool HasAnyFill() const override;
    bool HasFill() const override;
    bool HasOffsetFill() const override;
    bool HasLine() const override;
    bool IsImage() const override;
    float GetSpeed() const override;

    bool HasTabs() const;
    bool UpdateTabsEnabled();
    void SetTabsEnabled(bool on);
    void BeginTabPreview(bool force);
    void EndTabPreview();

    // Follows `LinkPath` into the library. An entry of another cut type is
    // ignored (the link stays, the layer uses its own parameters).
    bool ResolveLink(const CutLibraryLookup* library);
    const CutSetting* GetLinkedSetting(const CutLibraryLookup* library);

    bool HasAutoRotateFill() const;
    bool AdvanceAutoRotate();

    // Ids of the fields that differ from `other`, for undo records.
    QVector<int> GetChangedFields(const CutSetting& other) const;

    // The layer as the attribute and child elements of an element the caller
    // opened ("CutSetting" or "CutSetting_Img") and closes.
    void WriteXml(QXmlStreamWriter& writer) const;
    // The layer's keys into `json`. withVisibility decides whether `hide` is
    // kept; preferences and device profiles store their layers visible.
    void WriteJson(QJsonObject& json, bool withVisibility) const;
    // Reads the element the reader stands on and consumes it. Without a
    // target the layer goes into the application's layer lists, changing the
    // list's setting in place. Returns the setting read into, or null when
    // the element named no layer that exists.
    static CutSetting* ReadXml(QXmlStreamReader& reader, CutSetting* target);

    LayerEntry* GetLayerEntry() const { return layerEntry; }
    // Takes another layer entry: a shared one is referenced, a private one is
    // duplicated. A private entry held before is deleted.
    void SetLayerEntry(LayerEntry* entry);

    QString LinkPath;
    const CutLibraryEntry* linkedEntry = nullptr; // not owned; valid until the library changes
    QString name;
    qint32 subLayerIndex = 0;
    // Set by the cut builder when a sub-layer uses inner/outer information,
    // so that shapes of this setting may nest in the containment tree; never
    // stored.
    bool needsNesting = false;
    const CutSetting* relatedSetting = nullptr;   // carried, never followed here
    qint32 priority = 0;
    qint32 globalRepeat = 1;
    bool frame = true;
    bool doOutput = true;
    bool hide = false;
    qint32 useCount = 0;
    bool tabsEnabled = false;
    bool manualTabs = true;
    float tabSize = 0.5f;
    bool tabsUseSpacing = true;
    qint32 tabCount = -1;
    qint32 tabCountMax = -1;
    bool limitMaxTabs = false;
    float tabSpacing = 50.0f;
    bool skipInnerTabs = false;
    float tabCutPower = 0.0f;
    CutTabBlock previewTabs;
    bool previewTabsActive = false;
    bool clearTabsRequested = false;
    bool changed = true;
    QVector<SubLayer> subLayers{SubLayer()}; // never empty
    bool negative = false;
    bool passThrough = false;
    qint32 ditherMode = ImageMode::Stucki;
    bool cleanupPass = false;
    float dpi = 254.0f;
    bool linkDPItoInterval = true;
    float cellsPerInch = 50.0f;
    float halftoneAngle = 22.5f;
    bool usePen = false;
    bool plannerFlag = true;
    // On the cut builder's plan copies only: the document or library setting
    // the copy was made from. Never copied.
    const CutSetting* sourceSetting = nullptr;

private:
    const CutSetting* FollowLink(const CutLibraryLookup* library);

    LayerEntry* layerEntry = nullptr;        // the layer; equals ownedEntry.get() when private
    std::unique_ptr<LayerEntry> ownedEntry;  // set only while the entry is private
};
