/*
 * Drives the image adjustment dialog and its preset dialogs without a user, checking how presets
 * are listed, applied, saved, imported, exported and deleted. The fixture points the settings
 * folder at a temporary one, gives a bitmap and its layer known values, and answers message boxes
 * and file dialogs through responders. Modal dialogs block their caller, so AnswerModal has to be
 * armed before the click that opens one. Results are read from the preset file, the dialog's list
 * and the values on the bitmap and layer.
 */
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "editing/adjustimagedialog.h"
#include "editing/imagepresetsanitizer.h"
#include "foundation/widgets/presetexportchooserdialog.h"
#include "editing/saveimagepresetdialog.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "ui_adjustimagedialog.h"
#include "ui_presetexportchooserdialog.h"
#include "ui_saveimagepresetdialog.h"

namespace {

// A missing file and an empty one both give an empty array, so tests that need to tell them apart
// ask QFile::exists.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Answers the next modal dialog of type T once it runs.
template <typename T>
void AnswerModal(std::function<void(T*)> answer)
{
    // The timer fires inside the event loop of the modal dialog, while the code that opened it is
    // still blocked. Until a dialog of type T is the active modal widget it keeps polling every 5
    // ms; the timer has no parent and removes itself once it has answered.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before the answer runs, since an answer that enters another event loop would
            // otherwise be called again. The deletion is deferred because this code is running
            // from the timer's own signal.
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

// Shared set-up for the preset tests. Everything global that it replaces, meaning both responders
// and the settings folder, is put back or cleared in the destructor, so that tests do not affect
// one another.
struct PresetTest : ::testing::Test
{
    AppState state;
    QTemporaryDir settings;
    // Holds import and export files, apart from the settings folder, where the preset file lives.
    QTemporaryDir files;
    // Declared before the bitmap, which points to it, so it is destroyed after the bitmap.
    CutSetting layer;
    BitmapShape bitmap{20.0f, 15.0f};
    // Each message box shown, as "title: text", in order.
    QStringList messages;
    // Paths for the coming file dialogs, one list for each dialog, taken from the front. With none
    // left, a dialog gets an empty list.
    QList<QStringList> fileAnswers;
    FileDialogResponder oldFiles;
    MessageBoxResponder oldBoxes;

    PresetTest()
    {
        state.preferences = MakeOwned<Preferences>();
        // Must be set before a dialog is made, so that presets are read from and written to the
        // temporary folder.
        AppState::SettingsFolderCache = settings.path();
        layer.MakeImageStartValues();
        // Set after the start values so that it stands; the Cancel test and the expected preset
        // file both rely on 0.5.
        layer.GetSubLayer().interval = 0.5f;
        QImage image(40, 30, QImage::Format_Grayscale8);
        image.fill(128);
        bitmap.SetImage(image, false, false, false);
        bitmap.layer = &layer;
        oldBoxes = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            messages << call.title + QStringLiteral(": ") + call.text;
            return 0; // the first button: OK, or Yes
        });
        oldFiles = SetFileDialogResponder([this](const FileDialogRequest&, int&) {
            return fileAnswers.isEmpty() ? QStringList() : fileAnswers.takeFirst();
        });
    }
    ~PresetTest() override
    {
        // The installed responders hold this fixture's address, so they must be gone before it is
        // destroyed.
        SetMessageBoxResponder(oldBoxes);
        SetFileDialogResponder(oldFiles);
        AppState::SettingsFolderCache.clear();
    }

    void Choose(AdjustImageDialog& dialog, const QString& text)
    {
        QComboBox* box = dialog.Form()->cmbPreset;
        const int index = box->findText(text);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
        // slot is called directly.
        dialog.on_cmbPreset_activated(index);
    }

