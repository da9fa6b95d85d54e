// The material test's preset row: apply, save, delete, export and import.
#include "galvo/materialtest_galvo.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTextDocument>

#include "document/cutsetting.h"
#include "document/io/cutsettingjson.h"
#include "foundation/widgets/presetexportchooserdialog.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/jsonfile.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/materialtestgalvo.h"
#include "platform/folders.h"
#include "ui_materialtest_galvo.h"
#include "undo/undolist.h"
#include "undo/undoreplacecutsetting.h"

namespace {

// Moves presets between the combo box, the preset stores, preset files and the three shared test
// materials. The item data of the combo box tells the kinds apart: true marks a built-in preset
// found by its text, and a string is the key of a user preset, so the slots check the data's type
// before its value. Applying a preset turns its changed materials into undo steps, sets the boxes
// and ends in one grid build. Saving, deleting and importing change the user presets in memory,
// write the user file and then refill the list.
struct MtPresetMaterial {
    // The member name of the material inside a preset object. Saving writes it and applying looks
    // it up, so changing one cuts existing presets off from that material.
    const char* key;
    // Points to a shared working copy that is not owned here. It may be null, and the loops over
    // these entries skip it then.
    CutSetting* setting;
};

// Ties each preset key to its working copy: vector holds the cell material, image the labels and
// fill the border. Apply and save both go through this list, which keeps the pairing the same in
// both directions.
std::array<MtPresetMaterial, 3> MtPresetMaterials()
{
    const MaterialTestGalvo::WorkingCopies& c = MaterialTestGalvo::Copies();
    return {{{"MaterialCut", c.vector}, {"TextCut", c.image}, {"BorderCut", c.fill}}};
}

// Message boxes take rich text; preset and file names are the user's text
// and are shown as such, never interpreted.
QString MtPresetPlain(const QString& text) { return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal); }

// The pattern has to agree with the extension that the export hands to the save dialog.
QString MtPresetFilter()
{
    return MaterialTest_Galvo::tr("%1 Material Test Presets (%2)")
        .arg(QStringLiteral("Kestrelux"), QStringLiteral("*.kxmt"));
}

} // namespace

int MaterialTest_Galvo::RunChooser(QDialog* chooser) { return runChooser ? runChooser(chooser) : chooser->exec(); }

QString MaterialTest_Galvo::PresetStartFolder() const
{
    AppState* app = AppState::Current();
    const PreferenceValues* prefs = app ? app->preferences.Values() : nullptr;
    if (prefs && !prefs->LastExportPath.isEmpty())
        return prefs->LastExportPath;
    return GetDocumentsFolder();
}

// Keeps the folder without the file name, so choosing /a/b/x.kxmt stores /a/b. Export and import
// share this setting and both start from it the next time.
void MaterialTest_Galvo::RememberPresetFolder(const QString& path)
{
    AppState* app = AppState::Current();
    if (PreferenceValues* prefs = app ? app->preferences.Values() : nullptr)
        prefs->LastExportPath = QFileInfo(path).absolutePath();
}

// The activated signal comes from a choice by the user, not from setCurrentIndex, so selecting an
// entry from code, as saving does, does not apply it again.
void MaterialTest_Galvo::on_cmbPreset_activated(int)
{
    const QVariant data = ui->cmbPreset->currentData();
    const QString name = ui->cmbPreset->currentText();
    QJsonObject preset;
    // The type is tested first because a string also converts to a bool: a user preset's name
    // would count as true. It also keeps apart a built-in and a user preset of the same name.
    if (data.userType() == QMetaType::Bool && data.toBool() && builtInPresets.contains(name))
        preset = builtInPresets.value(name).toObject();
    else if (data.userType() == QMetaType::QString && userPresets.contains(data.toString()))
        preset = userPresets.value(data.toString()).toObject();
    else
        return;
    // Holds back the rebuild that each box would set off while the preset's values go in one after
    // another.
    loading = true;
    // Each test material that the preset changes is its own undo step.
    AppState* app = AppState::Current();
    for (const MtPresetMaterial& m : MtPresetMaterials()) {
        if (!m.setting || !preset.value(QLatin1String(m.key)).isObject())
            continue;
        CutSetting read;
        ReadCutSettingJson(preset.value(QLatin1String(m.key)).toObject(), &read);
        // The material keeps its own name. Otherwise a differing name alone would count as a
        // change and make an undo step.
        read.name = m.setting->name;
        if (read.GetChangedFields(*m.setting).isEmpty())
            continue;
        auto record = std::make_unique<UndoReplaceCutSetting>(m.setting, read, false);
        if (app && app->undoList)
            app->undoList->Push(std::move(record));
    }
    ApplyPresetValues(preset);
    // The text and border materials bring their own output state, which the two enable boxes have
    // to take over.
    SyncEnableBoxes();
    loading = false;
    BuildTestGrid();
}

