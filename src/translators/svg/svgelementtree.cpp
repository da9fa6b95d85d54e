#include "translators/svg/svgelementtree.h"

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>
#include <algorithm>
#include <condition_variable>
#include <sys/mman.h>
#include <deque>
#include <memory>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "translators/svg/svgplainxml.h"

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
    QString Intern(QLatin1String name)
    {
        for (const QString& known : names) {
            if (known == name)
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

// Named rather than anonymous: the tokenizer, a member of the tree, holds
// these.
namespace svgpathtokens {

// A block of tokens is mapped on its own, so that letting it go gives it
// back to the system at once instead of to the worker's heap.
struct UnmapTokens {
    std::size_t bytes = 0;
    void operator()(SvgToken* p) const { munmap(p, bytes); }
};
using MappedTokens = std::unique_ptr<SvgToken, UnmapTokens>;

MappedTokens MapTokens(int count)
{
    const std::size_t bytes = std::size_t(count) * sizeof(SvgToken);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return MappedTokens(static_cast<SvgToken*>(p), UnmapTokens{bytes});
}

} // namespace svgpathtokens

// Splits path data into tokens on a thread of its own while the file is
// read and the drawing walked: on two cores the splitting, a third of an
// import, is off the way. Jobs are numbered in the order they are added;
// their tokens, the same the walk would make from the attribute's value,
// go one after another into blocks of about a megabyte, and the walk takes
// each path's as soon as they are made. A block whose paths the walk has
// all read for the last time is let go, and the worker keeps no more than a
// few blocks ahead of the walk (it goes on whenever the walk waits for it),
// so that the tokens held stay a small part of the shapes made from them.
class SvgElementTree::PathTokenizer
{
public:
    // Every token takes at least one character of the file: `fileBytes`
    // tokens, up to the budget, are all there can be.
    PathTokenizer(qint64 maxTokens, qint64 fileBytes) : budget(std::min(maxTokens, fileBytes)) {}
    // Jobs not yet begun are dropped.
    ~PathTokenizer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.clear();
            closed = true;
            abandoned = true;
            wake.notify_one();
        }
        if (worker.joinable())
            worker.join();
    }
    PathTokenizer(const PathTokenizer&) = delete;
    PathTokenizer& operator=(const PathTokenizer&) = delete;

    // The job's number; -1 when it is left to the walk.
    int Add(const QByteArray& data)
    {
        if (jobs >= kChunkSize * kChunks)
            return -1;
        if (noThread)
            return -1;
        if (!worker.joinable()) {
            // Without a second thread the walk splits every path itself.
            try {
                worker = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                noThread = true;
                return -1;
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(data);
        if (waiting)
            wake.notify_one();
        return jobs++;
    }

    // No more jobs: the worker ends once it has done those it has.
    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        wake.notify_one();
    }

    // Waits for the job; true with a copy of its tokens in `out`, false
    // where the walk makes them (past the budget). `last`: the job is not
    // asked for again.
    bool Take(int job, QVector<SvgToken>& out, bool last)
    {
        if (job < 0)
            return false;
        std::unique_lock<std::mutex> lock(mutex);
        while (done <= job && !ended) {
            takerWaiting = true;
            if (throttled)
                wake.notify_one();
            ready.wait(lock);
            takerWaiting = false;
        }
        if (done <= job)
            return false;
        const Span span = chunks[job / kChunkSize][job % kChunkSize];
        if (span.block < 0)
            return false;
        Block& block = blocks[size_t(span.block)];
        const SvgToken* first = block.tokens.get() + span.first;
        out = QVector<SvgToken>(first, first + span.count);
        if (last && --block.unread == 0 && block.sealed) {
            block.tokens.reset();
            --liveBlocks;
            if (throttled)
                wake.notify_one();
        }
        return true;
    }

private:
    struct Span {
        int block = -1;
        int first = 0;
        int count = 0;
    };
    struct Block {
        svgpathtokens::MappedTokens tokens;
        int size = 0;      // tokens written (the worker's)
        int capacity = 0;  // the worker's
        int unread = 0;    // jobs not yet read for the last time
        bool sealed = false;  // no more jobs go into it
    };

    void Run()
    {
        std::vector<QByteArray> batch;
        bool stopped = false;
        int job = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                while (queue.empty() && !closed) {
                    waiting = true;
                    wake.wait(lock);
                    waiting = false;
                }
                if (queue.empty()) {
                    ended = true;
                    if (takerWaiting)
                        ready.notify_one();
                    return;
                }
                batch.swap(queue);
            }
            for (QByteArray& data : batch) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    while (liveBlocks >= kMaxLiveBlocks && !takerWaiting && !abandoned) {
                        throttled = true;
                        wake.wait(lock);
                        throttled = false;
                    }
                    if (abandoned) {
                        ended = true;
                        return;
                    }
                }
                Span span;
                if (!stopped)
                    span = Split(data);
                // The walk lets a path's data go once it is read: no copy
                // is kept here meanwhile.
                data = QByteArray();
                // Once one job is left to the walk, all later ones are: the
                // budget is spent in file order.
                stopped = span.block < 0;
                auto& chunk = chunks[job / kChunkSize];
                if (!chunk)
                    chunk.reset(new (std::nothrow) Span[kChunkSize]);
                std::lock_guard<std::mutex> lock(mutex);
                if (!chunk) {
                    // Without room to say where the tokens are, the walk
                    // makes them all.
                    ended = true;
                    queue.clear();
                    if (takerWaiting)
                        ready.notify_one();
                    return;
                }
                chunk[job % kChunkSize] = span;
                if (span.block >= 0)
                    ++blocks[size_t(span.block)].unread;
                done = ++job;
                if (takerWaiting)
                    ready.notify_one();
            }
            batch.clear();
        }
    }

    // The job's tokens written into the open block (a new one when they do
    // not fit); block -1 past the budget or without memory.
    Span Split(const QByteArray& data)
    {
        Span span;
        try {
            const QString text = QString::fromUtf8(data);
            if (made + text.size() > budget)
                return span;
            scratch.clear();
            TokenizeSvgPathData(text, scratch);
            if (scratch.capacity() > kScratchKept)
                scratch.squeeze();
            const int n = scratch.size();
            made += n;
            std::lock_guard<std::mutex> lock(mutex);
            if (blocks.empty() || blocks.back().capacity - blocks.back().size < n) {
                // The worker alone writes into blocks; a new one is added
                // under the mutex, as the walk reads the list.
                Block fresh;
                fresh.capacity = std::max(n, kBlockTokens);
                fresh.tokens = svgpathtokens::MapTokens(fresh.capacity);
                if (!blocks.empty()) {
                    Block& previous = blocks.back();
                    previous.sealed = true;
                    if (previous.unread == 0 && previous.tokens) {
                        previous.tokens.reset();
                        --liveBlocks;
                    }
                }
                blocks.push_back(std::move(fresh));
                ++liveBlocks;
            }
            Block& block = blocks.back();
            std::uninitialized_copy(scratch.cbegin(), scratch.cend(), block.tokens.get() + block.size);
            span.block = int(blocks.size()) - 1;
            span.first = block.size;
            span.count = n;
            block.size += n;
        } catch (const std::bad_alloc&) {
            // The walk splits what is left and meets the same shortage on
            // the thread that can report it.
            span = Span();
        }
        return span;
    }

    static constexpr int kBlockTokens = 128 * 1024;
    static constexpr int kMaxLiveBlocks = 3;
    static constexpr int kScratchKept = 64 * 1024;
    static constexpr int kChunkSize = 4096;
    static constexpr int kChunks = 1024;
    const qint64 budget;
    qint64 made = 0;                // the worker's
    QVector<SvgToken> scratch;      // the worker's
    // Where each job's tokens are, written before the job counts as done.
    std::unique_ptr<Span[]> chunks[kChunks];
    int jobs = 0;  // the reading thread's count
    bool noThread = false;  // the reading thread's: none could be started
    std::mutex mutex;
    std::condition_variable wake;   // the worker, for jobs
    std::condition_variable ready;  // the walk, for tokens
    // Under the mutex (a block's tokens are written by the worker before
    // its job counts as done, and read by the walk after):
    std::deque<Block> blocks;
    std::vector<QByteArray> queue;
    bool waiting = false;
    bool closed = false;
    bool ended = false;
    bool takerWaiting = false;
    bool throttled = false;  // the worker waits for the walk to let blocks go
    bool abandoned = false;
    int liveBlocks = 0;
    int done = 0;
    std::thread worker;
};

