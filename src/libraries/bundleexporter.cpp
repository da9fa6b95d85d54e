/*
 * Collects what can be exported as lines of the ZipActionModel and writes the checked ones to an
 * archive. Each line has a data map, read by the list and the manifest, and a closure that adds
 * the line's bytes to a ZipWriter. RebuildLines creates the lines; Export settles the member
 * names, runs the closures, adds the vendor file to vendor bundles and finishes with the manifest.
 * Names must be settled first, because closures and manifest both take "filename" from the map.
 * The vendor's device picture is used while lines are built, so it has to be set before
 * RebuildLines.
 */
#include "libraries/bundleexporter.h"

#include "libraries/artlibrary.h"
#include "libraries/artlibrarylist.h"
#include "libraries/bundleformat.h"
#include "libraries/cutlibrary.h"
#include "libraries/zipactionmodel.h"
#include "libraries/zipwriter.h"
#include "platform/folders.h"
#include "services/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPixmap>

namespace {
// BundleExporter is not a QObject and has no tr() of its own, so its messages use the dialog's
// translation context.
QString ExportTr(const char* text)
{
    return QCoreApplication::translate("BundleExportDialog", text);
}

// Line for a file on disk. Only the path is kept and the content is added at export time, while
// size and modification time are those found when the line was made.
std::unique_ptr<BundleLine> MakeBundleFileLine(const QString& path, const QString& description)
{
    auto line = std::make_unique<BundleLine>();
    const QFileInfo info(path);
    line->data.insert(QStringLiteral("id"), QStringLiteral("file:") + path);
    line->data.insert(QStringLiteral("path"), path);
    // Everything before the first dot, so "image_presets.kximg" gives "image_presets" and "a.b.c"
    // gives "a". DescribeBundleLine later replaces it with the display name.
    line->data.insert(QStringLiteral("name"), info.fileName().section(QLatin1Char('.'), 0, 0));
    line->data.insert(QStringLiteral("source"), info.fileName());
    line->data.insert(QStringLiteral("filename"), info.fileName());
    line->data.insert(QStringLiteral("size"), info.size());
    line->data.insert(QStringLiteral("modified"), info.lastModified());
    line->data.insert(QStringLiteral("desc"), description);
    line->data.insert(QStringLiteral("checkable"), true);
    line->data.insert(QStringLiteral("checked"), true);
    line->data.insert(QStringLiteral("class"), QStringLiteral("writer"));
    // The path is copied into the closure because the line outlives this call. The member name is
    // looked up only when the closure runs, so a name changed by AssignMemberNames takes effect.
    line->writer = [path](ZipWriter& writer, const QVariantMap& data) {
        return writer.AddFile(data.value(QStringLiteral("filename")).toString(), path);
    };
    return line;
}

// Line for content made in memory. The closure keeps its own copy of the bytes, so later changes
// to a device or setting reach the bundle only after another RebuildLines. There is no "path"
// entry, and AssignMemberNames therefore leaves the member name alone.
std::unique_ptr<BundleLine> MakeBundleDataLine(const QString& id, const QString& name, const QString& member,
                                         const QString& description, const QByteArray& bytes)
{
    auto line = std::make_unique<BundleLine>();
    line->data.insert(QStringLiteral("id"), QStringLiteral("data:") + id);
    line->data.insert(QStringLiteral("name"), name);
    line->data.insert(QStringLiteral("source"), member);
    line->data.insert(QStringLiteral("filename"), member);
    line->data.insert(QStringLiteral("size"), bytes.size());
    line->data.insert(QStringLiteral("desc"), description);
    line->data.insert(QStringLiteral("checkable"), true);
    line->data.insert(QStringLiteral("checked"), true);
    line->data.insert(QStringLiteral("class"), QStringLiteral("writer"));
    line->writer = [bytes](ZipWriter& writer, const QVariantMap& data) {
        return writer.AddData(data.value(QStringLiteral("filename")).toString(), bytes);
    };
    return line;
}

// Replaces the provisional name and adds the group, action and icon. BuildManifest does not drop
// any of these four keys, so they also end up in the manifest.
void DescribeBundleLine(BundleLine& line, const QString& name, const QString& group, const QString& action,
              const QString& icon)
{
    line.data.insert(QStringLiteral("name"), name);
    line.data.insert(QStringLiteral("group"), group);
    line.data.insert(QStringLiteral("action"), action);
    line.data.insert(QStringLiteral("icon"), icon);
}
}

