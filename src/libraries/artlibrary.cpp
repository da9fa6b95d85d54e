/*
 * Keeps a set of named graphics in one binary file: an 8-byte header, then the thumbnail and
 * compressed shape list of each graphic, then an index. Load checks the layout and reads just the
 * index; ReadThumbnail and ReadGraphicData fetch bytes on demand, from memory for a graphic not
 * yet saved and otherwise from the file. Adding, removing and renaming change two lists in memory,
 * entries and pending, which are paired by exact name and so have to change together. Save merges
 * both into a new file and then empties pending.
 */
#include "libraries/artlibrary.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/document.h"
#include "document/groupshape.h"
#include "document/shape.h"
#include "document/shapecloner.h"
#include "foundation/appstate.h"
#include "foundation/boundedinflate.h"
#include "foundation/matrix2x3.h"
#include "foundation/preferencevalues.h"
#include "foundation/stringcompare.h"
#include "foundation/widgets/gettargetfilenamedialog.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/artlibrarylist.h"

namespace {

// Two 32-bit integers, the index offset and the number of records; graphic data starts right after
// them.
constexpr qint64 kHeaderSize = 8;
constexpr qint64 kCopyChunk = 1024 * 1024;

QString Tr(const char* text, const char* comment = nullptr)
{
    return QCoreApplication::translate("ArtLibrary", text, comment);
}

QString Refusal(const QString& path, const QString& reason)
{
    return Tr("%1 is not an art library this program can read: %2").arg(QDir::toNativeSeparators(path), reason);
}

void PrepareStream(QDataStream& stream)
{
    // Load, CreateFile and Save all prepare their streams here, because the bytes on disk depend
    // on these settings: changing one would make existing files unreadable. Double precision gives
    // each width and height 8 bytes.
    stream.setVersion(QDataStream::Qt_5_15);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

// The fields have to add up to IndexRecordSize, by which Load checks the file size: 52 name units
// of 2 bytes, four 4-byte integers and two 8-byte doubles make 104 + 16 + 16 = 136. Load reads
// them in this same order.
void WriteRecord(QDataStream& out, const ArtLibraryEntry& e)
{
    const QString name = ArtLibrary::CutName(e.name);
    // Shorter names are padded with zeros to keep the record length fixed. A name of exactly 52
    // units has no terminating zero.
    for (int i = 0; i < ArtLibrary::MaxNameLength; ++i)
        out << quint16(i < name.size() ? name.at(i).unicode() : 0);
    out << e.thumbnailOffset << e.thumbnailSize << e.dataOffset << e.dataSize << double(e.width) << double(e.height);
}

// A range of bytes that lies inside the data area.
bool InData(qint64 offset, qint64 size, qint64 indexOffset)
{
    // The parameters are 64-bit, so adding two large 32-bit values cannot overflow. With the index
    // at 1000, offset 900 passes with size 100 and fails with size 101.
    return offset >= kHeaderSize && size >= 0 && offset + size <= indexOffset;
}

} // namespace

// The one ordering behind the binary search, the insertions here and the sorted list of libraries.
// A search with a different order than the insertions would miss names that are present.
int ArtLibrary::CompareNames(const QString& a, const QString& b)
{
    return NaturalCompare(a, b);
}

QString ArtLibrary::CutName(const QString& graphicName)
{
    if (graphicName.size() <= MaxNameLength)
        return graphicName;
    int n = MaxNameLength;
    // If the last unit kept is the first half of a surrogate pair, it goes too: a 53-unit name
    // with such a pair at units 52 and 53 is cut to 51.
    if (graphicName.at(n - 1).isHighSurrogate())
        --n;
    return graphicName.left(n);
}

// Binary search, so entries has to stay sorted by CompareNames.
int ArtLibrary::FindGraphic(const QString& graphicName) const
{
    int lo = 0;
    int hi = entries.size() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareNames(entries.at(mid).name, graphicName);
        if (c < 0)
            lo = mid + 1;
        else if (c > 0)
            hi = mid - 1;
        else
            return mid;
    }
    // The extra 1 keeps "insert at 0" apart from "found at 0". Looking for B in A, C ends with lo
    // = 1 and gives -2; callers turn that back into position 1 with -result - 1.
    return -(lo + 1);
}

// Compares the exact spelling, unlike FindGraphic. That works because AddGraphic and RenameGraphic
// give the entry and its pending graphic the same cut name.
int ArtLibrary::FindPending(const QString& graphicName) const
{
    for (int i = 0; i < pending.size(); ++i)
        if (pending.at(i).name == graphicName)
            return i;
    return -1;
}