    // Saves the current values as a preset under `name` with every field.
    void SaveAs(AdjustImageDialog& dialog, const QString& name)
    {
        // Armed first, because the click below does not return until the save dialog has closed.
        AnswerModal<SaveImagePresetDialog>([name](SaveImagePresetDialog* d) {
            d->Form()->txtName->setText(name);
            d->on_pbAll_clicked();
            d->accept();
        });
        dialog.on_pbSavePreset_clicked();
    }

    QString Import(AdjustImageDialog& dialog, const QByteArray& bytes)
    {
        // Returns the last message the import showed, or an empty string if there was none. No
        // answer is armed for the preset chooser, so callers pass files with at most one preset.
        const QString path = files.filePath(QStringLiteral("import.kximg"));
        EXPECT_TRUE(WriteAll(path, bytes));
        fileAnswers << QStringList{path};
        // Cleared so that the message returned belongs to this import and not to an earlier step.
        messages.clear();
        dialog.on_pbImport_clicked();
        return messages.isEmpty() ? QString() : messages.last();
    }
};

QStringList Entries(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

TEST_F(PresetTest, TheListShowsBothGroupsAndBuiltInsApply)
{
    AdjustImageDialog dialog;
    dialog.InitControls(&bitmap);
    // Five entries when there are no user presets: a blank one, two headings and two built-ins.
    // The damaged-file test counts on the same number.
    EXPECT_EQ(Entries(dialog.Form()->cmbPreset),
              (QStringList{QString(), "-----Built-In Presets-----", "Basic", "Black Paint on White",
                           "-------User Presets-------"}));
    Choose(dialog, QStringLiteral("Black Paint on White"));
    EXPECT_EQ(layer.ditherMode, ImageModeFromName(QStringLiteral("Stucki")));
    EXPECT_TRUE(layer.negative);
    EXPECT_NEAR(layer.GetSubLayer().interval, 0.0799f, 1e-4);
    // Interval and dpi describe one spacing: 25.4 mm / 318 is about 0.0799 mm.
    EXPECT_NEAR(layer.dpi, 318.0f, 1e-2);
    Ui::AdjustImageDialog* ui = dialog.Form();
    EXPECT_EQ(ui->sbBrightness->value(), -5);
    EXPECT_EQ(ui->sbContrast->value(), 5);
    EXPECT_EQ(ui->sbEnhanceAmount->value(), 250);
    EXPECT_EQ(ui->sbEnhanceRadius->value(), 4);
    EXPECT_DOUBLE_EQ(ui->sbGamma->value(), 1.5);
    EXPECT_TRUE(bitmap.toneStale);
    // Live values: Cancel puts everything back.
    dialog.reject();
    EXPECT_FALSE(layer.negative);
    EXPECT_FLOAT_EQ(bitmap.gamma, 1.0f);
    EXPECT_FLOAT_EQ(layer.GetSubLayer().interval, 0.5f);
}

TEST_F(PresetTest, SavingFromABuiltInProposesACopyWithItsFields)
{
    AdjustImageDialog dialog;
    dialog.InitControls(&bitmap);
    Choose(dialog, QStringLiteral("Basic"));
    QString proposed;
    QList<SaveImagePresetDialog::ImagePresetField> checked;
    bool saveEnabled = true;
    // Capturing locals by reference works here because the answer runs inside the click below,
    // while they are still alive.
    AnswerModal<SaveImagePresetDialog>([&](SaveImagePresetDialog* d) {
        proposed = d->Form()->txtName->text();
        // Calling the slot directly fills chosenFields without closing the dialog, so the name can
        // still be changed and tested afterwards.
        d->on_SaveImagePresetDialog_accepted();
        checked = d->chosenFields;
        d->Form()->txtName->setText(QStringLiteral("Basic"));
        saveEnabled = d->Form()->buttonBox->button(QDialogButtonBox::Save)->isEnabled();
        d->reject();
    });
    dialog.on_pbSavePreset_clicked();
    EXPECT_EQ(proposed, QStringLiteral("Basic (copy)"));
    // A preset saved with every field has ten members; this one lacks the two halftone fields,
    // which leaves eight.
    EXPECT_EQ(checked.size(), 8);
    EXPECT_FALSE(checked.contains(SaveImagePresetDialog::HalftoneCells));
    EXPECT_FALSE(checked.contains(SaveImagePresetDialog::HalftoneAngle));
    EXPECT_FALSE(saveEnabled); // a built-in name cannot be used
    // The dialog was rejected, so not even an empty preset file may appear.
    EXPECT_FALSE(QFile::exists(GetImagePresetsPath()));
}

TEST_F(PresetTest, ASavedPresetIsWrittenSortedIndentedAndReadsBack)
{
    bitmap.SetFloatProperty(4, 5.0f); // contrast 5
    // Property 6 is the enhance radius, as the file below shows.
    bitmap.SetIntProperty(6, 3);
    {
        AdjustImageDialog dialog;
        dialog.InitControls(&bitmap);
        SaveAs(dialog, QStringLiteral("Mine"));
        EXPECT_EQ(dialog.Form()->cmbPreset->currentText(), QStringLiteral("Mine"));
        // Cancelling undoes the values on the bitmap but not the preset, which was already written
        // when it was saved.
        dialog.reject();
    }
    // Compared byte for byte, so member order, the indent of four spaces and the final newline all
    // count. Contrast 5 is kept as the float 0.05, and widening that to double gives the long
    // decimal.
    const QByteArray expected = QByteArrayLiteral(
        "{\n"
        "    \"Mine\": {\n"
        "        \"Brightness\": 0,\n"
        "        \"Contrast\": 0.05000000074505806,\n"
        "        \"EnhanceAmount\": 0,\n"
        "        \"EnhanceRadius\": 3,\n"
        "        \"Gamma\": 1,\n"
        "        \"HalftoneAngle\": 22.5,\n"
        "        \"HalftoneCells\": 50,\n"
        "        \"ImgInterval\": 0.5,\n"
        "        \"ImgMode\": \"Stucki\",\n"
        "        \"Negative\": false\n"
        "    }\n"
        "}\n");
    EXPECT_EQ(ReadAll(GetImagePresetsPath()), expected);

    // A new dialog reads it back and applies it to another bitmap.
    BitmapShape other(20.0f, 15.0f);
    QImage image(40, 30, QImage::Format_Grayscale8);
    image.fill(10);
    other.SetImage(image, false, false, false);
    // The layer is shared with the first bitmap, so the checks below look at tone values, which
    // belong to the bitmap.
    other.layer = &layer;
    AdjustImageDialog dialog;
    dialog.InitControls(&other);
    ASSERT_TRUE(dialog.UserPresets().contains(QStringLiteral("Mine")));
    Choose(dialog, QStringLiteral("Mine"));
    EXPECT_FLOAT_EQ(other.contrast, 0.05f);
    EXPECT_EQ(other.enhanceRadius, 3);
    dialog.reject();
}

TEST_F(PresetTest, ExportThenImportIntoAnEmptyFolderGivesTheSameFile)
{
    {
        AdjustImageDialog dialog;
        dialog.InitControls(&bitmap);
        SaveAs(dialog, QStringLiteral("One"));
        // Moving two sliders makes the second preset differ from the first, so mixing them up
        // would show in the file.
        dialog.Form()->hsGamma->setValue(60);
        dialog.Form()->hsContrast->setValue(-12);
        SaveAs(dialog, QStringLiteral("Two"));
        dialog.reject();
    }
    const QByteArray saved = ReadAll(GetImagePresetsPath());
    ASSERT_FALSE(saved.isEmpty());
    const QString exported = files.filePath(QStringLiteral("exported.kximg"));
    {
        AdjustImageDialog dialog;
        dialog.InitControls(&bitmap);
        // The export chooser needs its entries ticked before its action button does anything,
        // hence the click on All.
        AnswerModal<PresetExportChooserDialog>([](PresetExportChooserDialog* d) {
            d->on_pbAll_clicked();
            d->ActionButton()->click();
        });
        fileAnswers << QStringList{exported};
        dialog.on_pbExport_clicked();
        dialog.reject();
    }
    EXPECT_EQ(ReadAll(exported), saved);

    QTemporaryDir fresh;
    // Switched before the next dialog is made, so that it starts with no user presets and the
    // import alone fills the file.
    AppState::SettingsFolderCache = fresh.path();
    AdjustImageDialog dialog;
    dialog.InitControls(&bitmap);
    // Nothing is ticked here: the import chooser has to open with its entries already selected for
    // both presets to arrive.
    AnswerModal<PresetExportChooserDialog>([](PresetExportChooserDialog* d) { d->ActionButton()->click(); });
    fileAnswers << QStringList{exported};
    dialog.on_pbImport_clicked();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // Equal bytes show that names, values and formatting survive the whole round trip.
    EXPECT_EQ(ReadAll(GetImagePresetsPath()), saved);
    dialog.reject();
}

TEST_F(PresetTest, BadImportsAreNamedAndChangeNothing)
{
    AdjustImageDialog dialog;
    dialog.InitControls(&bitmap);
    // The message is a prefix, since the rest can hold parser text or a path.
    struct Case {
        QByteArray bytes;
        QString message;
    };
    // In turn: a root that is not an object, an object without presets, JSON that breaks off, and
    // a file one byte over the size limit.
    const Case cases[] = {
        {"[1, 2]", "Error importing presets: Image preset import data is invalid."},
        {"{}", "Error importing presets: No data found in preset import file."},
        {"{\"A\": ", "Error importing presets: "},
        {QByteArray(ImagePresetSanitizer::MaxFileBytes + 1, ' '), "Error importing presets: The file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const QString message = Import(dialog, c.bytes);
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        // The third case gives just the common prefix, so this makes sure that a reason follows
        // it.
        EXPECT_GT(message.size(), QStringLiteral("Error importing presets: ").size());
        EXPECT_FALSE(QFile::exists(GetImagePresetsPath()));
        EXPECT_TRUE(dialog.UserPresets().isEmpty());
    }
}

TEST_F(PresetTest, HostileValuesAreClampedOnImport)
{
    AdjustImageDialog dialog;
    dialog.InitControls(&bitmap);
    // One member of a preset as JSON text, with the value that must remain after import.
    struct Case {
        const char* member;
        const char* json;
        QVariant kept; // invalid: dropped
    };
    // Numbers out of range move to the nearest limit, so a contrast of 5 becomes 0.7 and an angle
    // of 400 becomes 90. Values of the wrong type are dropped and not converted: 1 is not accepted
    // for the boolean Negative.
    const Case cases[] = {
        {"Contrast", "5", 0.7},
        {"Brightness", "-3", -0.7},
        {"EnhanceRadius", "1000000", 50},
        {"EnhanceRadius", "-4", 0},
        {"EnhanceAmount", "1e300", 15.0},
        {"ImgInterval", "0", 0.003},
        {"HalftoneCells", "-3", 10.0},
        {"HalftoneAngle", "400", 90.0},
        {"Gamma", "\"high\"", QVariant()},
        {"Negative", "1", QVariant()},
        {"ImgMode", "7", QVariant()},
        {"Unknown", "1", QVariant()},
    };
    // Numbers the presets P0, P1 and so on in table order. The checks after the loop pick P5, P0
    // and P2 by position, so reordering the cases means changing those names too.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        const QString name = QStringLiteral("P%1").arg(n++);
        const QByteArray bytes = "{\"" + name.toUtf8() + "\": {\"" + c.member + "\": " + c.json + "}}";
        EXPECT_TRUE(Import(dialog, bytes).isEmpty());
        // The preset itself is kept even when its single member was dropped.
        ASSERT_TRUE(dialog.UserPresets().contains(name));
        const QVariantMap preset = dialog.UserPresets().value(name).toMap();
        if (c.kept.isValid())
            EXPECT_DOUBLE_EQ(preset.value(QString::fromLatin1(c.member)).toDouble(), c.kept.toDouble());
        else
            EXPECT_FALSE(preset.contains(QString::fromLatin1(c.member)));
    }
    // Applied on a non-galvo the interval meets that machine's minimum, and
    // the tone values arrive as clamped.
    Choose(dialog, QStringLiteral("P5"));
    // Two limits act in turn: 0 was raised to 0.003 on import, and applying the preset raises that
    // to 0.02.
    EXPECT_FLOAT_EQ(layer.GetSubLayer().interval, 0.02f);
    Choose(dialog, QStringLiteral("P0"));
    EXPECT_FLOAT_EQ(bitmap.contrast, 0.7f);
    Choose(dialog, QStringLiteral("P2"));
    EXPECT_EQ(bitmap.enhanceRadius, 50);
    dialog.reject();
}

TEST_F(PresetTest, TwoImportsOfOneNameInOneSecondKeepBoth)
{
    // A fixed time puts all three names in the same second, where a time stamp alone cannot tell
    // them apart.
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    QVariantMap existing;
    const QString first = ImagePresetSanitizer::ImportName(QStringLiteral("Basic"), existing, now);
    EXPECT_EQ(first, QStringLiteral("Basic"));
    existing.insert(first, QVariantMap());
    const QString second = ImagePresetSanitizer::ImportName(QStringLiteral("Basic"), existing, now);
    // Just the beginning and the end are checked, which leaves the text between the bracket and
    // the day open.
    EXPECT_TRUE(second.startsWith(QStringLiteral("Basic (")));
    EXPECT_TRUE(second.endsWith(QStringLiteral(" 4, 05:06:07)"))) << second.toStdString();
    existing.insert(second, QVariantMap());
    // Both the plain name and the stamped one are taken now, so a further distinction is needed.
    const QString third = ImagePresetSanitizer::ImportName(QStringLiteral("Basic"), existing, now);
    EXPECT_NE(third, second);
    EXPECT_FALSE(existing.contains(third));

    // Through the dialog: a name that is taken keeps the old preset.
    AdjustImageDialog dialog;
    dialog.InitControls(&bitmap);
    const QByteArray bytes = "{\"Basic\": {\"Gamma\": 2}}";
    Import(dialog, bytes);
    Import(dialog, bytes);
    Import(dialog, bytes);
    // The count is three whether or not the clock moves on to another second between the imports.
    EXPECT_EQ(dialog.UserPresets().size(), 3);
    dialog.reject();
}

TEST_F(PresetTest, ADamagedUserFileReadsAsEmptyAndStaysUntilSaved)
{
    // In turn: JSON that breaks off, text that is not JSON, a root that is an array, and an object
    // whose members are not presets.
    const QByteArray damaged[] = {"{\"Mine\": {\"Gamma\": 2", "not json", "[1]", "{\"Mine\": 5, \"Other\": [1]}"};
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.constData());
        ASSERT_TRUE(WriteAll(GetImagePresetsPath(), bytes));
        AdjustImageDialog dialog;
        dialog.InitControls(&bitmap);
        EXPECT_TRUE(dialog.UserPresets().isEmpty());
        EXPECT_EQ(dialog.Form()->cmbPreset->count(), 5);
        dialog.reject();
        // Opening and cancelling must not rewrite the file, so its contents stay there for the
        // user to recover.
        EXPECT_EQ(ReadAll(GetImagePresetsPath()), bytes);
    }
}

