/*
 * Serves a tree of BundleLine records under a hidden root to Qt views. Each index carries a raw
 * pointer to its line, so views, searches and check logic all work on the same record, whose value
 * map drives texts, icons, flags and check state. Lines enter through AddLine, directly or by way
 * of AddToGroup, and the model owns them from then on. A tick made in a view is announced by
 * rowChecked, while SetChecked stores a state and passes it on to linked lines. LoadIcons must run
 * before named icons can show, and InitLinkChecks belongs after the lines are in.
 */
#include "libraries/zipactionmodel.h"

#include "devicecore/protocolregistry.h"

#include <QFileInfo>
#include <QImage>

namespace {
const QString kModelChecked = QStringLiteral("checked");

// Depth first, without calling fn for the starting line. fn may change a line's values but must
// not add or remove lines in a list being walked, since that would break the loop's iterators.
void WalkLines(BundleLine& line, const std::function<void(BundleLine&)>& fn)
{
    for (auto& child : line.children) {
        fn(*child);
        WalkLines(*child, fn);
    }
}

BundleLine* FindLineIn(const BundleLine& line, const QString& key, const QVariant& value)
{
    for (const auto& child : line.children) {
        // The contains() test matters when an invalid value is searched for: a missing key also
        // reads as invalid and would match.
        if (child->data.contains(key) && child->data.value(key) == value)
            return child.get();
        if (BundleLine* found = FindLineIn(*child, key, value))
            return found;
    }
    return nullptr;
}

QPixmap LoadModelIcon(const QString& resource)
{
    QImage image(resource);
    if (image.isNull())
        return QPixmap();
    return QPixmap::fromImage(image.scaledToHeight(32, Qt::SmoothTransformation));
}
}

ZipActionModel::ZipActionModel(QObject* parent) : QAbstractListModel(parent) {}

ZipActionModel::~ZipActionModel() = default;

QStringList ZipActionModel::ChoicesOf(const BundleLine& line)
{
    return line.data.value(QStringLiteral("choices")).toStringList();
}

// The pointer was put there by createIndex, so the index must come from this model and its line
// must still exist.
BundleLine* ZipActionModel::LineOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    return static_cast<BundleLine*>(index.internalPointer());
}

QModelIndex ZipActionModel::index(int row, int column, const QModelIndex& parent) const
{
    const BundleLine* p = parent.isValid() ? LineOf(parent) : &m_Root;
    if (!p || row < 0 || column < 0 || column >= 4 || row >= static_cast<int>(p->children.size()))
        return QModelIndex();
    return createIndex(row, column, p->children[static_cast<size_t>(row)].get());
}

QModelIndex ZipActionModel::parent(const QModelIndex& index) const
{
    const BundleLine* line = LineOf(index);
    // Top-level lines point to m_Root, which has no index of its own, so their parent is the
    // invalid index. Other parents are reported in column 0, the only column that has children.
    if (!line || !line->parent || line->parent == &m_Root)
        return QModelIndex();
    return createIndex(RowOf(line->parent), 0, line->parent);
}

QModelIndex ZipActionModel::sibling(int row, int column, const QModelIndex& idx) const
{
    // Going through parent() keeps the result within the same group; the list base class would
    // answer as if all rows were at the top level.
    return index(row, column, parent(idx));
}

int ZipActionModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const BundleLine* p = parent.isValid() ? LineOf(parent) : &m_Root;
    return p ? static_cast<int>(p->children.size()) : 0;
}

int ZipActionModel::columnCount(const QModelIndex&) const
{
    return 4;
}

bool ZipActionModel::hasChildren(const QModelIndex& parent) const
{
    // The top level reports children even while the model is empty; rowCount gives the true
    // number.
    if (!parent.isValid())
        return true;
    const BundleLine* line = LineOf(parent);
    return parent.column() == 0 && line && !line->children.empty();
}

