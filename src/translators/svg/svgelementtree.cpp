#include "translators/svg/svgelementtree.h"

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "translators/svg/svgplainxml.h"

namespace {

// A name compared here rather than by Qt's comparison, which is a call: an
// element is asked for a dozen attributes it mostly lacks, and names are a
// few characters long. A Latin-1 character is the UTF-16 unit of its value.
inline bool SameName(const QString& held, QLatin1String name)
{
    const int n = name.size();
    if (held.size() != n)
        return false;
    const QChar* h = held.constData();
    const char* l = name.data();
    for (int i = 0; i < n; ++i) {
        if (h[i].unicode() != static_cast<uchar>(l[i]))
            return false;
    }
    return true;
}

// Element and attribute names repeat a few dozen spellings over a whole
// file: each element shares the one copy instead of holding its own.
class NameTable
{
public:
    QString Intern(const QStringRef& name)
    {
        for (const QString& known : names) {
            if (known == name)
                return known;
        }
        // A file of ever new names gets copies, not a longer search.
        if (names.size() >= kMaxNames)
            return name.toString();
        names.push_back(name.toString());
        return names.back();
    }
    QString Intern(QLatin1String name)
    {
        for (const QString& known : names) {
            if (SameName(known, name))
                return known;
        }
        if (names.size() >= kMaxNames)
            return QString(name);
        names.push_back(QString(name));
        return names.back();
    }

private:
    static constexpr size_t kMaxNames = 128;
    std::vector<QString> names;
};

// An attribute value in UTF-8, no longer than it needs: ASCII (nearly every
// value) is copied byte for byte, the UTF-8 encoder reserves three bytes a
// character.
QByteArray CompactValue(const QStringRef& value)
{
    const QChar* c = value.unicode();
    for (int i = 0, n = value.size(); i < n; ++i) {
        if (c[i].unicode() >= 0x80) {
            QByteArray utf8 = value.toUtf8();
            utf8.squeeze();
            return utf8;
        }
    }
    return value.toLatin1();
}

// Short values repeat too ("none", a colour, a class name): the first few
// dozen spellings are shared; the rest are copies.
class ValueTable
{
public:
    QByteArray Intern(const QStringRef& value)
    {
        if (value.size() > kMaxLength)
            return CompactValue(value);
        for (const QByteArray& known : values) {
            if (known.size() == value.size() && value == QLatin1String(known))
                return known;
        }
        QByteArray made = CompactValue(value);
        // Only ASCII is kept, so that the comparison above holds.
        if (values.size() < kMaxValues && made.size() == value.size())
            values.push_back(made);
        return made;
    }
    // The same for a value of ASCII bytes as written in the file.
    QByteArray Intern(const char* value, int length)
    {
        if (length > kMaxLength)
            return QByteArray(value, length);
        for (const QByteArray& known : values) {
            if (known.size() == length && std::memcmp(known.constData(), value, size_t(length)) == 0)
                return known;
        }
        QByteArray made(value, length);
        if (values.size() < kMaxValues)
            values.push_back(made);
        return made;
    }

private:
    static constexpr int kMaxLength = 16;
    static constexpr size_t kMaxValues = 64;
    std::vector<QByteArray> values;
};

} // namespace



QString SvgElement::Attribute(QLatin1String name) const
{
    for (const auto& a : attributes) {
        if (SameName(a.first, name))
            return QString::fromUtf8(a.second);
    }
    return QString();
}

QByteArray SvgElement::AttributeBytes(QLatin1String name) const
{
    for (const auto& a : attributes) {
        if (SameName(a.first, name))
            return a.second;
    }
    return QByteArray();
}

bool SvgElement::HasAttribute(QLatin1String name) const
{
    for (const auto& a : attributes) {
        if (SameName(a.first, name))
            return true;
    }
    return false;
}

void SvgElementTree::DropAttribute(int index, QLatin1String name)
{
    for (auto& a : elements[size_t(index)].attributes) {
        if (SameName(a.first, name))
            a.second = QByteArray();
    }
}

