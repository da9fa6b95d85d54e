// The preset row of the Adjust Image dialog: built-in and user presets,
// applying, saving, deleting, exporting and importing them.
#include "editing/adjustimagedialog.h"

#include "document/bitmapshape.h"
#include "document/cutlibrarylookup.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "editing/imagepresetsanitizer.h"
#include "libraries/cutlibrary.h"
#include "foundation/widgets/presetexportchooserdialog.h"
#include "editing/saveimagepresetdialog.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "ui_adjustimagedialog.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Resources of a static library are registered by hand; outside any namespace.
static void RegisterImagePresetResources()
{
    Q_INIT_RESOURCE(imagepresets);
}

namespace {

const char* const BuiltInPath = ":/res/misc/ImagePresets.kximg";

// Null when there is no current application state or it has no preferences, so each caller has to
// test the result before using it.
PreferenceValues* PresetPrefs()
{
    AppState* app = AppState::Current();
    return app && app->preferences ? app->preferences.Values() : nullptr;
}

QString PresetFilter()
{
    return AdjustImageDialog::tr("%1 Image Presets (%2)").arg(QStringLiteral("Kestrelux"), QStringLiteral("*.kximg"));
}

QString StartFolder()
{
    const PreferenceValues* prefs = PresetPrefs();
    // The last remembered folder wins; without preferences, or with an empty remembered path, the
    // file dialogs start in the documents folder.
    return prefs && !prefs->LastExportPath.isEmpty() ? prefs->LastExportPath : GetDocumentsFolder();
}

void RememberFolder(const QString& path)
{
    // Stores the folder part of the chosen file. Export and import share this one value, so each
    // starts where the other last ended; without preferences nothing is remembered.
    if (PreferenceValues* prefs = PresetPrefs())
        prefs->LastExportPath = QFileInfo(path).absolutePath();
}

// Reads a preset file of at most the allowed size. False with a message
// naming the file when it is larger, cannot be opened or does not parse.
bool LoadPresetFile(JsonFile& file, const QString& path)
{
    const QFileInfo info(path);
    // The size is checked before any content is read. A file of exactly the limit still passes,
    // and a missing file falls through to Load, which reports the failure itself.
    if (info.exists() && info.size() > ImagePresetSanitizer::MaxFileBytes) {
        // The file object is filled as after a failed load, with no root, the path and an error
        // text, so callers handle an oversized file like an unreadable one.
        file.root = QVariant();
        file.path = path;
        file.errorText = AdjustImageDialog::tr("The file %1 is larger than %2 bytes and is not read.")
                             .arg(QDir::toNativeSeparators(path))
                             .arg(ImagePresetSanitizer::MaxFileBytes);
        return false;
    }
    return file.Load(path);
}

} // namespace

// Refills both preset maps from their sources. Whatever userMap held is replaced by the content of
// the user file, so a change to the map has to be saved before this runs again.
void AdjustImageDialog::LoadPresets()
{
    RegisterImagePresetResources();
    // A resource is no regular file: read it here and parse it.
    JsonFile builtIn;
    QFile resource(QString::fromLatin1(BuiltInPath));
    if (!resource.open(QIODevice::ReadOnly))
        builtIn.errorText = resource.errorString();
    // Both maps are touched only after the resource opened, parsed and turned out to be an object;
    // otherwise the built-in presets stay as they were, and the failure goes to the debug log
    // without a message to the user.
    if (resource.isOpen() && builtIn.Parse(resource.readAll())
        && builtIn.root.userType() == QMetaType::QVariantMap) {
        builtInFile = builtIn;
        builtInMap = builtInFile.root.toMap();
    } else {
        qDebug() << "Failed to load Image Presets." << builtIn.errorText;
    }

    // A missing, oversized, unreadable or damaged user file counts as empty;
    // the file itself is left as it is until the user saves.
    userFile = JsonFile();
    // The result is ignored on purpose of the rule above: the cleaning step below works on
    // whatever root is left, and no message is shown.
    LoadPresetFile(userFile, GetImagePresetsPath());
    userFile.path = GetImagePresetsPath();
    // Cleaned with the widest ranges because the file is shared by all machine kinds; the narrower
    // ranges of the current one are applied in ApplyPreset.
    userMap = ImagePresetSanitizer::CleanPresetMap(userFile.root, ImagePresetSanitizer::WidestRanges());
    userFile.root = userMap;
}