QVariant ZipActionModel::data(const QModelIndex& index, int role) const
{
    const BundleLine* line = LineOf(index);
    if (!line)
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0)
            return line->data.value(QStringLiteral("name"));
        if (column == 1) {
            // A line without a size, such as a group made by AddToGroup, gets an empty cell
            // instead of a zero.
            if (!line->data.contains(QStringLiteral("size")))
                return QVariant();
            const quint32 size = line->data.value(QStringLiteral("size")).toUInt();
            return m_Locale.formattedDataSize(size, 2, QLocale::DataSizeTraditionalFormat);
        }
        if (column == 3) {
            // The first that applies wins: choices, link name, status, then the note.
            const QStringList choices = ChoicesOf(*line);
            // An index out of range is pulled to the nearest choice: with three choices, 5 shows
            // the third and -1 the first.
            if (!choices.isEmpty())
                return choices.value(qBound(0, line->data.value(QStringLiteral("choice")).toInt(), choices.size() - 1));
            if (line->data.contains(QStringLiteral("link-name")))
                return line->data.value(QStringLiteral("link-name"));
            const QString status = line->Text(QStringLiteral("status"));
            if (status == QLatin1String("done"))
                return tr("already done");
            if (status == QLatin1String("error"))
                return tr("error");
            return line->data.value(QStringLiteral("note"));
        }
        return QVariant();
    case Qt::DecorationRole:
        if (column == 0) {
            // A line's own pixmap goes before its icon key. The default icon stands in only when
            // the key is absent; a key with no loaded picture gives no icon.
            const QVariant own = line->data.value(QStringLiteral("icon-pixmap"));
            if (own.canConvert<QPixmap>() && !own.value<QPixmap>().isNull())
                return own;
            const QString key = line->data.contains(QStringLiteral("icon")) ? line->Text(QStringLiteral("icon"))
                                                                             : QStringLiteral("default");
            if (m_Icons.contains(key))
                return m_Icons.value(key);
            return QVariant();
        }
        if (column == 3 && line->data.contains(QStringLiteral("link-name"))
            && m_Icons.contains(QStringLiteral("filetype:material-library")))
            return m_Icons.value(QStringLiteral("filetype:material-library"));
        return QVariant();
    case Qt::CheckStateRole:
        // Without a value here a view draws no check box, which is how lines that cannot be
        // checked appear.
        if (column == 0 && line->Flag(QStringLiteral("checkable")))
            return line->Flag(kModelChecked) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::ToolTipRole:
        if (column == 0)
            return line->data.value(QStringLiteral("desc"));
        if (column == 3)
            return line->data.value(QStringLiteral("note-tip"));
        return QVariant();
    case Qt::EditRole:
        if (column == 3 && !ChoicesOf(*line).isEmpty())
            return line->data.value(QStringLiteral("choice")).toInt();
        return QVariant();
    case ChoicesRole:
        if (column == 3)
            return ChoicesOf(*line);
        return QVariant();
    case Qt::TextAlignmentRole:
        if (column == 1)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

bool ZipActionModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    BundleLine* line = LineOf(index);
    if (line && role == Qt::EditRole && index.column() == 3) {
        bool isNumber = false;
        const int choice = value.toInt(&isNumber);
        // A line without choices has size 0, so every index is refused for it.
        if (!isNumber || choice < 0 || choice >= ChoicesOf(*line).size())
            return false;
        line->data.insert(QStringLiteral("choice"), choice);
        emit dataChanged(index, index);
        return true;
    }
    if (!line || role != Qt::CheckStateRole || index.column() != 0)
        return false;
    const bool state = value.toInt() == Qt::Checked;
    line->data.insert(kModelChecked, state);
    // Linked lines are not touched here. A slot on this signal can call SetChecked for that
    // without looping, because SetChecked does not emit rowChecked.
    emit rowChecked(index, state);
    return true;
}

