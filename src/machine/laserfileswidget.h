#pragma once

#include <QByteArray>
#include <QDockWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class Protocol;

// The controller files panel: the job files stored on the controller, with
// refresh, run (or queue), upload, delete and delete-all. All work is the
// current protocol's; the panel keeps only the rows of its last refresh.
class LaserFilesWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit LaserFilesWidget(QWidget* parent = nullptr);

    // `container` enabled by the argument; Run and Upload shown and enabled.
    void UpdateControls(bool enabled);
    // "Queue" on a Tarnix Pro, which queues stored jobs; else "Start".
    void UpdateRunButtonText();
    void RetranslateUi();

    // First selected row's position (-1 none) and name (empty none), the
    // name as the controller sent it, not as the row shows it.
    int SelectedIndex() const;
    QByteArray SelectedName() const;

    // At most this many rows are shown; the status says how many more the
    // controller listed.
    static constexpr int kMostRows = 10000;

    QWidget* Container() const { return container; }
    QPushButton* RunButton() const { return pbRun; }
    QPushButton* UploadButton() const { return pbUpload; }
    QTreeWidget* Files() const { return twFiles; }
    // The line under the list that says what failed (empty when nothing).
    QString StatusText() const;

    // The protocol the panel works on; by default the application's current
    // one. Tests hand in their own.
    std::function<Protocol*()> currentProtocol;
    // Shift skips the confirmations; by default the keyboard's state as the
    // window system reports it, tests set the answer.
    std::function<Qt::KeyboardModifiers()> heldModifiers;
    // The pauses after a deletion and before the refresh that follows a
    // time calculation, which give the controller time to settle.
    std::function<void(int ms)> pause;

signals:
    // The user wants a machine file from disk stored on the controller; the
    // main window picks and sends it, then calls Refresh().
    void uploadRequested();

public slots:
    void Refresh();

private slots:
    void SelectionChanged();
    void RunSelected();
    void DeleteSelected();
    void DeleteAll();
    void CalcTime();

private:
    // The stored name of a row (the row shows an escaped form).
    static QString RowName(const QTreeWidgetItem* row);
    QString SelectedRowName() const;
    void SetStatus(const QString& text);
    // Refreshes; false (and says so) when the controller did not list.
    bool RefreshList();

    QWidget* container = nullptr;
    QTreeWidget* twFiles = nullptr;
    QPushButton* pbRefresh = nullptr;
    QPushButton* pbRun = nullptr;
    QPushButton* pbUpload = nullptr;
    QPushButton* pbDelete = nullptr;
    QPushButton* pbCalcTime = nullptr;
    QPushButton* pbDeleteAll = nullptr;
    QPushButton* pbDownload = nullptr;
    QLabel* lbStatus = nullptr;
};
