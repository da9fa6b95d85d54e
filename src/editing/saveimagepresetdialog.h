#pragma once

#include <QDialog>
#include <QList>
#include <QMap>
#include <QStringList>
#include <memory>

class QCheckBox;

namespace Ui {
class SaveImagePresetDialog;
}

// Asks for the name of an image preset and for the settings it is to hold;
// refuses the names of built-in presets and warns before overwriting a user
// preset.
class SaveImagePresetDialog : public QDialog
{
    Q_OBJECT
public:
    // The key names are the member names of the preset files.
    enum ImagePresetField {
        ImgMode = 0,
        Negative = 1,
        HalftoneCells = 2,
        HalftoneAngle = 3,
        ImgInterval = 4,
        Contrast = 5,
        EnhanceRadius = 6,
        Brightness = 7,
        EnhanceAmount = 8,
        Gamma = 9,
    };
    Q_ENUM(ImagePresetField)

    explicit SaveImagePresetDialog(QWidget* parent = nullptr);
    ~SaveImagePresetDialog() override;

    void SetUp(const QString& name, const QList<ImagePresetField>& fields, const QStringList& builtInNames,
               const QStringList& userNames);
    void Reset();
    QList<ImagePresetField> GetAllFields() const;
    void Validate();

    // The field of a preset member name; false for any other name.
    static bool FieldFromName(const QString& name, ImagePresetField& field);
    static QString FieldName(ImagePresetField field);

    Ui::SaveImagePresetDialog* Form() const { return form.get(); }
    QString chosenName;
    QList<ImagePresetField> chosenFields;

public slots:
    void on_checkbox_toggled(bool checked);
    void on_SaveImagePresetDialog_accepted();
    void on_txtName_textChanged(const QString& text);
    void on_pbAll_clicked();
    void on_pbNone_clicked();
    void on_pbInvert_clicked();

private:
    std::unique_ptr<Ui::SaveImagePresetDialog> form;
    QMap<ImagePresetField, QCheckBox*> checks;
    QStringList builtIn;
    QStringList user;
    bool updating = false;
};