QVariant ZipActionModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role == Qt::DisplayRole) {
        switch (section) {
        case 0: return tr("Name");
        case 1: return tr("Size");
        case 2: return QString();
        case 3: return tr("Notes");
        default: return QVariant();
        }
    }
    if (role == Qt::TextAlignmentRole && section == 1)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags ZipActionModel::flags(const QModelIndex& index) const
{
    const BundleLine* line = LineOf(index);
    if (!line)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable;
    if (index.column() == 3) {
        // Notes with choices stay enabled and editable even when the line's status is "done"; a
        // link note is enabled only while the line it links to is checked.
        if (!ChoicesOf(*line).isEmpty())
            return f | Qt::ItemIsEnabled | Qt::ItemIsEditable;
        if (line->Flag(QStringLiteral("link-checked")))
            f |= Qt::ItemIsEnabled;
        return f;
    }
    // A "done" line loses the enabled flag in the first three columns, so its check box cannot be
    // toggled in a view.
    if (line->Text(QStringLiteral("status")) != QLatin1String("done"))
        f |= Qt::ItemIsEnabled;
    if (index.column() == 0 && line->Flag(QStringLiteral("checkable")))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void ZipActionModel::LoadIcons()
{
    const struct { const char* key; const char* file; } table[] = {
        {"default", ":/res/icons/kestrelux-square-256.png"},
        {"filetype:preferences", ":/res/icons/kestrelux-square-256.png"},
        {"filetype:art-library", ":/res/icons/filetype-art-library-256.png"},
        {"filetype:material-library", ":/res/icons/filetype-material-library-256.png"},
        {"filetype:bit-library", ":/res/icons/filetype-bit-library-256.png"},
        {"filetype:image-presets", ":/res/icons/filetype-image-presets-256.png"},
        {"filetype:materialtest-presets", ":/res/icons/filetype-materialtest-presets-256.png"},
        {"filetype:hotkeys", ":/res/icons/filetype-hotkeys-256.png"},
    };
    for (const auto& row : table) {
        const QPixmap pixmap = LoadModelIcon(QString::fromLatin1(row.file));
        // A picture that fails to load leaves its key out of m_Icons, so data() returns no icon
        // instead of an empty pixmap.
        if (!pixmap.isNull())
            m_Icons.insert(QString::fromLatin1(row.key), pixmap);
    }
    for (ProtocolDescriptor* d = GetFirstProtocolDescriptor(); d; d = static_cast<ProtocolDescriptor*>(d->next)) {
        const QPixmap pixmap = LoadModelIcon(d->IconPath);
        if (!pixmap.isNull())
            m_Icons.insert(QStringLiteral("protocol:") + d->Name, pixmap);
    }
}

QModelIndex ZipActionModel::AddLine(std::unique_ptr<BundleLine> line, const QModelIndex& parent)
{
    if (!line)
        return QModelIndex();
    // The search covers the whole tree, not just this parent. Lines without an id are never taken
    // for duplicates.
    const QVariant id = line->data.value(QStringLiteral("id"));
    if (id.isValid() && FindLine(QStringLiteral("id"), id))
        return QModelIndex();
    BundleLine* p = parent.isValid() ? LineOf(parent) : &m_Root;
    const int row = static_cast<int>(p->children.size());
    // Views must be told before the list grows. The parent is moved to column 0 because rowCount
    // reports no rows under other columns.
    beginInsertRows(parent.isValid() ? parent.sibling(parent.row(), 0) : QModelIndex(), row, row);
    line->parent = p;
    // Taken before the move below, which leaves `line` null.
    BundleLine* raw = line.get();
    p->children.push_back(std::move(line));
    endInsertRows();
    return createIndex(row, 0, raw);
}

QModelIndex ZipActionModel::AddToGroup(std::unique_ptr<BundleLine> line, const QString& group)
{
    BundleLine* g = FindLine(QStringLiteral("group"), group);
    QModelIndex gi;
    // A match that is not itself of class "group" does not count, and a new group is made. That
    // group stays even if AddLine then drops the entry for a duplicate id.
    if (!g || g->Text(QStringLiteral("class")) != QLatin1String("group")) {
        auto groupLine = std::make_unique<BundleLine>();
        groupLine->data.insert(QStringLiteral("class"), QStringLiteral("group"));
        groupLine->data.insert(QStringLiteral("group"), group);
        groupLine->data.insert(QStringLiteral("name"), group);
        groupLine->data.insert(QStringLiteral("icon"), QStringLiteral("group"));
        gi = AddLine(std::move(groupLine));
    } else {
        gi = IndexOf(g);
    }
    return AddLine(std::move(line), gi);
}

BundleLine* ZipActionModel::FindLine(const QString& key, const QVariant& value) const
{
    return FindLineIn(m_Root, key, value);
}

void ZipActionModel::FindAllLines(const QString& key, const QVariant& value, QList<BundleLine*>& out) const
{
    // The cast is needed because WalkLines takes mutable lines. Matches are appended to `out`,
    // which is not cleared first.
    WalkLines(const_cast<BundleLine&>(m_Root), [&](BundleLine& line) {
        if (line.data.contains(key) && line.data.value(key) == value)
            out.append(&line);
    });
}

void ZipActionModel::ForEachLine(const std::function<void(QVariantMap&)>& fn)
{
    WalkLines(m_Root, [&](BundleLine& line) { fn(line.data); });
}

void ZipActionModel::ForEachLineRecord(const std::function<void(BundleLine&)>& fn)
{
    WalkLines(m_Root, fn);
}

void ZipActionModel::Clear()
{
    // An empty model would otherwise announce the removal of rows 0 to -1, which is not a valid
    // range.
    if (m_Root.children.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(m_Root.children.size()) - 1);
    // This destroys the lines, so pointers from FindLine or LineOf dangle afterwards. Icons and
    // reserved paths are kept.
    m_Root.children.clear();
    endRemoveRows();
}

int ZipActionModel::RowOf(const BundleLine* line) const
{
    // Null and the root give 0, while a line not found in its parent's list gives -1, which
    // IndexOf turns into an invalid index.
    if (!line || !line->parent)
        return 0;
    const auto& list = line->parent->children;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == line)
            return static_cast<int>(i);
    return -1;
}

