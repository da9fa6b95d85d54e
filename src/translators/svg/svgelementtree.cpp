#include "translators/svg/svgelementtree.h"

#include <QByteArray>
#include <QXmlStreamReader>

QString SvgElement::Attribute(QLatin1String name) const
{
    for (const auto& a : attributes) {
        if (a.first == name)
            return a.second;
    }
    return QString();
}

bool SvgElement::HasAttribute(QLatin1String name) const
{
    for (const auto& a : attributes) {
        if (a.first == name)
            return true;
    }
    return false;
}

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
    const QByteArray bytes = QByteArray::fromRawData(data ? data : "", data ? int(size) : 0);
    QXmlStreamReader reader(bytes);
    // Prefixed names stay as written ("svg:path"); the readers drop prefixes.
    reader.setNamespaceProcessing(false);

    std::vector<int> open;
    int openTexts = 0;
    const QString textNodeName = QStringLiteral("#text");
    const QLatin1String idName("id");
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (int(open.size()) >= limits.maxDepth) {
                failure = Failure::TooDeep;
                return false;
            }
            if (int(elements.size()) >= limits.maxElements) {
                failure = Failure::TooManyElements;
                return false;
            }
            SvgElement e;
            e.qualifiedName = reader.qualifiedName().toString();
            const int colon = e.qualifiedName.lastIndexOf(QLatin1Char(':'));
            e.localName = colon < 0 ? e.qualifiedName : e.qualifiedName.mid(colon + 1);
            const QXmlStreamAttributes attributes = reader.attributes();
            e.attributes.reserve(attributes.size());
            for (const QXmlStreamAttribute& a : attributes)
                e.attributes.append(qMakePair(a.qualifiedName().toString(), a.value().toString()));
            const int index = int(elements.size());
            if (!open.empty()) {
                SvgElement& parent = elements[size_t(open.back())];
                e.parent = open.back();
                if (parent.lastChild >= 0)
                    elements[size_t(parent.lastChild)].nextSibling = index;
                else
                    parent.firstChild = index;
                parent.lastChild = index;
            }
            const QString id = e.Attribute(idName);
            elements.push_back(std::move(e));
            if (!id.isEmpty() && !ids.contains(id))
                ids.insert(id, index);
            if (elements.back().localName == QLatin1String("text"))
                ++openTexts;
            open.push_back(index);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) {
                if (elements[size_t(open.back())].localName == QLatin1String("text"))
                    --openTexts;
                open.pop_back();
            }
            break;
        case QXmlStreamReader::Characters: {
            // Only style sheets and texts need their character data; the
            // rest would only cost memory.
            if (open.empty())
                break;
            SvgElement& owner = elements[size_t(open.back())];
            if (owner.localName == QLatin1String("style")) {
                owner.text += reader.text();
                break;
            }
            if (openTexts == 0)
                break;
            // A run of a text is a node of its own, in document order
            // among the tspans; pieces cut by CDATA sections join.
            if (owner.lastChild >= 0 && elements[size_t(owner.lastChild)].localName == textNodeName) {
                elements[size_t(owner.lastChild)].text += reader.text();
                break;
            }
            if (int(elements.size()) >= limits.maxElements) {
                failure = Failure::TooManyElements;
                return false;
            }
            SvgElement run;
            run.localName = textNodeName;
            run.qualifiedName = textNodeName;
            run.text = reader.text().toString();
            run.parent = open.back();
            const int index = int(elements.size());
            if (owner.lastChild >= 0)
                elements[size_t(owner.lastChild)].nextSibling = index;
            else
                owner.firstChild = index;
            owner.lastChild = index;
            elements.push_back(std::move(run));
            break;
        }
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
