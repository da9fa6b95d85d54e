#pragma once

#include <QByteArray>
#include <QDockWidget>

#include <functional>

class QPushButton;
class QTreeWidget;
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

    // First selected row's position (-1 none) and name (empty none).
    int SelectedIndex() const;
    QByteArray SelectedName() const;

    QWidget* Container() const { return container; }
    QPushButton* RunButton() const { return pbRun; }
    QPushButton* UploadButton() const { return pbUpload; }
    QTreeWidget* Files() const { return twFiles; }

    // The protocol the panel works on; by default the application's current
    // one. Tests hand in their own.
    std::function<Protocol*()> currentProtocol;
    // Shift skips the confirmations; tests set the answer.
    std::function<Qt::KeyboardModifiers()> heldModifiers;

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

private:
    QWidget* container = nullptr;
    QTreeWidget* twFiles = nullptr;
    QPushButton* pbRefresh = nullptr;
    QPushButton* pbRun = nullptr;
    QPushButton* pbUpload = nullptr;
    QPushButton* pbDelete = nullptr;
    QPushButton* pbCalcTime = nullptr;
    QPushButton* pbDeleteAll = nullptr;
};
