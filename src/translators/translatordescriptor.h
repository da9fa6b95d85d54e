#pragma once

#include <QString>
#include <QStringList>

#include "foundation/minnode.h"

class Translator;

// A file format known to the translator registry: its display name, its
// extensions (lower case, without the dot), what it can do, and the factory
// that makes a new translator of its class for one call.
class TranslatorDescriptor : public MinNode
{
public:
    using Factory = Translator* (*)();

    TranslatorDescriptor(QString name, QStringList extensions, bool canImport, bool canExport,
                         Factory factory);
    ~TranslatorDescriptor() override;

    // Whether the extensions name `ext`, case ignored.
    bool HasExtension(const QString& ext) const;
    TranslatorDescriptor* Next() const { return static_cast<TranslatorDescriptor*>(next); }

    QString name;
    QStringList extensions;
    bool canImport = false;
    bool canExport = false;
    Factory factory = nullptr;
};