namespace {

// Builds the tree from what either reader reports; the caps are checked as
// each element comes.
class TreeBuilder : public SvgPlainXml::Sink
{
public:
    TreeBuilder(std::vector<SvgElement>& elements, QHash<QString, int>& ids, const SvgElementTree::Limits& limits)
        : elements(elements), ids(ids), limits(limits)
    {
    }

    SvgElementTree::Failure failure = SvgElementTree::Failure::None;
    NameTable names;
    ValueTable values;

    bool Start(const QString& qualifiedName, const QString& localName, QVector<QPair<QString, QByteArray>>&& attributes)
    {
        if (int(open.size()) >= limits.maxDepth) {
            failure = SvgElementTree::Failure::TooDeep;
            return false;
        }
        if (int(elements.size()) >= limits.maxElements) {
            failure = SvgElementTree::Failure::TooManyElements;
            return false;
        }
        SvgElement e;
        e.qualifiedName = qualifiedName;
        e.localName = localName;
        e.attributes = std::move(attributes);
        const int index = int(elements.size());
        if (!open.empty())
            LinkToOpenParent(e, index);
        const QString id = e.Attribute(QLatin1String("id"));
        e.anonymous = id.isEmpty() && (open.empty() || elements[size_t(open.back())].anonymous);
        elements.push_back(std::move(e));
        if (!id.isEmpty() && !ids.contains(id))
            ids.insert(id, index);
        if (elements.back().localName == QLatin1String("text"))
            ++openTexts;
        open.push_back(index);
        return true;
    }

    // Makes the element that will be stored at index the last child of the
    // innermost open element.
    void LinkToOpenParent(SvgElement& child, int index)
    {
        SvgElement& parent = elements[size_t(open.back())];
        child.parent = open.back();
        if (parent.lastChild >= 0)
            elements[size_t(parent.lastChild)].nextSibling = index;
        else
            parent.firstChild = index;
        parent.lastChild = index;
    }

    void End()
    {
        if (!open.empty()) {
            if (elements[size_t(open.back())].localName == QLatin1String("text"))
                --openTexts;
            open.pop_back();
        }
    }

    // Only style sheets and texts need their character data; the rest would
    // only cost memory.
    bool Wanted() const
    {
        return !open.empty() && (openTexts > 0 || elements[size_t(open.back())].localName == QLatin1String("style"));
    }

    bool Text(const QStringRef& text)
    {
        if (open.empty())
            return true;
        SvgElement& owner = elements[size_t(open.back())];
        if (owner.localName == QLatin1String("style")) {
            owner.text += text;
            return true;
        }
        if (openTexts == 0)
            return true;
        // A run of a text is a node of its own, in document order among the
        // tspans; pieces cut by CDATA sections or comments join.
        if (owner.lastChild >= 0 && elements[size_t(owner.lastChild)].localName == textNodeName) {
            elements[size_t(owner.lastChild)].text += text;
            return true;
        }
        if (int(elements.size()) >= limits.maxElements) {
            failure = SvgElementTree::Failure::TooManyElements;
            return false;
        }
        SvgElement run;
        run.localName = textNodeName;
        run.qualifiedName = textNodeName;
        run.text = text.toString();
        LinkToOpenParent(run, int(elements.size()));
        elements.push_back(std::move(run));
        return true;
    }

