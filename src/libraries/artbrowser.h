#pragma once

#include <QDockWidget>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

#include "libraries/artlibrary.h"

class QListWidgetItem;
class QMimeData;
class QPoint;
class QTreeWidgetItem;
class Shape;

namespace Ui {
class ArtBrowser;
}

// What the art library panel needs of the main window, which lies above it.
struct ArtBrowserHost {
    // Reads a drawing or picture file as shapes centred on the origin.
    ArtLibrary::ImportReader readImport;
    // The filters of the import dialog.
    std::function<QStringList()> importFilters;
    // Places a shape list (XML) in the design, centred on the canvas view,
    // as one undo step.
    std::function<void(const QByteArray& shapeList)> pasteShapeList;
};

// The "Art Library" panel: the loaded art libraries, the graphics of the one
// chosen as thumbnails, and the commands that make, fill and use them. Every
// change to a library is saved at once.
class ArtBrowser : public QDockWidget
{
    Q_OBJECT

public:
    explicit ArtBrowser(QWidget* parent = nullptr);
    ~ArtBrowser() override;

    void SetHost(const ArtBrowserHost& host) { host_ = host; }

    bool AddLibraryItem(ArtLibrary* library, bool select);
    void AddGraphicItem(ArtLibrary* library, const ArtLibraryEntry& entry, bool scroll);
    void RefreshContent();
    // Rebuilds the list from the preference "ArtLibraries".
    void ReloadLibraries();
    void ImportFiles(const QStringList& paths);
    void RenameGraphicItem(QListWidgetItem* item);
    // The shape list of the first dragged row of the panel's list that can
    // be read; false when none can.
    bool GetDroppedGraphicData(const QMimeData* data, QByteArray& shapeList) const;
    // Whether a drag comes from the graphics list.
    bool IsDragSource(const QObject* source) const;
    void Retranslate();
    void SetProjectSelectionAvailable(bool available);

    ArtLibrary* CurrentLibrary() const { return currentLibrary_; }

private slots:
    void on_hsIconSize_valueChanged(int value);
    void on_twLibs_itemSelectionChanged();
    void on_pbNewLibrary_clicked();
    void on_pbLoadLibrary_clicked();
    void on_pbUnloadLibrary_clicked();
    void on_pbAddToProject_clicked();
    void on_pbImportFromProject_clicked();
    void on_pbImportFromFile_clicked();
    void on_pbDeleteGraphic_clicked();
    void on_lwContent_itemSelectionChanged();
    void on_lwContent_itemDoubleClicked(QListWidgetItem* item);
    void on_lwContent_customContextMenuRequested(const QPoint& pos);
    void on_leSearch_textChanged(const QString& text);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Saves the current library; a failure is shown naming the file.
    bool SaveCurrent();
    void ShowLoadFailure(const QString& message);
    QVector<Shape*> SelectedShapes() const;
    int LibraryRow(const ArtLibrary* library) const;
    bool RowIsEntry(int row) const;

    std::unique_ptr<Ui::ArtBrowser> ui;
    ArtLibrary* currentLibrary_ = nullptr;
    QString searchText_;
    bool selectionAvailable_ = false;
    ArtBrowserHost host_;
};