// The model is held by reference and must outlive the exporter. It stays untouched until
// RebuildLines is called.
BundleExporter::BundleExporter(ZipActionModel& model, bool vendor) : m_Model(model), m_Vendor(vendor) {}

// Starts from an empty model, so calling it again gives no duplicates but puts the check marks
// back to their defaults. Without preferences the settings, device and material library lines are
// left out, while files and art libraries are still listed.
void BundleExporter::RebuildLines()
{
    m_Model.Clear();
    Preferences* prefs = CurrentPreferences();
    const QString settings = GetSettingsFolder();
    const QString application = QStringLiteral("Application");

    if (!m_Vendor) {
        if (prefs) {
            // StripSettings takes out the device and art library lists, among others; those travel
            // as lines of their own.
            const QJsonObject doc = Bundle::StripSettings(prefs->WriteJson());
            auto line = MakeBundleDataLine(QStringLiteral("Settings"), QStringLiteral("Settings"),
                                     QStringLiteral("settings.kxprefs"), settings + QStringLiteral("/prefs.ini"),
                                     QJsonDocument(doc).toJson(QJsonDocument::Indented));
            DescribeBundleLine(*line, QStringLiteral("Settings"), application, QStringLiteral("import-settings"),
                     QStringLiteral("filetype:preferences"));
            m_Model.AddToGroup(std::move(line), application);
        }
        const struct { const char* file; const char* name; const char* action; const char* icon; } files[] = {
            {"/hotkeys.json", "Hotkeys", "import-hotkeys", "filetype:hotkeys"},
            {"/presets/image_presets.kximg", "Image Presets", "import-imagepresets", "filetype:image-presets"},
            {"/presets/material_test_presets.kxmt", "Material Test Presets", "import-materialtestpresets",
             "filetype:materialtest-presets"},
        };
        for (const auto& f : files) {
            const QString path = settings + QString::fromLatin1(f.file);
            // A preset or hotkey file that does not exist simply gets no line.
            if (!QFileInfo(path).isFile())
                continue;
            auto line = MakeBundleFileLine(path, path);
            DescribeBundleLine(*line, QString::fromLatin1(f.name), application, QString::fromLatin1(f.action),
                     QString::fromLatin1(f.icon));
            m_Model.AddToGroup(std::move(line), application);
        }
    }

    if (prefs) {
        const QString group = QStringLiteral("Devices");
        for (const auto& device : prefs->DeviceList) {
            if (!device)
                continue;
            const QJsonObject doc = Bundle::MakeDeviceDocument(*device, m_Vendor, m_DeviceImage);
            // Devices are told apart by their identifier: two devices may
            // share a display name.
            auto line = MakeBundleDataLine(device->GUID, device->DisplayName, device->GUID + QStringLiteral(".kxdev"),
                                     ExportTr("Kestrelux Device"), QJsonDocument(doc).toJson(QJsonDocument::Indented));
            DescribeBundleLine(*line, device->DisplayName, group, QStringLiteral("import-device"),
                     QStringLiteral("protocol:") + device->Name);
            // Both line makers start out checked, so vendor bundles have to clear the mark here
            // and for the material libraries below.
            if (m_Vendor)
                line->data.insert(QStringLiteral("checked"), false);
            // A link is recorded only while its library file exists. AssignMemberNames later
            // compares "link-path" with the "path" of the library lines as text, so both must be
            // spelled alike.
            const QString link = device->LastDevLibraryPath;
            if (!link.isEmpty() && QFileInfo(link).isFile()) {
                line->data.insert(QStringLiteral("link-path"), link);
                line->data.insert(QStringLiteral("link-filename"), QFileInfo(link).fileName());
                QString display;
                if (!CutLibrary::ReadDisplayName(link, display))
                    display = QFileInfo(link).completeBaseName();
                line->data.insert(QStringLiteral("link-name"), display);
            }
            // Read from the finished document and not from the device, so that the vendor picture
            // MakeDeviceDocument put in for a missing icon shows in the list too.
            const QString icon = Bundle::SingleDeviceFromDocument(doc)
                                     .value(QStringLiteral("Settings")).toObject()
                                     .value(QStringLiteral("DeviceIcon")).toString();
            if (!icon.isEmpty()) {
                const QImage image = Bundle::ImageFromBase64Png(icon);
                if (!image.isNull())
                    line->data.insert(QStringLiteral("icon-pixmap"),
                                      QPixmap::fromImage(image.scaledToHeight(32, Qt::SmoothTransformation)));
            }
            m_Model.AddToGroup(std::move(line), group);
        }
        const QString libraries = QStringLiteral("Material Libraries");
        for (const QString& path : prefs->MaterialLibraries) {
            QString display;
            // Unlike a device link, a library whose name cannot be read gets no line at all.
            if (!CutLibrary::ReadDisplayName(path, display))
                continue;
            auto line = MakeBundleFileLine(path, path);
            DescribeBundleLine(*line, display, libraries, QStringLiteral("import-cutlib"),
                     QStringLiteral("filetype:material-library"));
            if (m_Vendor)
                line->data.insert(QStringLiteral("checked"), false);
            m_Model.AddToGroup(std::move(line), libraries);
        }
    }

    if (!m_Vendor) {
        const QString group = QStringLiteral("Art Libraries");
        for (int i = 0; i < GetArtLibraryCount(); ++i) {
            ArtLibrary* library = GetArtLibrary(i);
            if (!library)
                continue;
            auto line = MakeBundleFileLine(library->path, library->path);
            DescribeBundleLine(*line, library->name, group, QStringLiteral("import-artlib"),
                     QStringLiteral("filetype:art-library"));
            m_Model.AddToGroup(std::move(line), group);
        }
    }
    // Runs once the device lines and the library lines they may link to are all in the model.
    m_Model.InitLinkChecks();
}

