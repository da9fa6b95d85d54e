#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QVector>

class LazyIconPlugin;

// An icon made from compiled-in picture files that reads them only when the
// icon is first drawn or asked for its sizes. Qt decodes a picture as soon as
// it is added to an icon; the main window's form adds over two hundred, most
// of which are never shown in a session (menus, hidden pages), and decoding
// them was a quarter of the window's construction. Once read, every call goes
// to an icon Qt builds from the same files in the same order, so the pixmaps
// (sizes, disabled and active modes) are Qt's own.
class LazyIconEngine : public QIconEngine
{
public:
    explicit LazyIconEngine(const LazyIconPlugin& loader);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override;
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;
    bool read(QDataStream& in) override;
    bool write(QDataStream& out) const override;
    void virtual_hook(int id, void* data) override;

    // True once the files have been read.
    bool IsLoaded() const { return loaded_; }

    struct PendingFile
    {
        QString name;
        QSize size;
        QIcon::Mode mode;
        QIcon::State state;
    };

private:
    const QIcon& Loaded() const;

    const LazyIconPlugin& loader_;
    // Caches of a logically constant icon: Qt asks const questions (write)
    // that may be the first to need the pictures.
    mutable QVector<PendingFile> pending_;
    mutable QIcon icon_;
    mutable bool loaded_ = false;
};
