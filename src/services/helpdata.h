#pragma once

#include <QDialog>
#include <QJsonDocument>
#include <QModelIndex>

class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTreeView;

// The tree of a support text: one row per key or array element, columns
// "key" and "value". Empty (with a log line) when the text cannot be read.
QStandardItemModel* LoadSupportDataModel(const QString& text, QObject* parent = nullptr);

// "Support Data Viewer": reads a support text back (from the clipboard on
// first show), shows it as a key/value tree, copies values, exports the
// readable JSON and starts a second copy of the program on the preferences
// it holds.
class HelpData : public QDialog
{
    Q_OBJECT

public:
    explicit HelpData(QWidget* parent = nullptr);
    ~HelpData() override;

    QJsonDocument GetSupportJson() const;

    QPlainTextEdit* textInput = nullptr;
    QPushButton* pbLoad = nullptr;
    QTreeView* treeView = nullptr;
    QPushButton* pbLaunchWithPrefs = nullptr;
    QPushButton* pbExportJson = nullptr;

    // The folder the last launch was given; empty until one was made.
    QString LaunchFolder() const { return launchFolder_; }

    // Writes `prefs` as "prefs.ini" into a new folder under `parentFolder`
    // with every device's "HomeOnStartup" off (a stranger's machine list
    // must not home a machine here). Returns the folder, or empty with the
    // reason.
    static QString MakeLaunchFolder(const QString& parentFolder, const QJsonObject& prefs, QString* error);

public slots:
    void on_pbLoad_clicked();
    void on_pbExportJson_clicked();
    void on_pbLaunchWithPrefs_clicked();
    void onCopy();
    void on_treeView_doubleClicked(const QModelIndex& index);
    void ApplyFromClipboard();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QStandardItemModel* model_ = nullptr;
    bool firstShow_ = true;
    QString launchFolder_;
};
