#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class Shape;

// One graphic of an art library's index.
struct ArtLibraryEntry {
    QString name;
    qint32 thumbnailOffset = 0; // absolute file offset; 0 while pending
    qint32 thumbnailSize = 0;
    qint32 dataOffset = 0;      // absolute file offset; 0 while pending
    qint32 dataSize = 0;
    float width = 0.0f;         // bounds in millimetres
    float height = 0.0f;
};

// A graphic added since the last save: its bytes wait in memory.
struct ArtPendingGraphic {
    QString name;
    QByteArray thumbnail;
    QByteArray data; // compressed shape list
};

// A file of named, ready-made graphics (".kxart"): for each graphic a PNG
// preview and its shape list (compressed), then an index of 136-byte records
// that ends the file. Additions wait in memory until Save rewrites the whole
// file. Names are unique without regard to case and kept in natural order
// (Star2 before Star10).
class ArtLibrary
{
public:
    static constexpr int MaxNameLength = 52;  // UTF-16 units in a record
    static constexpr int IndexRecordSize = 136;
    // The most a shape list may make when uncompressed, whatever it
    // declares; far above any real graphic.
    static constexpr qint64 MaxShapeListBytes = 64 * 1024 * 1024;

    // Reads a drawing or picture file as shapes, as the main window imports
    // one; null when it yields nothing (the reader says why).
    using ImportReader = std::function<std::unique_ptr<Shape>(const QString& path)>;

    QString path;
    QString name; // the file's complete base name
    QVector<ArtLibraryEntry> entries;
    QDateTime lastModified;
    QVector<ArtPendingGraphic> pending;

    // Reads the index. A file whose header, index or ranges do not fit its
    // size is refused (false, the reason in `error`, naming the file) and
    // the index left empty.
    bool Load(const QString& filePath, QString* error = nullptr);
    // Writes an empty library (8 bytes) at `filePath`, replacing any file.
    bool CreateFile(const QString& filePath, QString* error = nullptr);
    // Rewrites the file with every entry and the pending graphics, through a
    // temporary file that replaces it only when every byte was written;
    // on failure the old file and this record stay as they were.
    bool Save(QString* error = nullptr);
    bool IsWritable() const;

    // The position of the graphic, or -(insertion position) - 1.
    int FindGraphic(const QString& graphicName) const;
    const ArtLibraryEntry* GetEntry(int index) const;
    bool ReadThumbnail(int index, QByteArray& out) const;
    // The uncompressed shape list of a graphic, pending or stored; false
    // with the reason in `error` (naming the file and the graphic) when it
    // cannot be read or would make more than MaxShapeListBytes.
    bool ReadGraphicData(int index, QByteArray& out, QString* error = nullptr) const;

    bool AddGraphic(const QVector<Shape*>& shapes, const QString& graphicName);
    // Imports a file as one graphic, asking what to do when its name is
    // taken. True unless the library is read-only or the file gave no shape;
    // `outName` is empty when the user skipped the file.
    bool ImportGraphicFile(const QString& filePath, const ImportReader& reader, QString& outName);
    bool RemoveGraphic(int index);
    bool RenameGraphic(int index, const QString& newName, int* outIndex = nullptr);

    // The number of pending graphics plus the bytes they hold.
    qint64 GetPendingSize() const;
    // This library's position in the application's list, -1 when not listed.
    int GetListIndex() const;

    // A name cut to what a record holds, never inside a surrogate pair.
    static QString CutName(const QString& graphicName);
    static int CompareNames(const QString& a, const QString& b);

private:
    int FindPending(const QString& graphicName) const;
};
