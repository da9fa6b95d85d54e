#pragma once

#include <QDockWidget>
#include <QPointer>
#include <QStringList>

class QMimeData;

// The art library panel. Until its work is built it shows only that it is
// not available yet; it keeps the list of the user's art libraries from the
// preferences, so that saving the preferences gives the list back unchanged.
class ArtBrowser : public QDockWidget
{
    Q_OBJECT

public:
    explicit ArtBrowser(QWidget* parent = nullptr);

    // Takes the library list of the preferences ("ArtLibraries").
    void ReloadLibraries(const QStringList& paths);
    // The libraries the panel lists, in order: what goes back into the
    // preferences when they are saved.
    QStringList LibraryPaths() const { return libraryPaths_; }
    // Whether shapes are selected in the design (import from the project).
    void SetProjectSelectionAvailable(bool available) { selectionAvailable_ = available; }
    bool ProjectSelectionAvailable() const { return selectionAvailable_; }
    // The shape-list bytes of the first item of dragged or copied panel
    // rows that the panel recognises; false while the panel lists no items
    // of its own, so that a paste goes on with the other formats.
    bool DecodeItemData(const QMimeData* data, QByteArray& shapeList) const;
    // Whether `object` is the panel's item list, the one source of art
    // drags the window takes without URLs.
    bool IsDragSource(const QObject* object) const { return object && object == itemList_.data(); }
    // The list whose item drags are the panel's own.
    void SetItemList(QWidget* list) { itemList_ = list; }

private:
    QStringList libraryPaths_;
    bool selectionAvailable_ = false;
    QPointer<QWidget> itemList_;
};
