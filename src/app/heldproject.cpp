#include "app/heldproject.h"

#include <QBuffer>

#include "document/document.h"

bool HeldProject::Hold(Document& doc)
{
    held_ = false;
    bytes_.clear();
    if (doc.CountShapes() > 0) {
        // The document's own format and device name, so that reading it back
        // gives the same document; the write sets both fields to what it is
        // given.
        QBuffer buffer(&bytes_);
        buffer.open(QIODevice::WriteOnly);
        if (!doc.WriteProject(&buffer, doc.formatVersion, doc.deviceName)) {
            bytes_.clear();
            return false;
        }
    }
    path_ = doc.projectPath;
    modified_ = doc.modified;
    readIncomplete_ = doc.readIncomplete;
    held_ = true;
    return true;
}

bool HeldProject::PutBack(Document& doc) const
{
    if (!held_)
        return false;
    if (!bytes_.isEmpty()) {
        QByteArray bytes = bytes_;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!doc.ReadProject(&buffer) || doc.readIncomplete)
            return false;
        doc.AdjustForMirrorSettings();
    }
    doc.loadMessages.clear();
    doc.projectPath = path_;
    doc.modified = modified_;
    doc.readIncomplete = readIncomplete_;
    return true;
}
