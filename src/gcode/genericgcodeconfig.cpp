/*
 * Page on which the user edits the templates and options of a custom G-code device. SetDevice
 * hands over the profile and the protocol, LoadSettings fills the widgets from them, and
 * StoreSettings writes them back. RebuildBlockEditors makes one editor per block, and
 * UpdateBlockEditor compiles and expands its text with the page's own engine to show an example or
 * an error. Typing delays that check through a timer, while a change of the comment style repeats
 * it for all editors at once. An empty editor stands for the default text, which it shows as
 * placeholder.
 */
#include "gcode/genericgcodeconfig.h"

#include "devicecore/deviceprofile.h"
#include "foundation/templatevalue.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/blockedit.h"
#include "gcode/gcodeprofiles.h"
#include "gcode/protocol_gcode_generic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// '!' is left out: GRBL takes it as feed hold wherever it stands.
const QString kCommentCharacters = QStringLiteral(";()@#%^&");

} // namespace

GenericGCodeConfig::GenericGCodeConfig(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setupUi();
    retranslateUi();
    checkTimer.setSingleShot(true);
    connect(&checkTimer, &QTimer::timeout, this, &GenericGCodeConfig::onGenericCheckTimer);
    // Connects the on_... slots by object name, so it has to come after setupUi. Renaming
    // cmbFlavor, txtCommentChars or cbSuppressComments without its slot would leave the widget
    // unconnected.
    QMetaObject::connectSlotsByName(this);
}

// Deletes the block widgets while the maps that point to them still exist, instead of leaving them
// to the QWidget destructor.
GenericGCodeConfig::~GenericGCodeConfig()
{
    ClearBlockEditors();
}

void GenericGCodeConfig::setupUi()
{
    setObjectName(QStringLiteral("GenericGCodeConfig"));
    resize(511, 643);
    auto* columns = new QHBoxLayout(this);
    columns->setObjectName(QStringLiteral("horizontalLayout"));
    auto* left = new QVBoxLayout();
    left->setObjectName(QStringLiteral("verticalLayout_6"));
    lblGenericIntro = new QLabel(this);
    lblGenericIntro->setObjectName(QStringLiteral("lblGenericIntro"));
    // The page sits in a dialog about 500 pixels wide: the intro wraps.
    lblGenericIntro->setWordWrap(true);
    left->addWidget(lblGenericIntro);
    scrollGeneric = new QScrollArea(this);
    scrollGeneric->setObjectName(QStringLiteral("scrollGeneric"));
    scrollGeneric->setWidgetResizable(true);
    scrollGenericBase = new QWidget();
    scrollGenericBase->setObjectName(QStringLiteral("scrollGenericBase"));
    scrollGenericBase->setGeometry(0, 0, 288, 583);
    // Starts empty: RebuildBlockEditors fills this layout and ClearBlockEditors empties it, while
    // the rest of the page is built once.
    genericBlockLayout = new QVBoxLayout(scrollGenericBase);
    genericBlockLayout->setObjectName(QStringLiteral("genericBlockLayout"));
    scrollGeneric->setWidget(scrollGenericBase);
    left->addWidget(scrollGeneric);
    // The stretch factors 6 and 2 give the block editors three quarters of the width and the
    // options one quarter.
    columns->addLayout(left, 6);

    auto* right = new QVBoxLayout();
    right->setObjectName(QStringLiteral("verticalLayout_8"));
    label_27 = new QLabel(this);
    label_27->setObjectName(QStringLiteral("label_27"));
    label_27->setAlignment(Qt::AlignCenter);
    right->addWidget(label_27);
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout_3"));
    label_28 = new QLabel(this);
    label_28->setObjectName(QStringLiteral("label_28"));
    cmbFlavor = new QComboBox(this);
    cmbFlavor->setObjectName(QStringLiteral("cmbFlavor"));
    label_30 = new QLabel(this);
    label_30->setObjectName(QStringLiteral("label_30"));
    cmbDwellUnits = new QComboBox(this);
    cmbDwellUnits->setObjectName(QStringLiteral("cmbDwellUnits"));
    label_31 = new QLabel(this);
    label_31->setObjectName(QStringLiteral("label_31"));
    txtCommentChars = new QLineEdit(this);
    txtCommentChars->setObjectName(QStringLiteral("txtCommentChars"));
    // One opening and one closing character at most; ApplyCommentStyle reads them by position.
    txtCommentChars->setMaxLength(2);
    for (QLabel* label : {label_28, label_30, label_31})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label_28, 0, 0);
    grid->addWidget(cmbFlavor, 0, 1);
    grid->addWidget(label_30, 1, 0);
    grid->addWidget(cmbDwellUnits, 1, 1);
    grid->addWidget(label_31, 2, 0);
    grid->addWidget(txtCommentChars, 2, 1);
    right->addLayout(grid);
    cbSuppressComments = new QCheckBox(this);
    cbSuppressComments->setObjectName(QStringLiteral("cbSuppressComments"));
    cbToolStateAuto = new QCheckBox(this);
    cbToolStateAuto->setObjectName(QStringLiteral("cbToolStateAuto"));
    cbVarLaserPower = new QCheckBox(this);
    cbVarLaserPower->setObjectName(QStringLiteral("cbVarLaserPower"));
    cbEnableQPulse = new QCheckBox(this);
    cbEnableQPulse->setObjectName(QStringLiteral("cbEnableQPulse"));
    for (QCheckBox* box : {cbSuppressComments, cbToolStateAuto, cbVarLaserPower, cbEnableQPulse}) {
        box->setLayoutDirection(Qt::RightToLeft);
        right->addWidget(box);
    }
    // Takes up the spare height, so the options stay at the top of the column.
    right->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    columns->addLayout(right, 2);
}