TEST_F(PresetTest, AFailedSaveIsShownAndTheListShowsTheFileAsItIs)
{
    // A folder where the file should be: the write must fail.
    ASSERT_TRUE(QDir().mkpath(GetImagePresetsPath()));
    AdjustImageDialog dialog;
    dialog.InitControls(&bitmap);
    SaveAs(dialog, QStringLiteral("Lost"));
    // An ASSERT, because first() below needs a message to be there.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Error saving presets: ")));
    EXPECT_TRUE(messages.first().contains(QDir::toNativeSeparators(GetImagePresetsPath())));
    // The list follows what is on disk, so a preset that could not be written must not be offered.
    EXPECT_EQ(dialog.Form()->cmbPreset->findText(QStringLiteral("Lost")), -1);
    dialog.reject();
}

TEST_F(PresetTest, DeletingAsksAndRemovesOnlyUserPresets)
{
    AdjustImageDialog dialog;
    dialog.InitControls(&bitmap);
    SaveAs(dialog, QStringLiteral("Gone"));
    messages.clear();
    Choose(dialog, QStringLiteral("Basic"));
    // With a built-in selected, the click must do nothing, not even ask.
    dialog.on_pbDeletePreset_clicked();
    EXPECT_TRUE(messages.isEmpty());
    Choose(dialog, QStringLiteral("Gone"));
    dialog.on_pbDeletePreset_clicked();
    // The responder answers 0, the first button, which confirms the deletion.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), QStringLiteral("Delete Image Preset: Are you sure you want to delete the preset \"Gone\"?"));
    EXPECT_TRUE(dialog.UserPresets().isEmpty());
    // Deleting the last preset leaves a file with an empty object instead of removing the file.
    EXPECT_EQ(ReadAll(GetImagePresetsPath()), QByteArray("{\n}\n"));
    dialog.reject();
}

