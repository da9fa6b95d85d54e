/*
 * Edits a barcode shape in place while its dialog is open, then restores it and leaves the final
 * values for the caller. Editor text passes through SetContent or ShowData into enteredData,
 * FitData trims that into currentData, and ApplyData writes it to the shape. Type and option
 * changes go through ApplySettings, which fits the content again. RefreshStatus then has the shape
 * build its path to collect any error and the evaluated text. SetShape must come before showing,
 * because showEvent loads the controls from the values it stored.
 */
#include "editing/barcodewidget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSlider>
#include <QTabBar>

#include <algorithm>

#include "editing/qrpayload.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "services/preferences.h"
#include "text/barcodecontent.h"
#include "ui_barcodewidget.h"
#include "undo/undoshapemarks.h"

namespace {

constexpr int kQrCode = 58;
// Tab positions in twTabs, with the content page at 0; reordering the tabs in the form means
// changing these too.
constexpr int kWifiPage = 1;
constexpr int kContactPage = 2;

} // namespace

BarCodeWidget::BarCodeWidget(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::BarCodeWidget>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    FillTypeList();
}

// The rows are emptied here because the layouts are reached through ui, which is destroyed after
// this body has run.
BarCodeWidget::~BarCodeWidget() { ClearOptionRows(); }

// Stores every value twice: the initial copy is what PutBack restores and IsModified compares
// with, the current copy is what the controls change. With a null shape both copies stay as they
// were, and ApplySettings and ApplyData do nothing.
void BarCodeWidget::SetShape(BarCodeShape* s)
{
    shape = s;
    if (!shape)
        return;
    initialData = currentData = enteredData = shape->data;
    initialMode = currentMode = shape->variableMode;
    initialOffset = currentOffset = shape->variableOffset;
    initial = current = BarCodeSettingsBlock::From(*shape);
}

// Compares values and keeps no record of edits, so moving the offset from 0 to 5 and back to 0
// counts as unmodified.
bool BarCodeWidget::IsModified() const
{
    return currentData != initialData || currentMode != initialMode || currentOffset != initialOffset
           || current.barcodeType != initial.barcodeType || current.option1 != initial.option1
           || current.option2 != initial.option2 || current.option3 != initial.option3
           || current.showText != initial.showText || current.processControlChars != initial.processControlChars;
}

void BarCodeWidget::ApplyTo(BarCodeShape& s) const
{
    s.data = currentData;
    s.variableMode = currentMode;
    s.variableOffset = currentOffset;
    current.ApplyTo(s);
}

// ---- the type list and the option controls ---------------------------------------------

void BarCodeWidget::FillTypeList()
{
    ui->cmbBarcodeType->clear();
    QVector<QPair<QString, int>> entries;
    for (const BarcodeTypeInfo& info : BarcodeTypes())
        entries.append({info.name, info.id});
    // Code-unit order, as sorted strings compare.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    {
        // Adding the first item to an empty combo box selects it and signals; blocked here, so
        // that TypeChanged runs once, below, with the full list in place.
        const QSignalBlocker block(ui->cmbBarcodeType);
        // The id travels as item data, so code finds a type by id and never depends on its row in
        // the sorted list.
        for (const auto& e : entries)
            ui->cmbBarcodeType->addItem(e.first, e.second);
    }
    updating = true;
    TypeChanged();
    updating = false;
}

void BarCodeWidget::on_cmbBarcodeType_currentIndexChanged(int) { TypeChanged(); }

void BarCodeWidget::TypeChanged()
{
    // With no row selected the symbology becomes 0, and the lookup below runs with that.
    const int symbology = ui->cmbBarcodeType->currentIndex() >= 0 ? ui->cmbBarcodeType->currentData().toInt() : 0;
    ui->twTabs->setTabEnabled(kWifiPage, symbology == kQrCode);
    ui->twTabs->setTabEnabled(kContactPage, symbology == kQrCode);
    current.barcodeType = symbology;
    typeEntry = LookupBarcodeType(symbology);
    // While updating is set, as when showEvent selects the shape's own type, the stored options
    // must survive. A change by the user starts them afresh, because option values of one type
    // need not mean anything for another.
    if (!updating) {
        // Sliders start at the encoder's own default (-1 or 0); check boxes
        // at the table's default.
        auto start = [](const BarcodeOption& o, int neutral) {
            return o.enabled && o.kind == BarcodeOption::CheckBox ? o.defaultValue : neutral;
        };
        current.option1 = start(typeEntry.option1, -1);
        current.option2 = start(typeEntry.option2, 0);
        current.option3 = start(typeEntry.option3, 0);
    }
    // Has to follow the lookup, since the counter takes its limit from the new typeEntry.
    CountCharacters(ui->teContent->toPlainText());
    ui->teContent->setVisible(!typeEntry.singleLine);
    ui->teLine->setVisible(typeEntry.singleLine);
    ui->cbShowText->setVisible(typeEntry.hasText);
    RebuildOptionControls();
    if (!updating)
        ApplySettings();
    RefreshStatus();
}