void GenericGCodeConfig::retranslateUi()
{
    lblGenericIntro->setText(tr("<html><head/><body><p align=\"center\">Configure your gcode profile templates "
                                "below.<br/>Please see the official docs for details on format.</p></body></html>"));
    label_27->setText(tr("Custom GCode Options"));
    label_28->setText(tr("GCode Flavor"));
    label_30->setText(tr("Dwell Units"));
    label_31->setText(tr("Comment Characters"));
    // The valid characters are repeated here by hand and have to follow kCommentCharacters. The &
    // is written as an entity because the tooltip is rich text.
    txtCommentChars->setToolTip(tr("<html><head/><body><p>Specify the start and end comment characters, such as ; "
                                   "or ()<br/>Only the following are valid: ;()@#%^&amp;</p></body></html>"));
    cbSuppressComments->setText(tr("Suppress Comments"));
    cbSuppressComments->setToolTip(QString());
    cbToolStateAuto->setText(tr("Tool State Automatic"));
    cbToolStateAuto->setToolTip(tr("Check this box if the device automatically enables/disables the tool based on "
                                   "movement"));
    cbVarLaserPower->setText(tr("Variable Laser Power"));
    cbVarLaserPower->setToolTip(tr("Check this box if the device supports variable laser power"));
    cbEnableQPulse->setText(tr("Enable Q-Pulse Options"));
}

// Just keeps the pointers, which nothing on this page deletes. The widgets go on showing the old
// device until LoadSettings is called.
void GenericGCodeConfig::SetDevice(DeviceProfile* profile, Protocol_GCode_Generic* generic)
{
    deviceProfile = profile;
    protocol = generic;
}

