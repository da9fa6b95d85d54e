#pragma once

#include <QString>
#include <memory>
#include <vector>

class CutSetting;
struct LayerEntry;

// The application's layer table and layer lists put back, in place, to the
// state BuildLayerTable() leaves, for a target that reads one input after
// another into them. Building them anew costs about 400 allocations and
// frees an input (63 settings, 32 entries); putting every field back costs
// none but the private entry of the virtual-array setting.
//
// Take() records the state right after a build; Restore() copies every field
// of every entry and setting back from that record. Both copy and compare
// with one list of fields; the check against a fresh build proves the list.
class LayerTableReset
{
public:
    LayerTableReset();
    ~LayerTableReset();
    LayerTableReset(const LayerTableReset&) = delete;
    LayerTableReset& operator=(const LayerTableReset&) = delete;

    // Builds the table and lists and records them.
    void Take();
    // Puts the table and lists back as Take() found them. A list or table
    // whose objects were replaced or resized is built and recorded anew.
    void Restore();
    // Builds a fresh table and lists beside the ones in place and compares
    // every field of them; the first difference, or an empty text when the
    // two agree. The ones in place stay.
    QString DifferenceFromFreshBuild() const;

private:
    bool SameObjects() const;

    std::vector<std::unique_ptr<LayerEntry>> entries;
    std::vector<std::unique_ptr<CutSetting>> vectorSettings;
    std::vector<std::unique_ptr<CutSetting>> imageSettings;
    // The objects in place when the record was taken.
    const void* table = nullptr;
    std::vector<const void*> liveEntries;
    std::vector<const void*> liveVector;
    std::vector<const void*> liveImage;
};