// Rebuilds the combo box from freshly loaded maps. The item data tells the kinds apart: none for
// the blank first row, false for a heading, true for a built-in preset, and the name as a string
// for a user preset. The other slots rely on these types, so a user preset may bear the same name
// as a built-in one.
void AdjustImageDialog::UpdatePresetList()
{
    LoadPresets();
    QComboBox* box = form->cmbPreset;
    box->clear();
    box->addItem(QString());
    box->addItem(QStringLiteral("-----Built-In Presets-----"), QVariant(false));
    // QVariantMap iterates in key order, so the names within each group appear sorted.
    for (auto it = builtInMap.cbegin(); it != builtInMap.cend(); ++it)
        box->addItem(it.key(), QVariant(true));
    box->addItem(QStringLiteral("-------User Presets-------"), QVariant(false));
    for (auto it = userMap.cbegin(); it != userMap.cend(); ++it)
        box->addItem(it.key(), QVariant(it.key()));
    box->setCurrentIndex(0);
}

bool AdjustImageDialog::SaveUserPresets()
{
    // Edits are made in userMap, so it is copied into the file object just before writing.
    userFile.root = userMap;
    if (userFile.Save(GetImagePresetsPath()))
        return true;
    MessageBoxCritical(tr("Error saving presets"),
                       tr("The image presets could not be saved to %1.\n%2")
                           .arg(QDir::toNativeSeparators(GetImagePresetsPath()), userFile.errorText),
                       false, false, this);
    return false;
}

// Writes the values straight into the layer and bitmap, then brings the widgets and the processed
// view up to date. A key that the preset lacks leaves the present value alone.
void AdjustImageDialog::ApplyPreset(const QVariantMap& raw)
{
    if (!bitmap || !layer)
        return;
    // The stored preset may hold values meant for another kind of machine, so it is cleaned again
    // with the ranges for galvo or non-galvo before anything is assigned.
    const QVariantMap preset =
        ImagePresetSanitizer::CleanPreset(raw, ImagePresetSanitizer::RangesFor(IsGalvo())).toMap();
    const bool isLinked = layer->ResolveLink(AppState::Current() ? AppState::Current()->cutLibrary.get() : nullptr);
    for (auto it = preset.cbegin(); it != preset.cend(); ++it) {
        const QString& key = it.key();
        const QVariant& v = it.value();
        // A linked layer keeps its own image settings, while the tone settings below belong to the
        // bitmap and are still applied. For example, a preset with ImgInterval and Contrast
        // changes just the contrast on a linked layer.
        if (!isLinked) {
            if (key == QLatin1String("ImgMode"))
                layer->ditherMode = ImageModeFromName(v.toString());
            else if (key == QLatin1String("Negative"))
                layer->negative = v.toBool();
            else if (key == QLatin1String("HalftoneCells"))
                layer->cellsPerInch = v.toFloat();
            else if (key == QLatin1String("HalftoneAngle"))
                layer->halftoneAngle = v.toFloat();
            else if (key == QLatin1String("ImgInterval"))
                layer->GetSubLayer().interval = v.toFloat();
        }
        if (key == QLatin1String("Contrast"))
            bitmap->contrast = v.toFloat();
        else if (key == QLatin1String("Brightness"))
            bitmap->brightness = v.toFloat();
        else if (key == QLatin1String("EnhanceAmount"))
            bitmap->enhanceAmount = v.toFloat();
        else if (key == QLatin1String("Gamma"))
            bitmap->gamma = v.toFloat();
        else if (key == QLatin1String("EnhanceRadius"))
            bitmap->enhanceRadius = v.toInt();
    }
    // Runs after the loop so that the controls are updated from the complete set of values, not
    // from a half-applied preset.
    UpdateControls();
    MarkBitmapChanged();
    Refresh();
}

void AdjustImageDialog::MarkBitmapChanged()
{
    // Writing a property back raises every stale flag and change mark a
    // property change raises; the stored values stay as the preset set them.
    bitmap->SetFloatProperty(3, bitmap->gamma);
    bitmap->MarkChanged();
    bitmap->NotifyParents();
}

