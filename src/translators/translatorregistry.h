#pragma once

#include <QString>
#include <QStringList>

class MinList;
class Translator;
class TranslatorDescriptor;

// The translator registry: every vector format the program reads or writes,
// in one fixed order, and the file-dialog texts made from it. Bitmaps are not
// translated (they become bitmap shapes); their extensions are listed here too.

// The registry list of descriptors (never owning them), filled on first use.
MinList& GetTranslatorList();
TranslatorDescriptor* GetFirstTranslatorDescriptor();

// A new translator of the first format that lists the bare extension (case
// ignored) and can import (mode 1) or export (mode 0); null for anything
// else, and for every other mode. The caller owns the result.
Translator* FindTranslatorByExtension(const QString& ext, quint8 mode);

// "bmp", "jpg", "jpeg", "png", "gif", "tif", "tiff", "tga", "webp".
const QStringList& GetImageExtensions();
// Whether the text after the name's last "." (the whole name without one),
// lower-cased, is a bitmap extension.
bool IsImageFile(const QString& fileName);
// Whether an importing format lists the extension, or it is a bitmap's.
bool IsImportableExtension(const QString& ext);

// "*.ext" of every importing format's extensions, in registry order, joined
// by blanks; the second form reads a given descriptor list.
QString GetVectorImportPatterns();
QString GetVectorImportPatterns(const MinList& descriptors);
QString GetImageImportPatterns();
// "All supported (...)", "Image files (...)", "Vector files (...)".
QStringList BuildImportFileFilters();
QStringList BuildImportFileFilters(const MinList& descriptors);
// "<name> Files (*.ext ...)" for every exporting format, in registry order.
QStringList BuildExportFileFilters();
QStringList BuildExportFileFilters(const MinList& descriptors);
