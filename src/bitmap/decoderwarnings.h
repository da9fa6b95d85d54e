#pragma once

#include <QStringList>

// Collects the warnings Qt's image plug-ins log on the current thread while
// an instance lives (a damaged JPEG is decoded with its missing rows grey
// and only a logged warning tells). Every message still goes on to the
// handler installed before. Instances may nest and
// live on several threads at once.
class DecoderWarnings
{
public:
    DecoderWarnings();
    ~DecoderWarnings();
    DecoderWarnings(const DecoderWarnings&) = delete;
    DecoderWarnings& operator=(const DecoderWarnings&) = delete;

    const QStringList& Messages() const { return messages; }
    void Add(const QString& text) { messages << text; }

private:
    QStringList messages;
    DecoderWarnings* outer = nullptr;
};