// Changes the model as well, since AssignMemberNames rewrites member names and link entries.
// Progress starts at 0 and 1000 is reported at the end only after the archive was closed without
// error.
bool BundleExporter::Export(const QString& path, QString& error, const Progress& progress)
{
    Bundle::AssignMemberNames(m_Model);
    // Sums the sizes of the same checked lines the writing pass counts, so that progress ends at
    // the full value.
    qint64 total = 0;
    m_Model.ForEachLine([&](QVariantMap& data) {
        if (data.value(QStringLiteral("checked")).toBool())
            total += data.value(QStringLiteral("size")).toLongLong();
    });
    if (progress)
        progress(0);
    ZipWriter writer(path);
    // Any state but 1 ends the export before a line is written.
    if (writer.State() != 1) {
        error = ExportTr("%1 cannot be created: %2").arg(path, writer.LastError());
        return false;
    }
    qint64 done = 0;
    // Doubles as the stop flag: the loop still visits the remaining lines, but they return at
    // once, so the first error is the one reported.
    QString failed;
    m_Model.ForEachLineRecord([&](BundleLine& line) {
        if (!failed.isEmpty() || !line.Flag(QStringLiteral("checked")))
            return;
        if (line.Text(QStringLiteral("class")) == QLatin1String("writer") && line.writer
            && !line.writer(writer, line.data))
            failed = ExportTr("%1 (%2) could not be added: %3")
                         .arg(line.Text(QStringLiteral("filename")), line.Text(QStringLiteral("name")),
                              writer.LastError());
        done += line.data.value(QStringLiteral("size")).toLongLong();
        // Multiplying first keeps the integer division useful: 1000 of 4000 bytes gives 1000 *
        // 1000 / 4000 = 250. The test on total avoids dividing by zero when nothing is checked or
        // every size is 0.
        if (progress && total > 0)
            progress(static_cast<int>(qBound<qint64>(0, 1000 * done / total, 1000)));
    });
    // Takes the description as last saved on disk. If there is no such file, the vendor bundle is
    // written without one and this is not an error.
    if (failed.isEmpty() && m_Vendor) {
        const QString vendor = GetSettingsFolder() + QLatin1Char('/') + Bundle::kVendorName;
        if (QFileInfo(vendor).isFile() && !writer.AddFile(Bundle::kVendorName, vendor))
            failed = ExportTr("%1 could not be added: %2").arg(Bundle::kVendorName, writer.LastError());
    }
    // Comes after the lines, so a manifest is written only when every checked line went in.
    if (failed.isEmpty() && !Bundle::WriteBundleManifest(writer, m_Model, Bundle::kFormatProgramVersion))
        failed = ExportTr("%1 could not be added: %2").arg(Bundle::kManifestName, writer.LastError());
    if (!failed.isEmpty()) {
        // The message already holds the writer's error text, which was fetched before discarding.
        writer.Discard();
        error = failed;
        return false;
    }
    if (!writer.Close()) {
        error = ExportTr("%1 could not be written: %2").arg(path, writer.LastError());
        return false;
    }
    if (progress)
        progress(1000);
    return true;
}