// Fills the page in a fixed order: options first, then the comment style, then the editors, whose
// examples depend on that style. Without a protocol the page stays as it is.
void GenericGCodeConfig::LoadSettings()
{
    if (!protocol)
        return;
    {
        // Clearing and filling the box changes its index, which would run the flavour slot and
        // might ask about overwriting blocks during loading.
        const QSignalBlocker block(cmbFlavor);
        cmbFlavor->clear();
        for (int id = 1; id <= 6; ++id)
            cmbFlavor->addItem(protocol->GetFlavorDisplayName(id), id);
        // The ids run from 1 to 6 and are added in order, so flavour 3 is at index 2.
        cmbFlavor->setCurrentIndex(protocol->GetFlavor() - 1);
    }
    cmbDwellUnits->clear();
    cmbDwellUnits->addItem(tr("seconds"));
    cmbDwellUnits->addItem(tr("milliseconds"));
    bool flag = false;
    if (deviceProfile)
        deviceProfile->GetBool(QStringLiteral("DwellIsMilliseconds"), flag);
    // The position carries the meaning: index 1 is milliseconds, and StoreSettings tests for the
    // same index.
    cmbDwellUnits->setCurrentIndex(flag ? 1 : 0);
    // Without a profile the box ends up unchecked, whatever it showed for the device before.
    auto loadBool = [&](const char* key, QCheckBox* box) {
        bool on = false;
        if (deviceProfile)
            deviceProfile->GetBool(QLatin1String(key), on);
        box->setChecked(on);
    };
    loadBool("VariableLaserPower", cbVarLaserPower);
    loadBool("ToolStateIsAutomatic", cbToolStateAuto);
    loadBool("EnableQPulse", cbEnableQPulse);
    loadBool("SuppressComments", cbSuppressComments);
    QString chars = QStringLiteral(";");
    if (deviceProfile)
        deviceProfile->GetString(QStringLiteral("CommentChars"), chars);
    txtCommentChars->setText(chars.left(2));
    // setText and setChecked do not emit textEdited and clicked, so the engine would keep the old
    // comment style without this call.
    ApplyCommentStyle();
    flavor = protocol->GetFlavor();
    // From here on the page works on its own copies of the flavour and the texts. Changes reach
    // the device through StoreSettings only.
    userBlocks = protocol->GetUserBlocks();
    RebuildBlockEditors();
}

// Does nothing unless the protocol is a custom G-code one. The block texts are stored even without
// a profile; the options need one.
void GenericGCodeConfig::StoreSettings()
{
    if (!protocol || !protocol->IsCustomGCode())
        return;
    QMap<QString, QVariant> texts;
    for (auto it = editors.constBegin(); it != editors.constEnd(); ++it) {
        const QString text = it.value()->toPlainText();
        // An empty editor means that the default applies, so its name is left out instead of being
        // stored with an empty text.
        if (!text.isEmpty())
            texts.insert(it.key(), text);
    }
    protocol->StoreBlocks(texts);
    if (!deviceProfile)
        return;
    deviceProfile->SetString(QStringLiteral("GCodeFlavor"), protocol->GetFlavorKey(cmbFlavor->currentData().toInt()));
    deviceProfile->SetBool(QStringLiteral("DwellIsMilliseconds"), cmbDwellUnits->currentIndex() == 1);
    deviceProfile->SetBool(QStringLiteral("VariableLaserPower"), cbVarLaserPower->isChecked());
    deviceProfile->SetBool(QStringLiteral("ToolStateIsAutomatic"), cbToolStateAuto->isChecked());
    deviceProfile->SetBool(QStringLiteral("EnableQPulse"), cbEnableQPulse->isChecked());
    deviceProfile->SetString(QStringLiteral("CommentChars"), txtCommentChars->text().left(2));
    deviceProfile->SetBool(QStringLiteral("SuppressComments"), cbSuppressComments->isChecked());
}