TEST_F(PresetTest, TheFieldChooserChecksItsName)
{
    SaveImagePresetDialog d;
    // All fields start ticked; Basic is passed as a built-in name and Mine as an existing user
    // preset.
    d.SetUp(QString(), d.GetAllFields(), {QStringLiteral("Basic")}, {QStringLiteral("Mine")});
    QPushButton* save = d.Form()->buttonBox->button(QDialogButtonBox::Save);
    struct Case {
        QString name;
        bool enabled;
        QString warning;
    };
    // Names are compared with case, so "basic" is free although "Basic" is built in. An existing
    // user name brings a warning but leaves Save enabled.
    const Case cases[] = {
        {"", false, "You must provide a preset name to save!"},
        {"Basic", false, "You cannot use the same name as a built-in preset!"},
        {"basic", true, ""},
        {"Mine", true, "Note: A preset with this name already exists. Saving will overwrite that preset."},
    };
    for (const Case& c : cases) {
        d.Form()->txtName->setText(c.name);
        EXPECT_EQ(save->isEnabled(), c.enabled) << c.name.toStdString();
        EXPECT_EQ(d.Form()->txtWarning->text(), c.warning);
    }
    d.Form()->txtName->setText(QStringLiteral("Fresh"));
    // Inverting a full selection leaves no field ticked, and as the name is valid, that alone must
    // disable Save.
    d.on_pbInvert_clicked();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(d.Form()->txtWarning->text(), QStringLiteral("You must select at least one preset field to save!"));

    PresetExportChooserDialog chooser(QStringLiteral("Export Image Presets"), {"b", "a", "c"}, true, {});
    EXPECT_FALSE(chooser.ActionButton()->isEnabled());
    EXPECT_EQ(chooser.ActionButton()->text(), QStringLiteral("Export"));
    // Entries keep the order they were given in, so item 2 is "c" and item 0 is "b". They are
    // ticked in reverse to show that chosen follows the list and not the order of ticking.
    chooser.Form()->listSelect->item(2)->setCheckState(Qt::Checked);
    chooser.Form()->listSelect->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(chooser.ActionButton()->isEnabled());
    chooser.accept();
    EXPECT_EQ(chooser.chosen, (QStringList{"b", "c"}));
}
