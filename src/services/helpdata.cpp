/*
 * Decodes a support text into JSON and presents it as a two-column tree. On first show the
 * clipboard text goes into the input field and the load button is clicked, which builds a fresh
 * model and hands it to the view. Export and launch do not read that tree: they decode the input
 * field again through GetSupportJson, so the field is their source. Launching writes adjusted
 * preferences to a new folder and passes its path to StartNewInstance.
 */
#include "services/helpdata.h"

#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>

#include "foundation/productinfo.h"
#include "foundation/widgets/messagebox.h"
#include "services/newinstance.h"
#include "services/supportdata.h"

namespace {

// Declared ahead because it and SupportRow call each other to walk nested JSON.
void AddSupportRows(QStandardItem* parent, const QJsonValue& value);

// Builds one row of key cell and value cell. For an object or array the children hang under the
// key cell and the value cell stays blank. The items belong to nobody until appendRow takes them
// into the tree.
QList<QStandardItem*> SupportRow(const QString& key, const QJsonValue& value)
{
    auto* keyItem = new QStandardItem(key);
    auto* valueItem = new QStandardItem;
    keyItem->setEditable(false);
    valueItem->setEditable(false);
    if (value.isObject() || value.isArray()) {
        AddSupportRows(keyItem, value);
    } else if (value.isDouble()) {
        // Fifteen significant digits show 0.1 without its binary tail and 1700000000000 in full; a
        // 16-digit number such as 1234567890123456 is rounded to 1.23456789012346e+15.
        valueItem->setText(QString::number(value.toDouble(), 'g', 15));
    } else if (value.isBool()) {
        valueItem->setText(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    } else if (value.isNull()) {
        valueItem->setText(QStringLiteral("null"));
    } else {
        valueItem->setText(value.toString());
    }
    return {keyItem, valueItem};
}

void AddSupportRows(QStandardItem* parent, const QJsonValue& value)
{
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.constBegin(); it != o.constEnd(); ++it)
            parent->appendRow(SupportRow(it.key(), it.value()));
    } else {
        // Elements are keyed by their index, so [5, 7] gives the rows 0 with 5 and 1 with 7.
        const QJsonArray a = value.toArray();
        for (int i = 0; i < a.size(); ++i)
            parent->appendRow(SupportRow(QString::number(i), a[i]));
    }
}

}  // namespace

// A model comes back on failure too, with headers but no rows, so the caller needs no null check.
// `parent` owns it; without a parent the caller does.
QStandardItemModel* LoadSupportDataModel(const QString& text, QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    model->setHorizontalHeaderLabels({QStringLiteral("key"), QStringLiteral("value")});
    QString why;
    const QJsonDocument doc = QJsonDocument::fromJson(DecodeSupportData(text, &why));
    if (!doc.isObject() && !doc.isArray()) {
        qDebug().noquote() << "Unable to load Support Data JSON!" << why;
        return model;
    }
    AddSupportRows(model->invisibleRootItem(), doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    return model;
}

HelpData::HelpData(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpData"));
    setWindowTitle(tr("Support Data Viewer"));
    resize(700, 600);
    textInput = new QPlainTextEdit(this);
    textInput->setObjectName(QStringLiteral("textInput"));
    textInput->setMaximumHeight(90);
    pbLoad = new QPushButton(tr("Load Support Data"), this);
    pbLoad->setObjectName(QStringLiteral("pbLoad"));
    treeView = new QTreeView(this);
    treeView->setObjectName(QStringLiteral("treeView"));
    treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pbLaunchWithPrefs = new QPushButton(tr("Launch Instance with Prefs"), this);
    pbLaunchWithPrefs->setObjectName(QStringLiteral("pbLaunchWithPrefs"));
    pbExportJson = new QPushButton(tr("Copy JSON to Clipboard"), this);
    pbExportJson->setObjectName(QStringLiteral("pbExportJson"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textInput);
    layout->addWidget(pbLoad);
    layout->addWidget(treeView, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pbLaunchWithPrefs);
    buttons->addStretch(1);
    buttons->addWidget(pbExportJson);
    layout->addLayout(buttons);

    auto* copy = new QShortcut(QKeySequence(QStringLiteral("Ctrl+C")), this);
    connect(copy, &QShortcut::activated, this, &HelpData::onCopy);
    // Connects the on_ slots by matching the object names set above, so renaming a widget or its
    // slot alone silently breaks the link. onCopy does not follow that pattern and is connected by
    // hand.
    QMetaObject::connectSlotsByName(this);
}

HelpData::~HelpData() = default;

void HelpData::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!firstShow_)
        return;
    // Later shows keep what is in the field instead of loading the clipboard again.
    firstShow_ = false;
    ApplyFromClipboard();
}

void HelpData::ApplyFromClipboard()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    textInput->setPlainText(text.trimmed());
    // Clicking the button runs on_pbLoad_clicked through the same connection as a user's click.
    pbLoad->click();
}

