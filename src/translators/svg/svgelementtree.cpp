#include "translators/svg/svgelementtree.h"

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>
#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "foundation/prefault.h"

namespace {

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

private:
    static constexpr int kMaxLength = 16;
    static constexpr size_t kMaxValues = 64;
    std::vector<QByteArray> values;
};

// Splits path data into tokens on a thread of its own while the stream
// reader goes on through the file: on two cores the reading and the
// splitting, each about a third of an import, overlap. Jobs are numbered in
// the order they are added; their tokens, the same the walk would make from
// the attribute's value, go one after another into one pool.
class PathTokenizer
{
public:
    // Every token takes at least one character of the file: room for
    // `fileBytes` tokens, up to the budget, holds all there can be.
    PathTokenizer(qint64 maxTokens, qint64 fileBytes)
        : capacity(int(std::min<qint64>({maxTokens, fileBytes, qint64(std::numeric_limits<int>::max() / 2 / int(sizeof(SvgToken)))})))
    {
    }
    // Jobs not yet begun are dropped: a tree that is not kept needs none.
    ~PathTokenizer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.clear();
        }
        Close();
    }
    PathTokenizer(const PathTokenizer&) = delete;
    PathTokenizer& operator=(const PathTokenizer&) = delete;

    void Add(const QByteArray& data)
    {
        if (!worker.joinable())
            worker = std::thread([this] { Run(); });
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(data);
        if (waiting)
            wake.notify_one();
    }

    // Waits for every job: job k's tokens are pool[spans[k].first] on, and
    // number spans[k].second; a first of -1 where the walk makes them (past
    // the budget).
    void Finish(QVector<SvgToken>& poolOut, std::vector<std::pair<int, int>>& spansOut)
    {
        Close();
        poolOut = std::move(pool);
        spansOut = std::move(spans);
    }

private:
    void Close()
    {
        if (!worker.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
            wake.notify_one();
        }
        worker.join();
    }

    void Run()
    {
        std::vector<QByteArray> batch;
        bool stopped = false;
        std::size_t present = 0;  // bytes of the pool made present
        try {
            pool.reserve(capacity);
        } catch (const std::bad_alloc&) {
            stopped = true;
        }
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                while (queue.empty() && !closed) {
                    waiting = true;
                    wake.wait(lock);
                    waiting = false;
                }
                if (queue.empty())
                    return;
                batch.swap(queue);
            }
            for (const QByteArray& data : batch) {
                std::pair<int, int> span(-1, 0);
                if (!stopped) {
                    const QString text = QString::fromUtf8(data);
                    const int first = pool.size();
                    // The tokenizer takes room for as many tokens as the
                    // text has characters before it cuts back to those made.
                    if (qint64(first) + text.size() <= capacity) {
                        const std::size_t needed = std::size_t(first + text.size()) * sizeof(SvgToken);
                        if (needed > present) {
                            // The pool is fresh memory, touched front to
                            // back: its pages are laid in a run at a time.
                            const std::size_t to = std::min(std::size_t(capacity) * sizeof(SvgToken),
                                                            needed + kPresentStep);
                            PrefaultForWriting(reinterpret_cast<char*>(pool.data()) + present, to - present);
                            present = to;
                        }
                        TokenizeSvgPathData(text, pool);
                        span = std::make_pair(first, pool.size() - first);
                    }
                    // Once one job is left to the walk, all later ones are:
                    // the budget is spent in file order.
                    stopped = span.first < 0;
                }
                spans.push_back(span);
            }
            batch.clear();
        }
    }

    static constexpr std::size_t kPresentStep = std::size_t(1) << 20;
    const int capacity;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<QByteArray> queue;  // shared with the worker under the mutex
    bool waiting = false;           // under the mutex
    bool closed = false;            // under the mutex
    // The worker's alone until it is joined.
    QVector<SvgToken> pool;
    std::vector<std::pair<int, int>> spans;
    std::thread worker;
};

} // namespace

QString SvgElement::Attribute(QLatin1String name) const
{
    for (const auto& a : attributes) {
        if (a.first == name)
            return QString::fromUtf8(a.second);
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

void SvgElementTree::DropAttribute(int index, QLatin1String name)
{
    for (auto& a : elements[size_t(index)].attributes) {
        if (a.first == name)
            a.second = QByteArray();
    }
}

bool SvgElementTree::TakePathTokens(int index, QVector<SvgToken>& out, bool last)
{
    SvgElement& e = elements[size_t(index)];
    if (e.pathTokens < 0)
        return false;
    const std::pair<int, int> span = tokenSpans[size_t(e.pathTokens)];
    const SvgToken* first = tokenPool.constData() + span.first;
    out = QVector<SvgToken>(first, first + span.second);
    if (last)
        e.pathTokens = -1;
    return true;
}

bool SvgElementTree::Parse(const char* data, qint64 size, const Limits& limits)
{
    elements.clear();
    ids.clear();
    tokenPool.clear();
    tokenSpans.clear();
    failure = Failure::None;
    unresolvedEntities = 0;
    if (size < 0 || size > limits.maxBytes) {
        failure = Failure::TooLarge;
        return false;
    }
    QByteArray bytes = QByteArray::fromRawData(data ? data : "", data ? int(size) : 0);
    // Read through a device, the reader decodes the file a piece at a time
    // instead of holding a UTF-16 copy of all of it.
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&device);
    NameTable names;
    ValueTable values;
    // Declared after everything its jobs share, so that every way out of
    // this function joins it first.
    PathTokenizer ahead(limits.maxAheadTokens, size);
    std::vector<int> aheadElements;  // the element of each job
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
            const QStringRef qualifiedName = reader.qualifiedName();
            e.qualifiedName = names.Intern(qualifiedName);
            const int colon = qualifiedName.lastIndexOf(QLatin1Char(':'));
            e.localName = colon < 0 ? e.qualifiedName : names.Intern(qualifiedName.mid(colon + 1));
            const QXmlStreamAttributes attributes = reader.attributes();
            e.attributes.reserve(attributes.size());
            for (const QXmlStreamAttribute& a : attributes)
                e.attributes.append(qMakePair(names.Intern(a.qualifiedName()), values.Intern(a.value())));
            const int index = int(elements.size());
            if (e.localName == QLatin1String("path") && limits.maxAheadTokens > 0) {
                for (const auto& a : e.attributes) {
                    if (a.first == QLatin1String("d")) {
                        ahead.Add(a.second);
                        aheadElements.push_back(index);
                        break;
                    }
                }
            }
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
            e.anonymous = id.isEmpty() && (open.empty() || elements[size_t(open.back())].anonymous);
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
    ahead.Finish(tokenPool, tokenSpans);
    for (size_t k = 0; k < aheadElements.size(); ++k) {
        if (tokenSpans[k].first >= 0)
            elements[size_t(aheadElements[k])].pathTokens = int(k);
    }
    return true;
}