// The pointer leads into entries and holds only until that list is changed.
const ArtLibraryEntry* ArtLibrary::GetEntry(int index) const
{
    return index >= 0 && index < entries.size() ? &entries.at(index) : nullptr;
}

// Replaces what this object held, pending additions included, even when the file is then refused.
// After a refusal path and name already refer to the new file, but lastModified keeps its old
// value.
bool ArtLibrary::Load(const QString& filePath, QString* error)
{
    entries.clear();
    pending.clear();
    path = filePath;
    name = QFileInfo(filePath).completeBaseName();
    auto fail = [&](const QString& reason) {
        entries.clear();
        if (error)
            *error = Refusal(filePath, reason);
        return false;
    };
    QFile file(filePath);
    const QFileInfo info(filePath);
    if (!info.exists())
        return fail(Tr("the file does not exist"));
    if (!info.isFile())
        return fail(Tr("it is not a regular file"));
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const qint64 size = file.size();
    if (size < kHeaderSize)
        return fail(Tr("it is shorter than its header"));
    QDataStream header(file.read(kHeaderSize));
    PrepareStream(header);
    qint32 indexOffset = 0;
    qint32 count = 0;
    header >> indexOffset >> count;
    // The sum is made in 64 bits so that a large count cannot wrap around. An index at 1000 with 2
    // records demands a file of exactly 1272 bytes. This also bounds count by the real file size
    // before memory is reserved for it.
    if (header.status() != QDataStream::Ok || indexOffset < kHeaderSize || count < 0
        || qint64(indexOffset) + qint64(IndexRecordSize) * count != size)
        return fail(Tr("its index does not end the file"));
    if (!file.seek(indexOffset))
        return fail(file.errorString());
    const QByteArray index = file.read(qint64(IndexRecordSize) * count);
    if (index.size() != qint64(IndexRecordSize) * count)
        return fail(Tr("its index cannot be read whole"));
    QDataStream in(index);
    PrepareStream(in);
    entries.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        QString entryName;
        bool ended = false;
        // All 52 units are read even after the terminating zero, since the stream has to stand at
        // the numeric fields afterwards. Units behind the zero are ignored.
        for (int u = 0; u < MaxNameLength; ++u) {
            quint16 unit = 0;
            in >> unit;
            if (unit == 0)
                ended = true;
            if (!ended)
                entryName.append(QChar(unit));
        }
        ArtLibraryEntry e;
        e.name = entryName;
        double w = 0.0, h = 0.0;
        in >> e.thumbnailOffset >> e.thumbnailSize >> e.dataOffset >> e.dataSize >> w >> h;
        e.width = float(w);
        e.height = float(h);
        if (in.status() != QDataStream::Ok)
            return fail(Tr("its index cannot be read whole"));
        if (!InData(e.thumbnailOffset, e.thumbnailSize, indexOffset) || !InData(e.dataOffset, e.dataSize, indexOffset))
            return fail(Tr("graphic %1 lies outside the file").arg(i + 1));
        // The order of records in the file is not relied on: each one is placed by search, which
        // keeps entries sorted for the next lookup. Of several records with equal names the first
        // is kept.
        const int at = FindGraphic(e.name);
        if (at >= 0) {
            qDebug() << "Duplicate entry?  This shouldn't happen";
            continue;
        }
        entries.insert(-at - 1, e);
    }
    lastModified = QFileInfo(filePath).lastModified();
    return true;
}

bool ArtLibrary::CreateFile(const QString& filePath, QString* error)
{
    path = filePath;
    name = QFileInfo(filePath).completeBaseName();
    entries.clear();
    pending.clear();
    QSaveFile file(filePath);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        PrepareStream(out);
        // An empty library is a header whose index starts at 8 and has 0 records. It meets the
        // size check in Load, as 8 + 136 * 0 = 8.
        out << qint32(kHeaderSize) << qint32(0);
    }
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(filePath), file.errorString());
        return false;
    }
    lastModified = QFileInfo(filePath).lastModified();
    return true;
}

bool ArtLibrary::IsWritable() const
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    // isFile is asked first because opening a missing file for reading and writing would create
    // it.
    const bool ok = QFileInfo(path).isFile() && file.open(QIODevice::ReadWrite);
    file.close();
    return ok;
}

