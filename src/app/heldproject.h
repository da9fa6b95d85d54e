#pragma once

#include <QByteArray>
#include <QString>

class Document;

// The open project, written to memory while another file is read in its
// place: a file that turns out not to open gives the project back, instead
// of leaving the user an empty document for a file that never opened.
class HeldProject
{
public:
    // Keeps `doc` as it is now. A document without shapes keeps only its
    // name and flags. False when the document could not be written (nested
    // deeper than a read accepts); then nothing is held.
    bool Hold(Document& doc);
    bool IsHeld() const { return held_; }

    // Reads the held project into `doc`, a fresh document whose layers are
    // the device's again, and gives it its name, its modified flag and the
    // mark of a read in part. False when nothing was held or the bytes did
    // not read back.
    bool PutBack(Document& doc) const;

private:
    bool held_ = false;
    QByteArray bytes_; // empty for a document without shapes
    QString path_;
    bool modified_ = false;
    bool readIncomplete_ = false;
};