// takeAt passes the item to the caller and does not delete its widget, so both are deleted here. A
// spacer item has no widget, and deleting its null pointer does nothing. The labels are reset
// because the slider handlers test them before use.
void BarCodeWidget::ClearOptionRows()
{
    for (QHBoxLayout* row : {ui->layOpt1, ui->layOpt2, ui->layOpt3}) {
        while (QLayoutItem* item = row->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    std::fill(std::begin(valueLabels), std::end(valueLabels), nullptr);
}

void BarCodeWidget::RebuildOptionControls()
{
    ClearOptionRows();
    QHBoxLayout* rows[3] = {ui->layOpt1, ui->layOpt2, ui->layOpt3};
    const BarcodeOption* options[3] = {&typeEntry.option1, &typeEntry.option2, &typeEntry.option3};
    const int values[3] = {current.option1, current.option2, current.option3};
    for (int n = 0; n < 3; ++n) {
        const BarcodeOption& o = *options[n];
        QHBoxLayout* row = rows[n];
        if (!o.enabled || o.values.isEmpty())
            continue;
        row->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
        if (o.kind == BarcodeOption::Slider) {
            row->addWidget(new QLabel(QStringLiteral("<b>") + o.label + QStringLiteral("</b>"), this));
            // The slider steps through the option's values by index: they
            // need not follow each other.
            auto* slider = new QSlider(Qt::Horizontal, this);
            slider->setObjectName(QStringLiteral("opt%1Slider").arg(n + 1));
            slider->setRange(0, o.values.size() - 1);
            // A stored value outside the list, such as the neutral -1, shows at the default's
            // position, or at 0 when the default is not listed either. With values 1, 2, 5, 10 a
            // stored 5 gives index 2 on a range of 0 to 3. The stored option itself stays
            // unchanged until the slider moves.
            int index = o.values.indexOf(values[n]);
            if (index < 0)
                index = std::max(0, o.values.indexOf(o.defaultValue));
            {
                const QSignalBlocker block(slider);
                slider->setValue(index);
            }
            row->addWidget(slider);
            valueLabels[n] = new QLabel(o.ValueName(o.values.value(index)), this);
            valueLabels[n]->setObjectName(QStringLiteral("opt%1Value").arg(n + 1));
            row->addWidget(valueLabels[n]);
            // The handler outlives this call, so it keeps n and finds the option again in
            // typeEntry, a member of the dialog.
            connect(slider, &QSlider::valueChanged, this, [this, n, slider](int i) {
                const BarcodeOption& opt = n == 0 ? typeEntry.option1 : n == 1 ? typeEntry.option2 : typeEntry.option3;
                const int value = opt.values.value(i);
                if (valueLabels[n])
                    valueLabels[n]->setText(opt.ValueName(value));
                Q_UNUSED(slider);
                SetOption(n, value);
            });
        } else if (o.kind == BarcodeOption::CheckBox) {
            auto* box = new QCheckBox(o.label, this);
            box->setObjectName(QStringLiteral("opt%1Check").arg(n + 1));
            // The second listed value is the one that counts as checked; a list with a single
            // value leaves the box clear.
            box->setChecked(o.values.size() > 1 && values[n] == o.values[1]);
            row->addWidget(box);
            // The clicked signal comes from the user's action and not from setChecked, so setting
            // the initial state stores nothing.
            connect(box, &QCheckBox::clicked, this, [this, n](bool on) {
                const BarcodeOption& opt = n == 0 ? typeEntry.option1 : n == 1 ? typeEntry.option2 : typeEntry.option3;
                // Clearing the box stores the same neutral value TypeChanged starts from: -1 for
                // the first option, 0 for the other two.
                SetOption(n, on ? opt.defaultValue : (n == 0 ? -1 : 0));
            });
        }
        // A slider row holds four items (spacer, title, slider, value) and a check box row two, so
        // each item gets an equal share.
        for (int i = 0; i < std::min(5, row->count()); ++i)
            row->setStretch(i, 1);
    }
}

// Takes n from 0 to 2. Storing comes before ApplySettings, which copies the whole settings block
// to the shape and refits the content to it.
void BarCodeWidget::SetOption(int n, int value)
{
    (n == 0 ? current.option1 : n == 1 ? current.option2 : current.option3) = value;
    if (!updating)
        ApplySettings();
    RefreshStatus();
}

// ---- content -------------------------------------------------------------------------

int BarCodeWidget::CountCharacters(const QString& text)
{
    const int max = typeEntry.maxLength;
    // Counts UTF-16 units, so a character outside the basic plane uses up two. With a limit of 80,
    // a text of 83 units gives -3, shown as "-3 / 80" in dark red.
    const int left = max - QString::fromUtf8(text.toUtf8()).size();
    ui->lCharactersRemaining->setText(QStringLiteral("%1 / %2").arg(left).arg(max));
    QPalette pal = palette();
    if (left < 0)
        pal.setColor(QPalette::WindowText, QColor(140, 0, 0));
    ui->lCharactersRemaining->setPalette(pal);
    return left;
}

// Keeps both editors on the same text whichever one was typed in. The source is skipped because
// setting its text again would disturb the caret, and updating stops the other editor's change
// signal from calling back in here.
void BarCodeWidget::SetContent(const QString& text, QWidget* source)
{
    updating = true;
    if (source != ui->teContent && ui->teContent->toPlainText() != text)
        ui->teContent->setPlainText(text);
    if (source != ui->teLine && ui->teLine->text() != text)
        ui->teLine->setText(text);
    updating = false;
    if (!shape)
        return;
    enteredData = ui->teContent->toPlainText().toUtf8();
    // Fitting comes first, because ApplyData writes whatever currentData holds at that moment.
    FitData();
    ApplyData();
    RefreshStatus();
}

void BarCodeWidget::ShowData(const QByteArray& bytes)
{
    // Content that is not UTF-8 shows one character per byte and reaches
    // the shape byte for byte until the user edits it.
    SetContent(BarcodeContent::ToText(bytes), nullptr);
    if (!shape || enteredData == bytes)
        return;
    // SetContent has just stored the text encoded as UTF-8, which differs from the bytes when they
    // were not valid UTF-8. The original bytes replace it, and fitting and writing run again.
    enteredData = bytes;
    FitData();
    ApplyData();
    RefreshStatus();
}

// Starts from enteredData each time and not from the last result, so a cut is not permanent: 25
// characters cut to 10 by one type can come back when a roomier type is chosen.
void BarCodeWidget::FitData()
{
    QByteArray bytes = enteredData;
    // Past the limit the shape gets the content cut there; the editors keep
    // the whole text.
    if (CountCharacters(BarcodeContent::ToText(bytes)) < 0)
        bytes = BarcodeContent::Cut(bytes, typeEntry.maxLength);
    // Content the encoder packs less tightly than the limit assumes (denser
    // bytes, a higher error correction level) is cut further, to what the
    // encoder takes. Evaluated content is left whole: a template's length is
    // not the length of what it becomes.
    if (currentMode == 0 && !current.processControlChars) {
        BarcodeRenderer::Settings settings;
        settings.symbology = current.barcodeType;
        settings.option1 = current.option1;
        settings.option2 = current.option2;
        settings.option3 = current.option3;
        settings.showText = current.showText;
        bytes = BarcodeContent::FitEncoder(settings, bytes);
    }
    currentData = bytes;
}

void BarCodeWidget::SetData(const QString& data) { SetContent(data, nullptr); }

void BarCodeWidget::on_teContent_textChanged()
{
    // Changes SetContent makes itself arrive with updating set and stop here.
    if (shape && !updating)
        SetContent(ui->teContent->toPlainText(), ui->teContent);
}

void BarCodeWidget::on_teLine_textChanged(const QString& text)
{
    if (shape && !updating)
        SetContent(text, ui->teLine);
}

void BarCodeWidget::on_sbVariableOffset_valueChanged(int value)
{
    if (!shape || updating)
        return;
    currentOffset = value;
    shape->variableOffset = value;
    UndoShapeMarks::MarkResized(shape);
    RefreshStatus();
}

void BarCodeWidget::on_cbEvalType_currentIndexChanged(int index)
{
    if (!shape || updating)
        return;
    currentMode = index;
    shape->SetVariableTextMode(index);
    RefreshStatus();
}

void BarCodeWidget::on_cbShowText_toggled(bool state)
{
    current.showText = state;
    if (!updating)
        ApplySettings();
    RefreshStatus();
}

void BarCodeWidget::on_cbProcessControlChars_toggled(bool state)
{
    current.processControlChars = state;
    if (!updating)
        ApplySettings();
    RefreshStatus();
}

void BarCodeWidget::ApplySettings()
{
    if (!shape)
        return;
    current.ApplyTo(*shape);
    // What fits depends on the type and its options.
    FitData();
    shape->data = currentData;
    UndoShapeMarks::MarkResized(shape);
}

void BarCodeWidget::ApplyData()
{
    if (!shape)
        return;
    shape->data = currentData;
    UndoShapeMarks::MarkResized(shape);
}

// Neighbouring unprintable characters share one red run: codes 1 and 2 between A and B show as
// \x01\x02 in red. Line feed and carriage return pass through as they are.
QString BarCodeWidget::EvaluatedRichText(const QString& text)
{
    QString out;
    bool open = false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!c.isPrint() && u != 10 && u != 13) {
            if (!open)
                out += QStringLiteral("<font color='red'>");
            open = true;
            // Pads to two digits, so 7 reads \x07 and 31 reads \x1f; a code above 255 simply gets
            // more digits.
            out += QStringLiteral("\\x") + (u < 16 ? QStringLiteral("0") : QString()) + QString::number(u, 16);
            continue;
        }
        if (open)
            out += QStringLiteral("</font>");
        open = false;
        // The label shows rich text, so angle brackets in the content must be escaped or they
        // would be taken as tags.
        if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    if (open)
        out += QStringLiteral("</font>");
    return out;
}

void BarCodeWidget::RefreshStatus()
{
    QString error;
    if (shape) {
        // Cleared before GetPath, whose result is ignored here, so that an error from an earlier
        // state cannot linger after the content has been corrected.
        shape->lastError.clear();
        shape->GetPath();
        error = shape->lastError;
    }
    ui->lblError->setText(QStringLiteral("<font color='red'>Error: %1</font>").arg(error.toHtmlEscaped()));
    ui->lblError->setVisible(!error.isEmpty());
    const QByteArray encoded = shape ? shape->GetEncodedData() : currentData;
    ui->lblEvaluatedText->setTextFormat(Qt::RichText);
    ui->lblEvaluatedText->setText(EvaluatedRichText(BarcodeContent::ToText(encoded)));
    SendLaserEvent(LaserEventId::Redraw);
}

// ---- the payload pages ---------------------------------------------------------------

void BarCodeWidget::on_twTabs_tabBarClicked(int index)
{
    // Returning to the first page loads currentData into the editors, which brings in a payload
    // built on another page.
    if (index == 0)
        ShowData(currentData);
    else if (index == kWifiPage)
        ParseWifiPayload();
    else if (index == kContactPage)
        ParseContactPayload();
}

void BarCodeWidget::BuildContactPayload()
{
    if (filling)
        return;
    QrPayload::Contact c;
    c.firstName = ui->leFirstName->text();
    c.lastName = ui->leLastName->text();
    c.address = ui->leAddress->text();
    c.phone = ui->lePhone->text();
    c.note = ui->leNote->text();
    c.email = ui->leEmail->text();
    c.url = ui->leURL->text();
    const QByteArray payload = QrPayload::BuildContact(c);
    // An empty payload leaves the present content alone, so unfilled fields do not wipe the
    // barcode.
    if (payload.isEmpty())
        return;
    currentData = payload;
    ApplyData();
    RefreshStatus();
}

void BarCodeWidget::BuildWifiPayload()
{
    // The check box and the combo box signal on changes made by code too. Without this test,
    // ParseWifiPayload setting the hidden box would write a payload back before the authentication
    // type had been loaded.
    if (filling)
        return;
    QrPayload::Wifi w;
    w.ssid = ui->leSSID->text();
    w.password = ui->lePassword->text();
    w.hidden = ui->cbHidden->isChecked();
    w.authIndex = ui->cbAuthType->currentIndex();
    const QByteArray payload = QrPayload::BuildWifi(w);
    if (payload.isEmpty())
        return;
    currentData = payload;
    ApplyData();
    RefreshStatus();
}

// Starts from the text already in the fields, so whatever the parser does not set keeps its
// present value. The fields are written back even when parsing fails; the result tells showEvent
// whether to open this page.
bool BarCodeWidget::ParseContactPayload()
{
    QrPayload::Contact c;
    c.firstName = ui->leFirstName->text();
    c.lastName = ui->leLastName->text();
    c.address = ui->leAddress->text();
    c.phone = ui->lePhone->text();
    c.note = ui->leNote->text();
    c.email = ui->leEmail->text();
    c.url = ui->leURL->text();
    const bool ok = QrPayload::ParseContact(currentData, c);
    filling = true;
    ui->leFirstName->setText(c.firstName);
    ui->leLastName->setText(c.lastName);
    ui->leAddress->setText(c.address);
    ui->lePhone->setText(c.phone);
    ui->leNote->setText(c.note);
    ui->leEmail->setText(c.email);
    ui->leURL->setText(c.url);
    filling = false;
    return ok;
}

bool BarCodeWidget::ParseWifiPayload()
{
    QrPayload::Wifi w;
    w.ssid = ui->leSSID->text();
    w.password = ui->lePassword->text();
    w.hidden = ui->cbHidden->isChecked();
    w.authIndex = ui->cbAuthType->currentIndex();
    // Reads currentData, the content after any cut, and changes only the page's fields, not the
    // shape.
    const bool ok = QrPayload::ParseWifi(currentData, w);
    filling = true;
    ui->leSSID->setText(w.ssid);
    ui->lePassword->setText(w.password);
    ui->cbHidden->setChecked(w.hidden);
    ui->cbAuthType->setCurrentIndex(w.authIndex);
    filling = false;
    return ok;
}

// ---- showing and finishing -----------------------------------------------------------

void BarCodeWidget::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Loading again then would replace the user's edits with the initial values.
    if (event->spontaneous())
        return;
    // Sized from the form's own hint, so nothing is clipped.
    resize(sizeHint().expandedTo(minimumSizeHint()));
    // Set before the type is selected, so that TypeChanged keeps the shape's own options and does
    // not write to the shape.
    updating = true;
    const int row = ui->cmbBarcodeType->findData(current.barcodeType);
    ui->cmbBarcodeType->setCurrentIndex(row);
    if (row < 0)
        TypeChanged();
    ShowData(initialData);
    CountCharacters(BarcodeContent::ToText(initialData));
    ui->cbEvalType->setCurrentIndex(initialMode);
    ui->sbVariableOffset->setValue(initialOffset);
    ui->cbShowText->setChecked(current.showText);
    ui->cbProcessControlChars->setChecked(current.processControlChars);
    // The prefix selects the parser, and the page opens only if parsing succeeds as well;
    // otherwise the content page gets the focus.
    if (currentData.startsWith("WIFI:") && ParseWifiPayload()) {
        ui->twTabs->setCurrentIndex(kWifiPage);
        ui->leSSID->setFocus();
    } else if (currentData.startsWith("MECARD:") && ParseContactPayload()) {
        ui->twTabs->setCurrentIndex(kContactPage);
        ui->leFirstName->setFocus();
    } else {
        ui->teContent->setFocus();
    }
    // Selecting a row that is already current sends no signal, which would leave the option
    // controls as the constructor built them. This rebuilds them from the shape's options.
    RebuildOptionControls();
    updating = false;
}