// Works in two passes, because the header comes first and holds the index offset: one pass adds up
// the sizes, the other writes the bytes and fills in the offsets. The changes go to a copy of
// entries, which is taken over only after the commit.
bool ArtLibrary::Save(QString* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = Tr("The art library %1 could not be saved: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    };
    if (path.isEmpty())
        return fail(Tr("it has no file"));
    // Graphics already stored are copied from the file as it is now; the
    // new file replaces it only once complete.
    QFile old(path);
    // The old file is opened only if at least one graphic has its bytes there; when all entries
    // are pending it is not needed.
    bool oldOpen = false;
    QVector<ArtLibraryEntry> updated = entries;
    qint64 d = kHeaderSize;
    for (ArtLibraryEntry& e : updated) {
        const int p = FindPending(e.name);
        if (p >= 0) {
            e.thumbnailSize = pending.at(p).thumbnail.size();
            e.dataSize = pending.at(p).data.size();
        } else if (!oldOpen) {
            if (!old.open(QIODevice::ReadOnly))
                return fail(old.errorString());
            oldOpen = true;
        }
        d += qint64(e.thumbnailSize) + e.dataSize;
    }
    const qint64 indexOffset = d;
    // Offsets are stored as 32-bit integers. Checking the full size before anything is written
    // lets the narrowing casts below keep their values.
    if (indexOffset + qint64(IndexRecordSize) * updated.size() > std::numeric_limits<qint32>::max())
        return fail(Tr("it would grow beyond 2 GiB"));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    auto writeAll = [&](const QByteArray& bytes) { return file.write(bytes) == bytes.size(); };
    QByteArray header;
    {
        QDataStream out(&header, QIODevice::WriteOnly);
        PrepareStream(out);
        out << qint32(indexOffset) << qint32(updated.size());
    }
    bool ok = writeAll(header);
    d = kHeaderSize;
    for (int i = 0; ok && i < updated.size(); ++i) {
        ArtLibraryEntry& e = updated[i];
        const int p = FindPending(e.name);
        if (p >= 0) {
            ok = writeAll(pending.at(p).thumbnail) && writeAll(pending.at(p).data);
        } else {
            ok = old.seek(e.thumbnailOffset);
            qint64 left = qint64(e.thumbnailSize) + e.dataSize;
            // Copies at most 1 MiB at a time to limit memory, so 2.5 MiB takes three reads. An
            // empty read counts as failure; otherwise left would stop shrinking and the loop would
            // not end.
            while (ok && left > 0) {
                const QByteArray chunk = old.read(std::min(left, kCopyChunk));
                ok = !chunk.isEmpty() && writeAll(chunk);
                left -= chunk.size();
            }
            // No error on the new file means that seeking or reading in the old one failed. A
            // write error falls through instead and is reported after the loop.
            if (!ok && file.error() == QFileDevice::NoError) {
                file.cancelWriting();
                return fail(Tr("graphic \"%1\" could not be read from the old file").arg(e.name));
            }
        }
        // The offsets change only after the copy, which still needs the old ones to find the
        // bytes.
        e.thumbnailOffset = qint32(d);
        e.dataOffset = qint32(d + e.thumbnailSize);
        d += qint64(e.thumbnailSize) + e.dataSize;
    }
    if (ok) {
        QByteArray index;
        {
            QDataStream out(&index, QIODevice::WriteOnly);
            PrepareStream(out);
            for (const ArtLibraryEntry& e : updated)
                WriteRecord(out, e);
        }
        ok = writeAll(index);
    }
    // The reason is taken before cancelWriting, which sets an error of its own.
    if (!ok || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (oldOpen)
        old.close();
    entries = updated;
    pending.clear();
    lastModified = QFileInfo(path).lastModified();
    return true;
}

bool ArtLibrary::ReadThumbnail(int index, QByteArray& out) const
{
    out.clear();
    const ArtLibraryEntry* e = GetEntry(index);
    if (!e)
        return false;
    // Memory is asked first: the offsets of a pending graphic are 0 until Save assigns them, so
    // they do not lead to its bytes.
    const int p = FindPending(e->name);
    if (p >= 0) {
        out = pending.at(p).thumbnail;
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(e->thumbnailOffset))
        return false;
    out = file.read(e->thumbnailSize);
    return out.size() == e->thumbnailSize;
}

bool ArtLibrary::ReadGraphicData(int index, QByteArray& out, QString* error) const
{
    out.clear();
    const ArtLibraryEntry* e = GetEntry(index);
    if (!e)
        return false;
    auto fail = [&](const QString& reason) {
        if (error)
            *error = Tr("%1: the graphic \"%2\" cannot be read: %3")
                         .arg(QDir::toNativeSeparators(path), e->name, reason);
        out.clear();
        return false;
    };
    QByteArray compressed;
    const int p = FindPending(e->name);
    if (p >= 0) {
        compressed = pending.at(p).data;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(e->dataOffset))
            return fail(file.errorString());
        compressed = file.read(e->dataSize);
        if (compressed.size() != e->dataSize)
            return fail(Tr("the file is shorter than its index says"));
    }
    const InflateResult result =
        BoundedInflate(CompressedFormat::QtCompressed, compressed, MaxShapeListBytes, out);
    // Through fail the output is emptied, so the caller does not see part of a list whose
    // inflation stopped halfway.
    if (result != InflateResult::Done)
        return fail(InflateFailureReason(result, MaxShapeListBytes));
    return true;
}

// Clones the shapes into a scratch document, writes them out as a compressed list and has that
// document make the thumbnail, so the caller keeps its own shapes. The result is held in memory
// until Save. Refused are an empty selection, an empty name, a name in use and a library that
// cannot be written.
bool ArtLibrary::AddGraphic(const QVector<Shape*>& shapes, const QString& graphicName)
{
    const QString cut = CutName(graphicName);
    if (shapes.isEmpty() || cut.isEmpty() || FindGraphic(cut) >= 0 || !IsWritable())
        return false;
    Document scratch;
    ShapeCloner cloner(&scratch);
    cloner.Clone(shapes, 0);
    cloner.LinkReferences();
    QVector<Shape*> list;
    bool first = true;
    Rect2 bounds;
    // Bounds and the raw pointer are taken before the move, after which clone is empty. The
    // pointers in list then refer to shapes that scratch holds. The first rectangle is assigned,
    // not merged, so the initial value of bounds has no part in the union.
    for (std::unique_ptr<Shape>& clone : cloner.TakeClones()) {
        const Rect2 b = clone->GetBounds();
        if (first)
            bounds = b;
        else
            bounds.IncludeRect(b);
        first = false;
        list.append(clone.get());
        scratch.AddShape(std::move(clone), false);
    }
    cloner.RegisterReferences();
    scratch.formatVersion = 1;
    QByteArray xml;
    xml.reserve(32 * 1024);
    {
        // The buffer works on xml and is gone before the bytes are compressed. A failure here
        // returns while entries and pending are still unchanged.
        QBuffer buffer(&xml);
        buffer.open(QIODevice::WriteOnly);
        if (!scratch.WriteShapes(&buffer, list))
            return false;
    }
    scratch.UpdateThumbnail();
    ArtLibraryEntry e;
    e.name = cut;
    e.thumbnailSize = scratch.thumbnail.size();
    ArtPendingGraphic g;
    g.name = cut;
    g.thumbnail = scratch.thumbnail;
    g.data = qCompress(xml);
    e.dataSize = g.data.size();
    e.width = bounds.w;
    e.height = bounds.h;
    // The name was found to be free above, so the search gives a negative result and this is its
    // insertion position.
    entries.insert(-FindGraphic(cut) - 1, e);
    int at = 0;
    while (at < pending.size() && CompareNames(pending.at(at).name, cut) < 0)
        ++at;
    pending.insert(at, g);
    return true;
}

// Reads the file into shapes, then loops until the name is free or the user skips. The shapes stay
// owned by collected, which has to outlive the AddGraphic call that clones them.
bool ArtLibrary::ImportGraphicFile(const QString& filePath, const ImportReader& reader, QString& outName)
{
    outName.clear();
    if (!IsWritable() || !reader)
        return false;
    std::unique_ptr<Shape> shape = reader(filePath);
    if (!shape)
        return false;
    std::vector<std::unique_ptr<Shape>> collected;
    const AppState* app = AppState::Current();
    // Without an application record or preferences a top-level group is taken apart.
    const bool keepGroups = app && app->preferences && app->preferences.Values()->GroupImportedShapes;
    if (shape->GetType() == ShapeType::Group && !keepGroups) {
        auto* group = static_cast<GroupShape*>(shape.get());
        const Matrix2x3 groupMatrix = group->transform;
        // Each child leaves the group, so the group's matrix is worked into the child's own
        // transform; without that the children would lose the placement the group gave them.
        while (Shape* child = group->FirstChild()) {
            std::unique_ptr<Shape> taken = group->RemoveChild(child, false);
            taken->SetTransform(taken->transform.Multiply(groupMatrix));
            collected.push_back(std::move(taken));
        }
    } else {
        collected.push_back(std::move(shape));
    }
    QVector<Shape*> shapes;
    for (const auto& s : collected)
        shapes.append(s.get());

    QString graphicName = CutName(QFileInfo(filePath).completeBaseName());
    for (;;) {
        // The return value is true even if AddGraphic refuses, for instance when an empty group
        // gave no shapes. An empty outName tells the caller that nothing was added.
        if (FindGraphic(graphicName) < 0) {
            if (AddGraphic(shapes, graphicName))
                outName = graphicName;
            break;
        }
        // Escape and closing the box skip the file: replacing a graphic
        // is never what an accidental key press should do.
        const int choice = MessageBoxWarningChoice(
            Tr("Name already in use"),
            Tr("That name is already in use.\nWould you like to skip this file, rename it, or replace the existing one?"),
            Tr("Skip", "skip importing this file"), Tr("Rename", "Rename the file being imported"),
            Tr("Replace", "Replace the existing file"), 0, nullptr, 0);
        if (choice == 0)
            break;
        if (choice == 1) {
            // The new name goes round the loop and may be taken as well. Cancelling the prompt
            // leaves the name as it was, so the question is asked again.
            QString renamed = graphicName;
            if (GetTargetFilenameDialog::AskFilename(Tr("Enter new name", "enter a new name for the file being imported"),
                                                     Tr("Name:", "name prompt for the text entry box"), MaxNameLength,
                                                     renamed))
                graphicName = CutName(renamed);
            continue;
        }
        // Removes the old graphic and saves, which also writes the other pending graphics. The
        // next round finds the name free and adds the new one, which stays pending until a later
        // save. A failed save is only logged.
        const int at = FindGraphic(graphicName);
        if (at >= 0 && IsWritable())
            RemoveGraphic(at);
        QString error;
        if (!Save(&error))
            qWarning().noquote() << error;
    }
    return true;
}

// Changes the lists only. The bytes of a stored graphic leave the file at the next Save, which
// copies just what entries still names.
bool ArtLibrary::RemoveGraphic(int index)
{
    if (index < 0 || index >= entries.size() || !IsWritable())
        return false;
    // A graphic not saved yet takes its bytes along, so that the next save
    // does not pair them with another entry.
    const int p = FindPending(entries.at(index).name);
    if (p >= 0)
        pending.remove(p);
    entries.remove(index);
    return true;
}

bool ArtLibrary::RenameGraphic(int index, const QString& newName, int* outIndex)
{
    if (!IsWritable() || index < 0 || index >= entries.size())
        return false;
    const QString cut = CutName(newName);
    if (cut.isEmpty())
        return false;
    // The pending graphic is looked up before the rename, since it is matched by the old spelling.
    const QString oldName = entries.at(index).name;
    const int p = FindPending(oldName);
    // A change of letter case alone, such as star to Star, keeps its position. It also skips the
    // test for a taken name, which would find the graphic itself.
    if (CompareNames(oldName, cut) != 0 || oldName.compare(cut, Qt::CaseInsensitive) != 0) {
        if (FindGraphic(cut) >= 0)
            return false;
        // Taken out before the search, so that the position fits the shortened list: renaming A to
        // D in A, B, C searches B, C and inserts at 2.
        ArtLibraryEntry e = entries.takeAt(index);
        e.name = cut;
        const int at = -FindGraphic(cut) - 1;
        entries.insert(at, e);
        if (p >= 0) {
            ArtPendingGraphic g = pending.takeAt(p);
            g.name = cut;
            int q = 0;
            while (q < pending.size() && CompareNames(pending.at(q).name, cut) < 0)
                ++q;
            pending.insert(q, g);
        }
        if (outIndex)
            *outIndex = at;
        return true;
    }
    entries[index].name = cut;
    if (p >= 0)
        pending[p].name = cut;
    if (outIndex)
        *outIndex = index;
    return true;
}

qint64 ArtLibrary::GetPendingSize() const
{
    // Two pending graphics holding 100 and 50 bytes give 152.
    qint64 total = pending.size();
    for (const ArtPendingGraphic& g : pending)
        total += g.thumbnail.size() + g.data.size();
    return total;
}

int ArtLibrary::GetListIndex() const
{
    return FindArtLibraryIndex(path);
}
