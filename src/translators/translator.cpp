#include "translators/translator.h"

Translator::~Translator() = default;

Shape* Translator::Import(const char*, qint64)
{
    return nullptr;
}

bool Translator::Export(const QVector<Shape*>&, QIODevice*)
{
    return false;
}
