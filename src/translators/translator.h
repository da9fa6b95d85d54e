#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include "translators/importcolormap.h"

class QIODevice;
class Shape;

// One file format's reader and writer, made by its registry entry for one
// import or export call and deleted by whoever asked for it.
class Translator
{
public:
    Translator() = default;
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;
    virtual ~Translator();

    virtual QString GetName() const = 0;
    // Reads the whole file, given as one read-only block, into a new shape
    // tree that the caller owns; null when nothing was read. The shapes carry
    // their layers already.
    virtual Shape* Import(const char* data, qint64 size);
    // The same for a file read whole and handed over: a reader that has
    // taken all it needs from the bytes before it builds the shapes lets
    // them go then, instead of holding them beside the shapes.
    virtual Shape* ImportBytes(QByteArray bytes);
    // Writes the shapes (the caller keeps them) to an open device; whether
    // anything was written.
    virtual bool Export(const QVector<Shape*>& shapes, QIODevice* device);

    // Whether this import has told the user why something was left out or
    // nothing was read (a box, or the log when quiet): the caller then adds
    // no word of its own about a file that gave nothing.
    bool ToldUser() const { return told; }
    // Why the last import read nothing, when the reader knows more than
    // that the file held no shapes; empty otherwise.
    const QString& NothingReason() const { return nothingReason; }

    // The file being read, named in the messages that tell the user why a
    // file was not read; empty for data that has no file (the clipboard).
    void SetSourcePath(const QString& path) { sourcePath = path; }
    const QString& SourcePath() const { return sourcePath; }

    // The colour groups of one import and their layers.
    ImportColorMap colorMap;

protected:
    // Adds "one" when count is 1 and "many" with the count for %1 when it is
    // more: one line of an import report.
    static void AddReportLine(QStringList& lines, int count, const QString& one, const QString& many);
    // Tells the user what an import left out: the file's name, then one
    // line each, in a warning box titled `title` (in the log when quiet).
    // Nothing for an empty report.
    void ShowImportReport(const QString& title, const QStringList& lines, bool quiet) const;
    // Tells the user that the file was not read and why: a critical box
    // titled `title` (the log when quiet).
    void ShowRefusalBox(const QString& title, const QString& text, bool quiet) const;
    // For a message shown some other way.
    void MarkTold() const { told = true; }
    void SetNothingReason(const QString& reason) { nothingReason = reason; }

    QString sourcePath;

private:
    mutable bool told = false;
    QString nothingReason;
};
