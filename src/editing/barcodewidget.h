#pragma once

#include <QDialog>

#include <memory>

#include "document/barcodeshape.h"
#include "text/barcodetypeinfo.h"
#include "undo/undochangebarcodesettings.h"

class QLabel;
class QHBoxLayout;
class QWidget;
namespace Ui {
class BarCodeWidget;
}

// "Bar Code Properties": a barcode's type, content, encoder options, text
// flags and variable-text evaluation, with the Wi-Fi and contact pages of
// QR codes. Every change goes to the shape at once so the canvas shows it;
// when the dialog finishes it puts the shape back as it was, and the
// caller applies the final values (ApplyTo, or the Current... values)
// through one undo record. The counter shows the characters left before the
// type's limit, the error label the encoder's complaint, and the evaluated
// label the bytes that will actually be encoded.
class BarCodeWidget : public QDialog
{
    Q_OBJECT

public:
    explicit BarCodeWidget(QWidget* parent = nullptr);
    ~BarCodeWidget() override;

    // Called once, before the dialog is shown.
    void SetShape(BarCodeShape* shape);
    bool IsModified() const;
    // Copies the current values into a shape (the caller rebuilds it).
    void ApplyTo(BarCodeShape& shape) const;

    const QByteArray& CurrentData() const { return currentData; }
    int CurrentMode() const { return currentMode; }
    int CurrentOffset() const { return currentOffset; }
    const BarCodeSettingsBlock& CurrentSettings() const { return current; }
    int CodeType() const { return current.barcodeType; }
    // Puts the text into the editors and the shape, as typing would.
    void SetData(const QString& data);
    // The counter: characters left before the type's limit (negative past it).
    int CountCharacters(const QString& text);
    // The evaluated content as the label shows it: unprintable characters as
    // red "\xNN" runs.
    static QString EvaluatedRichText(const QString& text);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_teContent_textChanged();
    void on_teLine_textChanged(const QString& text);
    void on_sbVariableOffset_valueChanged(int value);
    void on_cbEvalType_currentIndexChanged(int index);
    void on_cmbBarcodeType_currentIndexChanged(int index);
    void on_cbShowText_toggled(bool state);
    void on_cbProcessControlChars_toggled(bool state);
    void on_twTabs_tabBarClicked(int index);
    void on_leSSID_editingFinished() { BuildWifiPayload(); }
    void on_lePassword_editingFinished() { BuildWifiPayload(); }
    void on_cbHidden_stateChanged(int) { BuildWifiPayload(); }
    void on_cbAuthType_currentIndexChanged(int) { BuildWifiPayload(); }
    void on_leFirstName_editingFinished() { BuildContactPayload(); }
    void on_leLastName_editingFinished() { BuildContactPayload(); }
    void on_leAddress_editingFinished() { BuildContactPayload(); }
    void on_lePhone_editingFinished() { BuildContactPayload(); }
    void on_leNote_editingFinished() { BuildContactPayload(); }
    void on_leEmail_editingFinished() { BuildContactPayload(); }
    void on_leURL_editingFinished() { BuildContactPayload(); }

public:
    void BuildContactPayload();
    void BuildWifiPayload();
    bool ParseContactPayload();
    bool ParseWifiPayload();

private:
    void FillTypeList();
    void TypeChanged();
    void RebuildOptionControls();
    void ClearOptionRows();
    void SetOption(int n, int value);
    void SetContent(const QString& text, QWidget* source);
    void ShowData(const QByteArray& bytes);
    void FitData();
    void ApplySettings();
    void ApplyData();
    void RefreshStatus();
    void PutBack();

    std::unique_ptr<Ui::BarCodeWidget> ui;
    BarCodeShape* shape = nullptr;
    QByteArray initialData, currentData;
    QByteArray enteredData; // the content as the user gave it, before any cut
    int initialMode = 0, currentMode = 0;
    int initialOffset = 0, currentOffset = 0;
    BarCodeSettingsBlock initial, current;
    BarcodeTypeInfo typeEntry;
    QLabel* valueLabels[3] = {nullptr, nullptr, nullptr};
    bool updating = false;
    bool filling = false; // a parse fills the payload pages
};