// Throws away all editors and builds them anew from flavor and userBlocks. Text that stands only
// in an editor is lost, so a caller that wants to keep it must copy it to userBlocks first, as the
// flavour slot does.
void GenericGCodeConfig::RebuildBlockEditors()
{
    // A separate engine takes the blocks of the chosen flavour, so the page's own engine, which
    // makes the examples, keeps its comment style.
    GCodeTemplateEngine blocks;
    GCodeProfiles profiles(&blocks);
    profiles.flavor = flavor;
    profiles.userBlocks = userBlocks;
    profiles.ReadDefaultsJson();
    profiles.LoadDefaultBlocks(false);
    const QMap<QString, QString> defaults = profiles.defaults.value(flavor).blocks;

    // Blocks with a set place come first; blocks that have a title but no place follow in the
    // order of their names, so none is left out of the list.
    QStringList names = blocks.blockOrder;
    for (auto it = blocks.blockInfo.constBegin(); it != blocks.blockInfo.constEnd(); ++it)
        if (!names.contains(it.key()))
            names.append(it.key());

    // The examples are written with these values, so they must be ready before the first
    // UpdateBlockEditor call below.
    exampleValues = std::make_unique<GCodeTemplateValues>();
    const float probe = protocol ? protocol->GetZProbeOffset() : 0.0f;
    // Values are assigned by position, so the order of this list is part of its meaning. The three
    // probe entries show the device's own offset, or 0 without a protocol.
    const float examples[kTemplateValueCount] = {10, 20, 40, 30, probe, probe, probe, 50, 50, 60, 3, 0, 1000, 600};
    for (int i = 0; i < kTemplateValueCount; ++i) {
        (*exampleValues)[i].value = examples[i];
        (*exampleValues)[i].isSet = true;
    }

    // The editor waiting for its check is about to be deleted; a timer that fires later must not
    // find it.
    pendingEditor = nullptr;
    ClearBlockEditors();
    bool first = true;
    for (const QString& name : names) {
        if (!blocks.blockInfo.contains(name))
            continue;
        CompiledBlock block;
        if (!blocks.GetBlock(name, block)) {
            // A stored text that does not compile still gets its editor, so
            // that it can be seen and mended.
            if (!blocks.blockErrors.contains(name))
                continue;
            // The block stays invalid and just carries the two texts AddBlockEditor reads.
            // UpdateBlockEditor compiles the text again and shows the error beneath it.
            block.source = userBlocks.value(name).toString();
            block.defaultText = defaults.value(name);
        }
        // A line goes in front of every block but the first. Skipped names have already left the
        // loop, so they leave no stray line behind.
        if (!first) {
            auto* line = new QFrame(scrollGenericBase);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            genericBlockLayout->addWidget(line);
            separators.append(line);
        }
        first = false;
        AddBlockEditor(name, block, blocks.blockInfo.value(name));
        // Finds the widgets through the maps, so it works only after AddBlockEditor has entered
        // them.
        UpdateBlockEditor(editors.value(name));
    }
    // Stands last with a stretch of 1 and takes the free height, so that a few short blocks stay
    // together at the top.
    blockSpacer = new QWidget(scrollGenericBase);
    blockSpacer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    genericBlockLayout->addWidget(blockSpacer, 1);
}

// Adds title, editor, example and error label in this order and enters them under the block's
// name. Both labels start hidden; UpdateBlockEditor decides which one is shown. The first text of
// info is the title, the second the tooltip.
void GenericGCodeConfig::AddBlockEditor(const QString& name, const CompiledBlock& block,
                                        const QPair<QString, QString>& info)
{
    auto* title = new QLabel(QStringLiteral("<b>") + info.first + QStringLiteral("</b>"), scrollGenericBase);
    QFont font = title->font();
    // The size is cut to a whole number: 9 points become 10, not 10.8.
    font.setPointSize(int(font.pointSize() * 1.2));
    title->setFont(font);
    title->setToolTip(info.second);
    genericBlockLayout->addWidget(title);
    titleLabels.append(title);

    auto* editor = new BlockEdit(scrollGenericBase);
    editor->setObjectName(QStringLiteral("block_") + name);
    editor->setFocusPolicy(Qt::StrongFocus);
    editor->setToolTip(info.second);
    editor->setPlaceholderText(block.defaultText);
    // A text equal to the default is shown as placeholder only, so the editor counts as unchanged
    // and StoreSettings leaves it out.
    if (block.source != block.defaultText)
        editor->setPlainText(block.source);
    genericBlockLayout->addWidget(editor);
    editors.insert(name, editor);
    // The reverse of the map above: the change slot knows just the editor and needs its name to
    // find the labels.
    editorNames.insert(editor, name);

    auto* example = new QLabel(scrollGenericBase);
    example->hide();
    genericBlockLayout->addWidget(example);
    exampleLabels.insert(name, example);

    auto* error = new QLabel(scrollGenericBase);
    error->setStyleSheet(QStringLiteral("QLabel { color : red; }"));
    error->setWordWrap(true);
    error->hide();
    genericBlockLayout->addWidget(error);
    errorLabels.insert(name, error);

    // Connected last, so that filling in the stored text above does not start the typing timer.
    connect(editor, &QPlainTextEdit::textChanged, this, &GenericGCodeConfig::onGenericBlockChanged);
}

