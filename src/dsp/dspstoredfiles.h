#pragma once

#include "controller/storedfileentry.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Pieces the three DSP families share for the files stored in a controller
// and for the names they are stored under.

// The controllers keep at most this many files.
constexpr int kMostStoredFiles = 99;

// A running time in milliseconds as the file list shows it: "1:23.456"
// below an hour, "1:02:03.004" from one on; a negative time is "--".
QString StoredFileTimeText(qint64 ms);

// A file count from the controller, kept to 0 .. kMostStoredFiles (a larger
// count is logged): a count the controller made up must not make the list
// loop over it.
int CapStoredFileCount(qint64 count);

// A name as the controller sent it: the bytes up to the first zero byte
// (or all of them), as Latin-1 text.
QString StoredNameText(const QByteArray& bytes);

// A Topwisdom name: PARTOUT (with or without its zero byte) lists as
// PART.OUT.
QByteArray TopwisdomDisplayName(const QByteArray& name);

// One batch of a Trocen name list from `offset` on: for each of the `count`
// requests from file `first` + 1 on, the 12 name bytes after the tag E7 01
// and the file number. An entry whose tag is missing is appended with an
// empty name (list positions stay those of the controller) and logged; a
// reply that ends early ends the batch. Answers the entries appended.
int ParseTrocenNameBatch(const QByteArray& reply, int offset, int first, int count, QVector<StoredFileEntry>& files);

// Only printable ASCII (0x20 .. 0x7E) goes into a controller's command
// stream as a file name: a byte from 0x80 on reads as a command and a zero
// byte ends the name early. Drops every other byte.
QByteArray PrintableAsciiName(const QByteArray& name);

// The name proposed for a job file: the document's target name, else the
// base name of its project file (upper-cased with `upperBase`), where
// "<UNTITLED>" (any case) or nothing becomes "KESTRLUX"; printable ASCII
// only, cut to `maxLength`.
QByteArray DefaultTargetName(int maxLength, bool upperBase);
// Stores the chosen name as the document's target name.
void StoreTargetName(const QByteArray& name);
