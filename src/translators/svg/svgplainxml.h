#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// A reader for the plain XML that nearly every SVG file is: ASCII only, no
// document type, no CDATA sections, no processing instructions but the XML
// declaration, no carriage returns, only the five predefined entities and
// character references. Such a file is read in one pass over its bytes,
// several times faster than the general stream reader. Anything outside
// that subset, and anything malformed, stops it with NotPlain: the caller
// then drops what it was told and reads the file with the stream reader,
// which has the final word (and the message) on every error.
class SvgPlainXml
{
public:
    struct Attribute {
        const char* name = nullptr;
        int nameLength = 0;
        // The value as written when `plain`; otherwise `decoded` holds it
        // with its references replaced and its white space normalised.
        const char* value = nullptr;
        int valueLength = 0;
        bool plain = true;
        QString decoded;
    };

    // What the reader reports, in document order. A false answer stops the
    // reading with Stopped.
    class Sink
    {
    public:
        virtual ~Sink() = default;
        virtual bool StartElement(const char* name, int nameLength, const std::vector<Attribute>& attributes) = 0;
        virtual void EndElement() = 0;
        // Whether character data at this point would be kept: only then is
        // it decoded and passed to Characters.
        virtual bool WantsCharacters() const = 0;
        virtual bool Characters(const QString& text) = 0;
    };

    enum class Outcome { Read, Stopped, NotPlain };

    static Outcome Read(const char* data, qint64 size, Sink& sink);
};