QModelIndex ZipActionModel::IndexOf(BundleLine* line, int column) const
{
    if (!line || line == &m_Root)
        return QModelIndex();
    const int row = RowOf(line);
    if (row < 0)
        return QModelIndex();
    return createIndex(row, column, line);
}

void ZipActionModel::NotifyLineChanged(BundleLine* line)
{
    const QModelIndex first = IndexOf(line, 0);
    if (!first.isValid())
        return;
    // The range spans all four columns, since a changed "link-checked" alters the flags of the
    // notes column.
    emit dataChanged(first, IndexOf(line, 3));
}

void ZipActionModel::SetChecked(BundleLine* line, bool state)
{
    if (!line)
        return;
    // The state has to be stored first, because PropagateLinkCheck reads it back from the line.
    line->data.insert(kModelChecked, state);
    NotifyLineChanged(line);
    PropagateLinkCheck(line, m_OwnKey, m_LinkKey);
}

void ZipActionModel::SetLinkKeys(const QString& ownKey, const QString& linkKey)
{
    m_OwnKey = ownKey;
    m_LinkKey = linkKey;
}

void ZipActionModel::PropagateLinkCheck(BundleLine* line, const QString& ownKey, const QString& linkKey)
{
    if (!line || ownKey.isEmpty())
        return;
    const QString own = line->Text(ownKey);
    // An empty own value would match every line whose link value is stored as empty.
    if (own.isEmpty())
        return;
    QList<BundleLine*> linked;
    // With the default keys, checking the line whose "filename" is "a.lib" sets "link-checked" on
    // each line whose "link-filename" is "a.lib".
    FindAllLines(linkKey, own, linked);
    for (BundleLine* other : linked) {
        other->data.insert(QStringLiteral("link-checked"), line->Flag(kModelChecked));
        NotifyLineChanged(other);
    }
}

void ZipActionModel::InitLinkChecks()
{
    // Uses the filename keys whatever SetLinkKeys was given, and sends no change signal. A link
    // whose target is not in the model leaves "link-checked" as it was.
    WalkLines(m_Root, [&](BundleLine& line) {
        const QString link = line.Text(QStringLiteral("link-filename"));
        if (link.isEmpty())
            return;
        if (BundleLine* target = FindLine(QStringLiteral("filename"), link))
            line.data.insert(QStringLiteral("link-checked"), target->Flag(kModelChecked));
    });
}

QString ZipActionModel::ReserveTargetPath(const QString& folder, const QString& fileName)
{
    // The parts are joined without a separator, so `folder` has to end with one.
    const QString wanted = folder + fileName;
    if (!m_Reserved.contains(wanted) && !QFileInfo::exists(wanted)) {
        m_Reserved.insert(wanted, 1);
        return wanted;
    }
    // The split is at the first dot, so "a.tar.gz" is numbered as "a_1.tar.gz".
    const int dot = fileName.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1);
    // For a wanted path the stored number is also the next suffix to try. Three requests for
    // "a.txt" in an empty folder give "a.txt", "a_1.txt" and "a_2.txt", the third starting
    // straight at 2.
    int n = m_Reserved.value(wanted, 1);
    if (n < 1)
        n = 1;
    for (;; ++n) {
        const QString candidate = folder + base + QLatin1Char('_') + QString::number(n)
                                  + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        if (m_Reserved.value(candidate, 0) != 0)
            continue;
        if (QFileInfo::exists(candidate)) {
            // Remembering a file found on disk lets later searches skip it without asking the file
            // system again.
            m_Reserved.insert(candidate, 1);
            continue;
        }
        m_Reserved.insert(candidate, 1);
        m_Reserved.insert(wanted, n + 1);
        return candidate;
    }
}