// Qt emits activated for a choice by the user, not for setCurrentIndex, so refilling the list or
// selecting a newly saved preset does not apply anything.
void AdjustImageDialog::on_cmbPreset_activated(int)
{
    const QVariant data = form->cmbPreset->currentData();
    const QString name = form->cmbPreset->currentText();
    // The type is tested before the value: headings carry false and the blank row carries no data,
    // so choosing either does nothing.
    if (data.userType() == QMetaType::Bool && data.toBool()) {
        if (builtInMap.contains(name))
            ApplyPreset(builtInMap.value(name).toMap());
    } else if (data.userType() == QMetaType::QString) {
        if (userMap.contains(data.toString()))
            ApplyPreset(userMap.value(data.toString()).toMap());
    }
}

// Offers a name and a set of fields based on the selected row, then stores the current values of
// the chosen fields under the chosen name.
void AdjustImageDialog::on_pbSavePreset_clicked()
{
    if (!bitmap || !layer)
        return;
    SaveImagePresetDialog chooser(this);
    const QVariant data = form->cmbPreset->currentData();
    const QString current = form->cmbPreset->currentText();
    QString name;
    QStringList members;
    if (data.userType() == QMetaType::QString) {
        name = data.toString();
        if (userMap.contains(name))
            members = userMap.value(name).toMap().keys();
    } else if (data.userType() == QMetaType::Bool && data.toBool()) {
        // A built-in preset is offered under a derived name, so that "Photo" becomes "Photo
        // (copy)", as a new user preset.
        name = current + tr(" (copy)");
        members = builtInMap.value(current).toMap().keys();
    }
    QList<SaveImagePresetDialog::ImagePresetField> fields;
    for (const QString& m : members) {
        SaveImagePresetDialog::ImagePresetField f;
        // Keys that match no known field are left out of the preselection.
        if (SaveImagePresetDialog::FieldFromName(m, f))
            fields << f;
    }
    // Tests the member names, not the recognised fields: the blank row, a heading or an empty
    // preset starts with all fields offered.
    if (members.isEmpty())
        fields = chooser.GetAllFields();
    chooser.SetUp(name, fields, builtInMap.keys(), userMap.keys());
    if (chooser.exec() != QDialog::Accepted)
        return;

    QVariantMap preset;
    // Values come from the layer and bitmap, which hold the user's changes while the dialog is
    // open, and not from the recorded members, which hold the earlier ones.
    for (SaveImagePresetDialog::ImagePresetField f : chooser.chosenFields) {
        QVariant v;
        switch (f) {
        case SaveImagePresetDialog::ImgMode: v = ImageModeName(layer->ditherMode); break;
        case SaveImagePresetDialog::Negative: v = layer->negative; break;
        // Floats are widened to double for storage. An interval of 0.1f is held as about
        // 0.100000001, and toFloat in ApplyPreset gives back the same float.
        case SaveImagePresetDialog::HalftoneCells: v = double(layer->cellsPerInch); break;
        case SaveImagePresetDialog::HalftoneAngle: v = double(layer->halftoneAngle); break;
        case SaveImagePresetDialog::ImgInterval: v = double(layer->GetSubLayer().interval); break;
        case SaveImagePresetDialog::Contrast: v = double(bitmap->contrast); break;
        case SaveImagePresetDialog::EnhanceRadius: v = int(bitmap->enhanceRadius); break;
        case SaveImagePresetDialog::Brightness: v = double(bitmap->brightness); break;
        case SaveImagePresetDialog::EnhanceAmount: v = double(bitmap->enhanceAmount); break;
        case SaveImagePresetDialog::Gamma: v = double(bitmap->gamma); break;
        }
        preset.insert(SaveImagePresetDialog::FieldName(f), v);
    }
    const QString chosenName = chooser.chosenName;
    // An existing user preset of the same name is replaced as a whole; its old fields are not
    // merged in.
    userMap.insert(chosenName, preset);
    // Saving comes before the list update because UpdatePresetList reads the user file again.
    SaveUserPresets();
    UpdatePresetList();
    // Searches the item data, where user presets carry their name, so a built-in row with the same
    // text is not matched. Case counts: "Photo" and "photo" are different presets.
    const int index = form->cmbPreset->findData(QVariant(chosenName), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        form->cmbPreset->setCurrentIndex(index);
}

void AdjustImageDialog::on_pbDeletePreset_clicked()
{
    const QVariant data = form->cmbPreset->currentData();
    // Built-in presets, headings and the blank row carry no string, so they cannot be deleted.
    if (data.userType() != QMetaType::QString || !userMap.contains(data.toString()))
        return;
    const QString name = data.toString();
    if (!MessageBoxWarning(tr("Delete Image Preset"), tr("Are you sure you want to delete the preset \"%1\"?").arg(name),
                           true, false, this))
        return;
    userMap.remove(name);
    SaveUserPresets();
    UpdatePresetList();
}

void AdjustImageDialog::on_pbExport_clicked()
{
    // Built-in presets are not exported, so without user presets there is nothing to choose from.
    if (userMap.isEmpty())
        return;
    const QVariant data = form->cmbPreset->currentData();
    QStringList preselected;
    if (data.userType() == QMetaType::QString)
        preselected << data.toString();
    PresetExportChooserDialog chooser(tr("Export Image Presets"), userMap.keys(), true, preselected, this);
    if (chooser.exec() != QDialog::Accepted)
        return;
    int filterIndex = 0;
    const QStringList paths = ShowFileDialogWithFilterIndex(this, tr("Export Image Presets"), {PresetFilter()},
                                                            filterIndex, StartFolder(), FileDialogSave);
    if (paths.isEmpty() || paths.first().isEmpty())
        return;
    const QString path = paths.first();
    RememberFolder(path);
    // Presets are copied out as they stand in a map from name to preset, the same shape that the
    // import expects. The user file and userMap are not changed.
    QVariantMap out;
    for (const QString& name : chooser.chosen)
        if (userMap.contains(name))
            out.insert(name, userMap.value(name));
    JsonFile file;
    file.root = out;
    if (!file.Save(path))
        MessageBoxCritical(tr("Error exporting presets"), file.errorText, false, false, this);
}

// Checks the file step by step, lets the user pick among several presets, then adds the cleaned
// ones to userMap and saves.
void AdjustImageDialog::on_pbImport_clicked()
{
    int filterIndex = 0;
    const QStringList paths = ShowFileDialogWithFilterIndex(this, tr("Import Image Presets"), {PresetFilter()},
                                                            filterIndex, StartFolder(), FileDialogOpenOne);
    if (paths.isEmpty() || paths.first().isEmpty())
        return;
    const QString path = paths.first();
    RememberFolder(path);
    JsonFile file;
    // A file that loads but yields a null root is refused here too, before its type is examined.
    if (!LoadPresetFile(file, path) || file.root.isNull() || !file.root.isValid()) {
        MessageBoxCritical(tr("Error importing presets"), file.errorText, false, false, this);
        return;
    }
    if (file.root.userType() != QMetaType::QVariantMap) {
        MessageBoxCritical(tr("Error importing presets"), tr("Image preset import data is invalid."), false, false, this);
        return;
    }
    const QVariantMap root = file.root.toMap();
    if (root.isEmpty()) {
        MessageBoxCritical(tr("Error importing presets"), tr("No data found in preset import file."), false, false,
                           this);
        return;
    }
    QStringList names = root.keys();
    // A single preset is taken without asking. Cancelling the chooser empties the list, so the
    // loop does nothing and the user file is not rewritten.
    if (names.size() > 1) {
        PresetExportChooserDialog chooser(tr("Import Image Presets"), names, false, names, this);
        names = chooser.exec() == QDialog::Accepted ? chooser.chosen : QStringList();
    }
    // Taken once, so that all names made in this import are based on the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    int imported = 0;
    for (const QString& name : names) {
        const QVariant clean = ImagePresetSanitizer::CleanPreset(root.value(name), ImagePresetSanitizer::WidestRanges());
        if (!clean.isValid())
            continue; // not a preset object
        // ImportName gets userMap as it grows, so presets added earlier in this loop are already
        // in it when the next name is made.
        userMap.insert(ImagePresetSanitizer::ImportName(name, userMap, now), clean);
        ++imported;
    }
    if (!names.isEmpty()) {
        SaveUserPresets();
        UpdatePresetList();
    }
    Q_UNUSED(imported);
}
