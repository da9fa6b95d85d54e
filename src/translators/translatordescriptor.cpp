/*
 * Stores what the registry knows about one format, moving the strings into place, and matches an
 * extension against whole list entries, so "gc" does not match "gcode".
 */
#include "translators/translatordescriptor.h"

#include <utility>

TranslatorDescriptor::TranslatorDescriptor(QString name_, QStringList extensions_, bool canImport_,
                                           bool canExport_, Factory factory_)
    : name(std::move(name_)),
      extensions(std::move(extensions_)),
      canImport(canImport_),
      canExport(canExport_),
      factory(factory_)
{
}

TranslatorDescriptor::~TranslatorDescriptor() = default;

bool TranslatorDescriptor::HasExtension(const QString& ext) const
{
    return extensions.contains(ext, Qt::CaseInsensitive);
}