// Touches the shape and not the current values, which done and the caller still need afterwards.
void BarCodeWidget::PutBack()
{
    if (!shape)
        return;
    shape->data = initialData;
    shape->variableMode = initialMode;
    shape->variableOffset = initialOffset;
    initial.ApplyTo(*shape);
    UndoShapeMarks::MarkResized(shape);
}

// Accepting and rejecting both end here. The shape is restored in either case, so that the
// caller's undo record starts from the original state; the preferences are stored on acceptance
// alone.
void BarCodeWidget::done(int result)
{
    PutBack();
    if (result == QDialog::Accepted) {
        if (AppState* app = AppState::Current(); app && app->preferences) {
            Preferences& p = *app->preferences;
            p.LastBarCode_EvalType = currentMode;
            p.LastBarCode_VarOffset = currentOffset;
            p.LastBarCode_CodeType = current.barcodeType;
            p.LastBarCode_ShowText = current.showText;
            p.LastBarCode_Opt1 = current.option1;
            p.LastBarCode_Opt2 = current.option2;
            p.LastBarCode_Opt3 = current.option3;
            p.LastBarCode_ProcessControlChars = current.processControlChars;
        }
    }
    SendLaserEvent(LaserEventId::Redraw);
    // Comes last because the base class hides the dialog and emits its finishing signals, whose
    // receivers should find the shape already restored.
    QDialog::done(result);
}