    // ---- the plain reader's events ----
    bool StartElement(const char* name, int nameLength, const std::vector<SvgPlainXml::Attribute>& attributes) override
    {
        const QLatin1String qualified(name, nameLength);
        const QString qualifiedName = names.Intern(qualified);
        const char* colon = static_cast<const char*>(std::memchr(name, ':', size_t(nameLength)));
        const QString localName = colon ? names.Intern(QLatin1String(colon + 1, int(name + nameLength - colon - 1)))
                                        : qualifiedName;
        QVector<QPair<QString, QByteArray>> list;
        list.reserve(int(attributes.size()));
        for (const SvgPlainXml::Attribute& a : attributes) {
            list.append(qMakePair(names.Intern(QLatin1String(a.name, a.nameLength)),
                                  a.plain ? values.Intern(a.value, a.valueLength)
                                          : values.Intern(QStringRef(&a.decoded))));
        }
        return Start(qualifiedName, localName, std::move(list));
    }
    void EndElement() override { End(); }
    bool WantsCharacters() const override { return Wanted(); }
    bool Characters(const QString& text) override { return Text(QStringRef(&text)); }

private:
    std::vector<SvgElement>& elements;
    QHash<QString, int>& ids;
    const SvgElementTree::Limits& limits;
    const QString textNodeName = QStringLiteral("#text");
    std::vector<int> open;
    int openTexts = 0;
};

} // namespace

bool SvgElementTree::Parse(const char* data, qint64 size, const Limits& limits)
{
    elements.clear();
    ids.clear();
    failure = Failure::None;
    unresolvedEntities = 0;
    if (size < 0 || size > limits.maxBytes) {
        failure = Failure::TooLarge;
        return false;
    }
    if (limits.reader != Limits::Reader::StreamOnly) {
        TreeBuilder builder(elements, ids, limits);
        if (SvgPlainXml::Read(data, size, builder) == SvgPlainXml::Outcome::Read) {
            return true;
        }
        // Anything else (a cap passed included) is read again by the stream
        // reader, whose answer stands.
        elements.clear();
        ids.clear();
        if (limits.reader == Limits::Reader::PlainOnly) {
            failure = builder.failure != Failure::None ? builder.failure : Failure::Malformed;
            error = QStringLiteral("not plain XML");
            return false;
        }
    }
    return ReadWithStreamReader(data, size, limits);
}

bool SvgElementTree::ReadWithStreamReader(const char* data, qint64 size, const Limits& limits)
{
    QByteArray bytes = QByteArray::fromRawData(data ? data : "", data ? int(size) : 0);
    // Read through a device, the reader decodes the file a piece at a time
    // instead of holding a UTF-16 copy of all of it.
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&device);
    // Prefixed names stay as written ("svg:path"); the readers drop prefixes.
    reader.setNamespaceProcessing(false);
    TreeBuilder builder(elements, ids, limits);
    auto refuse = [&] {
        failure = builder.failure;
        return false;
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringRef qualifiedName = reader.qualifiedName();
            const QString qualified = builder.names.Intern(qualifiedName);
            const int colon = qualifiedName.lastIndexOf(QLatin1Char(':'));
            const QString localName = colon < 0 ? qualified : builder.names.Intern(qualifiedName.mid(colon + 1));
            const QXmlStreamAttributes attributes = reader.attributes();
            QVector<QPair<QString, QByteArray>> list;
            list.reserve(attributes.size());
            for (const QXmlStreamAttribute& a : attributes)
                list.append(qMakePair(builder.names.Intern(a.qualifiedName()), builder.values.Intern(a.value())));
            if (!builder.Start(qualified, localName, std::move(list)))
                return refuse();
            break;
        }
        case QXmlStreamReader::EndElement:
            builder.End();
            break;
        case QXmlStreamReader::Characters:
            if (builder.Wanted() && !builder.Text(reader.text()))
                return refuse();
            break;
        case QXmlStreamReader::EntityReference:
            ++unresolvedEntities;
            break;
        case QXmlStreamReader::DTD:
            // The reader drops references to entities kept outside the
            // file without a word: their declarations are what shows them.
            for (const QXmlStreamEntityDeclaration& d : reader.entityDeclarations()) {
                if (!d.systemId().isEmpty() || !d.publicId().isEmpty())
                    ++unresolvedEntities;
            }
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        failure = Failure::Malformed;
        error = reader.errorString();
        errorLine = reader.lineNumber();
        errorColumn = reader.columnNumber();
        elements.clear();
        ids.clear();
        return false;
    }
    return true;
}
