#pragma once

#include "translators/translator.h"

// Imports the shapes of a project file (or a shape list) through the project
// reader; the project's layer settings and other contents are not read.
class KSTXTranslator : public Translator
{
public:
    QString GetName() const override { return QStringLiteral("KSTX"); }
    // A group of the file's top-level shapes; null for a file without shapes
    // or one the reader refuses. What the reader says (a file cut short and
    // read in part, a refusal) is shown in a box, as opening the project
    // shows it.
    Shape* Import(const char* data, qint64 size) override;

    // What the reader has to say goes to the log instead of a box.
    bool quiet = false;
};

Translator* CreateKSTXTranslator();
