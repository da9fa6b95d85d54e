#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <vector>

// One element of an SVG file: its name (with and without a namespace
// prefix), its attributes by qualified name, and, for style sheets, its
// character data. Inside a text element each run of character data is a
// node of its own, named "#text", holding the run in `text`. Elements refer
// to each other by index in the tree.
struct SvgElement {
    QString qualifiedName;
    QString localName;
    // Values are kept in UTF-8: path data, most of a file, takes half the
    // memory it would as UTF-16 while the whole tree is held.
    QVector<QPair<QString, QByteArray>> attributes;
    QString text;
    int parent = -1;
    int firstChild = -1;
    int lastChild = -1;
    int nextSibling = -1;
    // Neither it nor an ancestor has an id: nothing in the file can refer to
    // it, so the walk that draws the file reads it once.
    bool anonymous = true;

    // The attribute's value; empty when absent.
    QString Attribute(QLatin1String name) const;
    // The same value in UTF-8 as it is kept.
    QByteArray AttributeBytes(QLatin1String name) const;
    bool HasAttribute(QLatin1String name) const;
};

// The elements of one SVG file, read with the stream reader into a compact
// tree before anything is built from it. Files past the caps are refused
// before the tree grows further; nothing is fetched (external entities,
// DTDs and anything they name stay unread).
class SvgElementTree
{
public:
    struct Limits {
        qint64 maxBytes = 256ll * 1024 * 1024;
        int maxDepth = 256;
        int maxElements = 2000000;
        // Plain files are read by the plain reader, the rest by the stream
        // reader. Tests and the fuzzer compare the two readers alone: with
        // PlainOnly a file the plain reader leaves is refused as malformed.
        enum class Reader { PlainFirst, StreamOnly, PlainOnly };
        Reader reader = Reader::PlainFirst;
    };
    // Why a parse ended without a tree.
    enum class Failure { None, Malformed, TooLarge, TooDeep, TooManyElements };

    // True with the tree; false with the failure, the parser's message and
    // the place where it stopped (malformed XML), or the cap that was passed.
    bool Parse(const char* data, qint64 size, const Limits& limits);

    Failure failure = Failure::None;
    QString error;
    qint64 errorLine = 0;
    qint64 errorColumn = 0;
    // Entity references the reader left unresolved (external entities).
    int unresolvedEntities = 0;

    int Root() const { return elements.empty() ? -1 : 0; }
    const SvgElement& At(int index) const { return elements[size_t(index)]; }
    int Size() const { return int(elements.size()); }
    // The first element with that id, -1 for none.
    int FindById(const QString& id) const { return ids.value(id, -1); }
    // Frees an attribute's value that will not be asked for again (path
    // data once its shapes are made); it reads as empty from then on.
    void DropAttribute(int index, QLatin1String name);

private:
    bool ReadWithStreamReader(const char* data, qint64 size, const Limits& limits);

    std::vector<SvgElement> elements;
    QHash<QString, int> ids;
};