void HelpData::on_pbLoad_clicked()
{
    QStandardItemModel* old = model_;
    model_ = LoadSupportDataModel(textInput->toPlainText(), this);
    treeView->setModel(model_);
    // The old model goes only after the view has let go of it. On the first load it is null, which
    // delete accepts.
    delete old;
    if (treeView->columnWidth(0) < 200)
        treeView->setColumnWidth(0, 200);
}

// Decodes the field as it stands now, so text edited after the last load counts although the tree
// still shows the earlier one. A parse error gives a null document, whose object() is empty.
QJsonDocument HelpData::GetSupportJson() const
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(DecodeSupportData(textInput->toPlainText()), &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug().noquote() << error.errorString();
        return QJsonDocument();
    }
    return doc;
}

void HelpData::on_pbExportJson_clicked()
{
    QGuiApplication::clipboard()->setText(QString::fromUtf8(GetSupportJson().toJson(QJsonDocument::Indented)));
}

void HelpData::onCopy()
{
    // The view has no selection model until a first load has given it a model.
    QItemSelectionModel* selection = treeView->selectionModel();
    if (!selection)
        return;
    const QModelIndexList cells = selection->selectedIndexes();
    if (cells.isEmpty())
        return;
    // Whichever column was hit, both cells come from its row, giving for example "version: 1.2".
    // Only the first selected cell decides the row.
    const QModelIndex key = cells[0].sibling(cells[0].row(), 0);
    const QModelIndex value = cells[0].sibling(cells[0].row(), 1);
    const QString text = key.data().toString() + QStringLiteral(": ") + value.data().toString();
    QGuiApplication::clipboard()->setText(text);
    qDebug().noquote() << text;
}

void HelpData::on_treeView_doubleClicked(const QModelIndex& index)
{
    const QString text = index.data().toString();
    QGuiApplication::clipboard()->setText(text);
    qDebug().noquote() << text;
}

QString HelpData::MakeLaunchFolder(const QString& parentFolder, const QJsonObject& prefs, QString* error)
{
    QTemporaryDir dir(QDir(parentFolder).filePath(QStringLiteral("kestrelux-support-XXXXXX")));
    if (!dir.isValid()) {
        if (error)
            *error = dir.errorString();
        return QString();
    }
    // Without this the folder would be deleted when `dir` goes out of scope, before the new
    // instance could read it.
    dir.setAutoRemove(false);
    QJsonObject safe = prefs;
    QJsonArray devices = safe.value(QStringLiteral("DeviceList")).toArray();
    for (int i = 0; i < devices.size(); ++i) {
        // toObject and toArray return copies, so the changed device must go back into the array,
        // and the array into `safe` below.
        QJsonObject device = devices[i].toObject();
        device.insert(QStringLiteral("HomeOnStartup"), false);
        devices[i] = device;
    }
    // Preferences that had no device list do not gain an empty one.
    if (safe.contains(QStringLiteral("DeviceList")))
        safe.insert(QStringLiteral("DeviceList"), devices);
    QSaveFile file(dir.path() + QStringLiteral("/prefs.ini"));
    // The order matters: QSaveFile puts prefs.ini in place only at commit, so a failed open or
    // write leaves no half-written file under that name.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(safe).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit()) {
        if (error)
            *error = file.errorString();
        return QString();
    }
    return dir.path();
}

void HelpData::on_pbLaunchWithPrefs_clicked()
{
    const QJsonDocument doc = GetSupportJson();
    const QJsonObject root = doc.object();
    const QString title = tr("Support Data Instance");
    const QJsonObject build = root.value(QStringLiteral("build")).toObject();
    // A differing version only warns and the launch goes on. Support data without a "build" entry
    // skips the check, while one whose build lacks a version compares as empty.
    if (root.contains(QStringLiteral("build")) &&
        build.value(QStringLiteral("version")).toString() != GetVersionText()) {
        MessageBoxWarning(title,
                          tr("Support data is from v%1 which does not match the version of this install.\nThis may "
                             "not work as intended!")
                              .arg(build.value(QStringLiteral("version")).toString()),
                          false, false, this);
    }
    // Unreadable text ends here too, since its root object is empty.
    if (!root.value(QStringLiteral("prefs")).isObject())
        return;
    // The copy gets its own settings folder; its devices are someone else's
    // machines, so none of them is homed when the copy connects.
    if (!MessageBoxWarning(title,
                           tr("The new instance will use the devices of this support data, in a settings folder of "
                              "its own. Homing on start-up is switched off for every device. Continue?"),
                           true, true, this))
        return;
    QString why;
    const QString folder =
        MakeLaunchFolder(QDir::tempPath(), root.value(QStringLiteral("prefs")).toObject(), &why);
    if (folder.isEmpty()) {
        MessageBoxWarning(title, tr("No settings folder could be made for the new instance: %1").arg(why), false,
                          false, this);
        return;
    }
    qDebug().noquote() << folder;
    // Stored before the start is tried, so LaunchFolder() gives the path even when the start
    // fails.
    launchFolder_ = folder;
    if (!StartNewInstance(folder, false, QString(), &why))
        MessageBoxWarning(title, tr("The new instance could not be started: %1").arg(why), false, false, this);
}