// Measures the text the user sees, which is the placeholder while the editor is empty.
void GenericGCodeConfig::FitHeight(BlockEdit* editor)
{
    QString text = editor->toPlainText();
    if (text.isEmpty())
        text = editor->placeholderText();
    const QFontMetrics metrics(editor->font());
    // One line feed means two lines, and one more line is left as room: "G0" and "G1" on two lines
    // get 1 + 2 = 3 line heights.
    editor->setFixedHeight(metrics.lineSpacing() * (text.count(QLatin1Char('\n')) + 2));
}

// Compiles what the editor shows and switches between the example and the error label, so the two
// are not visible together. An empty editor is checked with its default text.
void GenericGCodeConfig::UpdateBlockEditor(BlockEdit* editor)
{
    const QString name = editorNames.value(editor);
    QLabel* example = exampleLabels.value(name);
    QLabel* error = errorLabels.value(name);
    // Also stops a null or unknown editor, for which the name is empty. It must stay ahead of the
    // first use of the pointer.
    if (name.isEmpty() || !example || !error)
        return;
    QString text = editor->toPlainText();
    if (text.isEmpty())
        text = editor->placeholderText();
    FitHeight(editor);
    const CompiledBlock block = engine.CompileBlock(text);
    if (!block.isValid) {
        error->setText(block.error);
        error->show();
        example->hide();
        return;
    }
    error->hide();
    // Neither a text nor a default: an empty block compiles, but there is nothing to show as an
    // example.
    if (text.isEmpty()) {
        example->hide();
        return;
    }
    QByteArray bytes;
    // Expand takes the values by non-const reference, so it gets a copy and each example starts
    // from the same numbers.
    GCodeTemplateValues values = *exampleValues;
    if (engine.Expand(block, bytes, values, true)) {
        // Escaping must come before the line feeds are replaced, or the inserted <br/> would be
        // escaped as well and appear as text.
        QString shown = QString::fromUtf8(bytes).toHtmlEscaped();
        shown.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        example->setText(tr("<b>Example:</b><br/> ") + shown);
        example->show();
    } else {
        example->hide();
    }
}

// Deleting a widget also takes it out of its layout, so only the maps and lists have to be emptied
// by hand. pendingEditor is not touched, so a caller that keeps the page in use has to reset it
// first.
void GenericGCodeConfig::ClearBlockEditors()
{
    for (BlockEdit* editor : editors)
        delete editor;
    for (QLabel* label : titleLabels)
        delete label;
    for (QFrame* line : separators)
        delete line;
    for (QLabel* label : exampleLabels)
        delete label;
    for (QLabel* label : errorLabels)
        delete label;
    delete blockSpacer;
    // Deleting null does nothing, so a second call, such as the one from the destructor, is
    // harmless.
    blockSpacer = nullptr;
    editors.clear();
    editorNames.clear();
    titleLabels.clear();
    separators.clear();
    exampleLabels.clear();
    errorLabels.clear();
}

// Runs at each change of a text. The height follows at once, while compiling waits for a pause:
// starting the timer again pushes the check back.
void GenericGCodeConfig::onGenericBlockChanged()
{
    auto* editor = qobject_cast<BlockEdit*>(sender());
    lastKeyMs = steadyMs();
    checkTimer.start(kCheckDelayMs);
    pendingEditor = editor;
    if (editor)
        FitHeight(editor);
}

void GenericGCodeConfig::onGenericCheckTimer() { CheckAfterTypingPause(); }