namespace {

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
    if (e.pathTokens < 0 || !ahead)
        return false;
    const bool made = ahead->Take(e.pathTokens, out, last);
    if (last)
        e.pathTokens = -1;
    return made;
}

SvgElementTree::SvgElementTree() = default;
SvgElementTree::~SvgElementTree() = default;

namespace {

// Builds the tree from what either reader reports; the caps are checked as
// each element comes.
class TreeBuilder : public SvgPlainXml::Sink
{
public:
    TreeBuilder(std::vector<SvgElement>& elements, QHash<QString, int>& ids, const SvgElementTree::Limits& limits,
                qint64 fileBytes)
        : elements(elements), ids(ids), limits(limits)
    {
        if (limits.maxAheadTokens > 0)
            ahead = std::make_unique<SvgElementTree::PathTokenizer>(limits.maxAheadTokens, fileBytes);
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
        if (ahead && e.localName == QLatin1String("path")) {
            for (const auto& a : e.attributes) {
                if (a.first == QLatin1String("d")) {
                    e.pathTokens = ahead->Add(a.second);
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
        run.parent = open.back();
        const int index = int(elements.size());
        if (owner.lastChild >= 0)
            elements[size_t(owner.lastChild)].nextSibling = index;
        else
            owner.firstChild = index;
        owner.lastChild = index;
        elements.push_back(std::move(run));
        return true;
    }

    // The worker that splits the paths' data, told that no more come; the
    // tree keeps it while the walk takes their tokens.
    std::unique_ptr<SvgElementTree::PathTokenizer> Finish()
    {
        if (ahead)
            ahead->Close();
        return std::move(ahead);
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
    std::unique_ptr<SvgElementTree::PathTokenizer> ahead;
};

} // namespace

bool SvgElementTree::Parse(const char* data, qint64 size, const Limits& limits)
{
    ahead.reset();
    elements.clear();
    ids.clear();
    failure = Failure::None;
    unresolvedEntities = 0;
    if (size < 0 || size > limits.maxBytes) {
        failure = Failure::TooLarge;
        return false;
    }
    if (limits.reader != Limits::Reader::StreamOnly) {
        TreeBuilder builder(elements, ids, limits, size);
        if (SvgPlainXml::Read(data, size, builder) == SvgPlainXml::Outcome::Read) {
            ahead = builder.Finish();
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
    TreeBuilder builder(elements, ids, limits, size);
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
    ahead = builder.Finish();
    return true;
}
