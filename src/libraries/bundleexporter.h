#pragma once

#include <QImage>
#include <QString>

#include <functional>

class ZipActionModel;

// Fills a bundle list with what this installation can export and writes the
// checked lines as a bundle archive. Plain bundles carry the preferences,
// hotkeys, presets, devices, material and art libraries, all checked;
// vendor bundles only devices and material libraries, none checked, plus
// the vendor description.
class BundleExporter
{
public:
    BundleExporter(ZipActionModel& model, bool vendor);

    // The vendor's device picture, given to devices without an icon.
    void SetVendorDeviceImage(const QImage& image) { m_DeviceImage = image; }

    void RebuildLines();

    // Progress: called with 0 ... 1000.
    using Progress = std::function<void(int)>;
    // Writes the archive. On failure nothing is left at `path` (a file that
    // was there keeps its bytes) and `error` names the member or step that
    // failed.
    bool Export(const QString& path, QString& error, const Progress& progress = Progress());

private:
    ZipActionModel& m_Model;
    bool m_Vendor;
    QImage m_DeviceImage;
};