void MaterialTest_Galvo::on_pbSavePreset_clicked()
{
    const QVariant data = ui->cmbPreset->currentData();
    QString proposed;
    // A selected user preset proposes its own name, so accepting it overwrites that preset. A
    // built-in one called Oak proposes "Oak (copy)", and with neither the proposal is empty.
    if (data.userType() == QMetaType::QString)
        proposed = data.toString();
    else if (data.userType() == QMetaType::Bool && data.toBool())
        proposed = ui->cmbPreset->currentText() + tr(" (copy)");
    bool ok = false;
    const QString name = askPresetName
                             ? askPresetName(proposed, &ok)
                             : QInputDialog::getText(this, tr("Preset Name"), tr("Preset Name"), QLineEdit::Normal,
                                                     proposed, &ok);
    if (!ok || name.isEmpty())
        return;
    QJsonObject preset = CurrentPreset();
    // A missing material leaves its key out of the preset, and applying such a preset then passes
    // over that material.
    for (const MtPresetMaterial& m : MtPresetMaterials()) {
        if (!m.setting)
            continue;
        QJsonObject json;
        m.setting->WriteJson(json, false);
        preset.insert(QLatin1String(m.key), json);
    }
    userPresets.insert(name, preset);
    QString error;
    if (!SaveUserPresets(&error)) {
        MessageBoxCritical(tr("Error saving presets"),
                           MtPresetPlain(tr("The preset \"%1\" could not be saved:\n%2").arg(name, error)), false,
                           false, this);
    }
    UpdatePresetList();
    // Keys differ by case, so "Oak" and "oak" are two presets and the search must not mix them up.
    // The position is looked up after the refill because the new entry may have shifted the
    // others.
    const int index = ui->cmbPreset->findData(QVariant(name), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->cmbPreset->setCurrentIndex(index);
}

void MaterialTest_Galvo::on_pbDeletePreset_clicked()
{
    const QVariant data = ui->cmbPreset->currentData();
    // Built-in presets carry a bool as data and therefore stop here; only user presets can be
    // deleted.
    if (data.userType() != QMetaType::QString || !userPresets.contains(data.toString()))
        return;
    const QString name = data.toString();
    // The name is the user's text: it is shown, never interpreted.
    if (!MessageBoxWarning(tr("Delete Material Test Preset"),
                           MtPresetPlain(tr("Are you sure you want to delete the preset \"%1\"?").arg(name)), true,
                           false, this))
        return;
    userPresets.remove(name);
    QString error;
    if (!SaveUserPresets(&error))
        MessageBoxCritical(tr("Error saving presets"), error, false, false, this);
    UpdatePresetList();
}

void MaterialTest_Galvo::on_pbExport_clicked()
{
    // Only user presets are offered for export, and without any the button does nothing.
    const QStringList names = userPresets.keys();
    if (names.isEmpty())
        return;
    const QVariant data = ui->cmbPreset->currentData();
    QStringList preselected;
    if (data.userType() == QMetaType::QString && userPresets.contains(data.toString()))
        preselected << data.toString();
    const QString title = tr("Export Material Test Presets");
    PresetExportChooserDialog chooser(title, names, true, preselected, this);
    if (RunChooser(&chooser) != QDialog::Accepted)
        return;
    int filterIndex = 0;
    const QStringList paths = ShowFileDialogWithFilterIndex(this, title, {MtPresetFilter()}, filterIndex,
                                                            PresetStartFolder(), FileDialogSave, QString(),
                                                            QStringLiteral("kxmt"));
    if (paths.isEmpty() || paths.first().isEmpty())
        return;
    const QString path = paths.first();
    RememberPresetFolder(path);
    // The file is one object with preset names as keys and the presets as values, the same shape
    // that the import expects at its top level.
    QVariantMap out;
    for (const QString& name : chooser.chosen)
        if (userPresets.contains(name))
            out.insert(name, userPresets.value(name).toObject().toVariantMap());
    JsonFile file;
    file.root = out;
    if (!file.Save(path))
        MessageBoxCritical(tr("Error exporting presets"), file.errorText, false, false, this);
}

void MaterialTest_Galvo::on_pbImport_clicked()
{
    const QString caption = tr("Import Material Test Presets");
    int filterIndex = 0;
    const QStringList paths = ShowFileDialogWithFilterIndex(this, caption, {MtPresetFilter()}, filterIndex,
                                                            PresetStartFolder(), FileDialogOpenOne);
    if (paths.isEmpty() || paths.first().isEmpty())
        return;
    const QString path = paths.first();
    RememberPresetFolder(path);
    const QString fileName = QFileInfo(path).fileName();
    // Captures the file name by reference, which holds because the lambda is used only while this
    // slot runs.
    const auto refuse = [this, &fileName](const QString& why) {
        MessageBoxCritical(tr("Error importing presets"), MtPresetPlain(fileName + QStringLiteral(":\n") + why), false,
                           false, this);
    };
    // A preset file is a few kilobytes; anything far larger is not one.
    if (QFileInfo(path).size() > kMaxImportBytes) {
        // The size is checked before loading, so a larger file is not read into memory. A file of
        // exactly 1048576 bytes still passes.
        refuse(tr("The file is larger than 1 MiB and is not a preset file."));
        return;
    }
    JsonFile file;
    // Starts out invalid, so a load that sets no value is caught by the test below, as is a file
    // holding just null.
    file.root = QVariant();
    if (!file.Load(path) || !file.root.isValid() || file.root.isNull()) {
        refuse(file.errorText.isEmpty() ? tr("The file is not valid JSON.") : file.errorText);
        return;
    }
    // Valid JSON can still be a list or a number at the top level; presets need an object to have
    // names.
    if (file.root.userType() != QMetaType::QVariantMap) {
        refuse(tr("Material test preset import data is invalid."));
        return;
    }
    const QJsonObject root = QJsonObject::fromVariantMap(file.root.toMap());
    if (root.isEmpty()) {
        refuse(tr("No data found in preset import file."));
        return;
    }
    QStringList names = root.keys();
    // A single preset is taken without asking. With more, the chooser opens with all of them
    // preselected, and cancelling leaves an empty list, so that nothing below stores or reports
    // anything.
    if (names.size() > 1) {
        PresetExportChooserDialog chooser(caption, names, false, names, this);
        names = RunChooser(&chooser) == QDialog::Accepted ? chooser.chosen : QStringList();
    }
    // Taken once, before the loop, so that all renamed presets of one import carry the same stamp.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("MMM d, hh:mm:ss"));
    QStringList refused;
    int imported = 0;
    for (const QString& name : names) {
        // A preset whose fields the dialog cannot take is left out.
        const QString fault = PresetFault(root.value(name));
        if (!fault.isEmpty()) {
            refused << QStringLiteral("\"%1\": %2").arg(name, fault);
            continue;
        }
        // An existing preset is kept: if Oak is already there, the imported one is stored as Oak
        // with the stamp in brackets.
        const QString stored = userPresets.contains(name) ? QStringLiteral("%1 (%2)").arg(name, stamp) : name;
        userPresets.insert(stored, root.value(name));
        ++imported;
    }
    // The user file is written once for the whole import, and not at all when every preset was
    // refused.
    if (imported > 0) {
        QString error;
        if (!SaveUserPresets(&error))
            MessageBoxCritical(tr("Error saving presets"), error, false, false, this);
        UpdatePresetList();
    }
    // Reported after the good ones are stored, so a faulty preset does not block the rest: of
    // three chosen with one fault, two are imported and one is listed with its reason.
    if (!refused.isEmpty())
        refuse(tr("These presets were not imported:\n%1").arg(refused.join(QLatin1Char('\n'))));
}