// Checks the pending editor once the pause is over and then forgets it, so a further call does no
// work until the next change.
void GenericGCodeConfig::CheckAfterTypingPause()
{
    // A timer may fire a little early; the pause is kept on the count.
    const qint64 left = lastKeyMs + kCheckDelayMs - steadyMs();
    if (pendingEditor && left > 0) {
        // Waits for just the rest: if the delay were 500 ms, a key at 1000 and a call at 1490
        // would leave 10 ms.
        checkTimer.start(static_cast<int>(left));
        return;
    }
    checkTimer.stop();
    if (pendingEditor) {
        UpdateBlockEditor(pendingEditor);
        pendingEditor = nullptr;
    }
}

// Asks before the texts on the page are affected by a new flavour. Until the user has decided,
// flavor keeps the old value, which is what Abort goes back to.
void GenericGCodeConfig::on_cmbFlavor_currentIndexChanged(int)
{
    GCodeTemplateEngine names;
    GCodeProfiles profiles(&names);
    profiles.flavor = protocol ? protocol->GetFlavor() : flavor;
    profiles.ReadDefaultsJson();
    profiles.LoadDefaultBlocks(true);
    QString changed;
    for (auto it = editors.constBegin(); it != editors.constEnd(); ++it) {
        // Any text in an editor counts as a change, because defaults appear as placeholder only.
        // The titles collected here are listed in the question.
        if (!it.value()->toPlainText().isEmpty())
            changed += names.blockInfo.value(it.key()).first + QLatin1Char('\n');
    }
    const int selected = cmbFlavor->currentData().toInt();
    if (changed.isEmpty()) {
        flavor = selected;
        RebuildBlockEditors();
        return;
    }
    const int choice = MessageBoxWarningChoice(
        tr("Overwrite GCode Blocks?"),
        tr("The following blocks have changes.\nWhat would you like to do?\n\n") + changed, tr("Overwrite"),
        tr("Keep"), tr("Abort"), 2, this);
    if (choice == 2) {
        // Setting the index back would otherwise call this slot again and ask the same question
        // once more.
        const QSignalBlocker block(cmbFlavor);
        cmbFlavor->setCurrentIndex(cmbFlavor->findData(flavor));
        return;
    }
    flavor = selected;
    if (choice == 0) {
        // Overwrite: with no user texts left, the rebuild shows the new flavour's defaults alone.
        userBlocks.clear();
    } else {
        // The texts on the page, typed since loading included, stay over
        // the new flavour's defaults.
        for (auto it = editors.constBegin(); it != editors.constEnd(); ++it) {
            const QString text = it.value()->toPlainText();
            // An emptied editor asks for the default, so an older stored text must go too or the
            // rebuild would bring it back.
            if (text.isEmpty())
                userBlocks.remove(it.key());
            else
                userBlocks.insert(it.key(), text);
        }
    }
    RebuildBlockEditors();
}

// Filters what was typed: "!;" leaves ";". textEdited is emitted for user input only, so the
// setText below does not call this slot again.
void GenericGCodeConfig::on_txtCommentChars_textEdited(const QString& text)
{
    QString kept;
    for (const QChar c : text)
        if (kCommentCharacters.contains(c))
            kept += c;
    txtCommentChars->setText(kept);
    on_cbSuppressComments_clicked();
}

// Also called after the comment characters change. The style has to reach the engine first,
// because comments are recognised while compiling and each editor is compiled again here.
void GenericGCodeConfig::on_cbSuppressComments_clicked()
{
    ApplyCommentStyle();
    for (BlockEdit* editor : editors)
        UpdateBlockEditor(editor);
}

// The first character opens a comment and the second closes it: "()" gives the pair, ";" alone
// leaves the closing one null, so a comment runs to the end of the line. An empty field passes
// null for both.
void GenericGCodeConfig::ApplyCommentStyle()
{
    const QString chars = txtCommentChars->text();
    engine.Configure(chars.isEmpty() ? QChar() : chars.at(0), chars.size() < 2 ? QChar() : chars.at(1),
                     cbSuppressComments->isChecked());
}
