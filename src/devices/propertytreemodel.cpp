/*
 * Keeps typed properties as a tree of owned nodes and presents them to Qt views as two columns.
 * Each node records its parent and its row, so a handle becomes an index, and an index a handle,
 * without a search. Values from code through SetValue and from the view through setData take one
 * path: clamp, compare with the old value, store, then dataChanged and valueChanged. New limits or
 * a new list of choices send the stored value down that path again.
 */
#include "devices/propertytreemodel.h"

#include <QFont>
#include <QLocale>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

// One node of the tree, which owns its children. Nodes are held by unique_ptr so that their
// addresses stay fixed when a list grows; handles and the pointers inside indexes depend on that.
struct PropertyTreeModel::Property {
    Type type = Type::Group;
    QString name;
    QVariant value;
    double minimum = -DBL_MAX;
    double maximum = DBL_MAX;
    int decimals = 2;
    double singleStep = 1;
    QStringList enumNames;
    bool readOnly = false;
    Property* parent = nullptr;
    // Position among the siblings. It stays right because nodes are only appended, and removed
    // only all together by Clear.
    int row = 0;
    std::vector<std::unique_ptr<Property>> children;
};

PropertyTreeModel::PropertyTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

PropertyTreeModel::~PropertyTreeModel() = default;

PropertyTreeModel::Handle PropertyTreeModel::AddProperty(Type type, const QString& name, Handle parent)
{
    auto p = std::make_unique<Property>();
    p->type = type;
    p->name = name;
    p->parent = parent;
    switch (type) {
    case Type::Bool: p->value = false; break;
    case Type::Int:
        p->value = 0;
        p->minimum = INT_MIN;
        p->maximum = INT_MAX;
        break;
    case Type::Double: p->value = 0.0; break;
    case Type::Enum: p->value = 0; break;
    case Type::Text: p->value = QString(); break;
    case Type::Group: break;
    }
    std::vector<std::unique_ptr<Property>>& list = parent ? parent->children : roots;
    const int row = int(list.size());
    p->row = row;
    // Qt requires the list to change between beginInsertRows and endInsertRows. The new row equals
    // the old size, so a third child gets row 2.
    beginInsertRows(parent ? IndexOf(parent) : QModelIndex(), row, row);
    list.push_back(std::move(p));
    endInsertRows();
    return list.back().get();
}

void PropertyTreeModel::Clear()
{
    beginResetModel();
    // Destroying the roots destroys their descendants too, so a handle kept beyond this point
    // dangles. The reset around it makes views drop their indexes.
    roots.clear();
    endResetModel();
}

PropertyTreeModel::Type PropertyTreeModel::TypeOf(Handle p) const { return p->type; }
QString PropertyTreeModel::NameOf(Handle p) const { return p->name; }
QVariant PropertyTreeModel::Value(Handle p) const { return p->value; }
double PropertyTreeModel::Minimum(Handle p) const { return p->minimum; }
double PropertyTreeModel::Maximum(Handle p) const { return p->maximum; }
int PropertyTreeModel::Decimals(Handle p) const { return p->decimals; }
double PropertyTreeModel::SingleStep(Handle p) const { return p->singleStep; }
QStringList PropertyTreeModel::EnumNames(Handle p) const { return p->enumNames; }
bool PropertyTreeModel::IsReadOnly(Handle p) const { return p->readOnly; }

// Converts a value to the property's own type and brings it within its limits, without storing it.
QVariant PropertyTreeModel::Clamped(const Property& p, const QVariant& value) const
{
    switch (p.type) {
    case Type::Bool:
        return value.toBool();
    case Type::Int: {
        const double v = value.toDouble();
        const double lo = std::max(p.minimum, double(INT_MIN));
        const double hi = std::min(p.maximum, double(INT_MAX));
        // The fraction is cut off before clamping, and a value that is not finite becomes the
        // lower limit. With limits 0 to 10, 7.9 gives 7 and 12 gives 10. The inner max keeps the
        // bounds in order, as std::clamp requires.
        return int(std::clamp(std::isfinite(v) ? std::trunc(v) : lo, lo, std::max(lo, hi)));
    }
    case Type::Double: {
        const double v = value.toDouble();
        // NaN cannot be ordered against the limits, so the old value stays. Infinity is simply
        // clamped.
        if (std::isnan(v))
            return p.value;
        return std::clamp(v, p.minimum, std::max(p.minimum, p.maximum));
    }
    case Type::Enum: {
        // With no names there is nothing to choose, and -1 says so. Once names arrive, clamping
        // turns it into 0; with three names, 5 becomes 2.
        if (p.enumNames.isEmpty())
            return -1;
        return std::clamp(value.toInt(), 0, int(p.enumNames.size()) - 1);
    }
    case Type::Text:
        return value.toString();
    case Type::Group:
        return QVariant();
    }
    return QVariant();
}

void PropertyTreeModel::SetValue(Handle p, const QVariant& value)
{
    const QVariant v = Clamped(*p, value);
    // The comparison comes after clamping: with a maximum of 10 and 10 stored, setting 12 reports
    // nothing. It also ends the loop when a slot of valueChanged sets the same value again.
    if (v == p->value && v.userType() == p->value.userType())
        return;
    // Stored before the signals go out, so a slot that calls Value reads the new value.
    p->value = v;
    ValueShown(p);
    emit valueChanged(p, v);
}

void PropertyTreeModel::SetRange(Handle p, double minimum, double maximum)
{
    p->minimum = minimum;
    p->maximum = std::max(minimum, maximum);
    // Sends the stored value through the new limits: 50 under a range of 0 to 20 becomes 20 and is
    // reported. A value that already fits stays silent here, hence the separate refresh below.
    SetValue(p, p->value);
    ValueShown(p);
}

void PropertyTreeModel::SetDecimals(Handle p, int decimals)
{
    // Affects only the text and the editor; the stored number is not rounded.
    p->decimals = std::clamp(decimals, 0, 13);
    ValueShown(p);
}

void PropertyTreeModel::SetSingleStep(Handle p, double step) { p->singleStep = step; }

void PropertyTreeModel::SetEnumNames(Handle p, const QStringList& names)
{
    p->enumNames = names;
    SetValue(p, p->value);
    // The same position may now carry another name, so the cell is refreshed even if the value did
    // not change.
    ValueShown(p);
}

void PropertyTreeModel::SetReadOnly(Handle p, bool readOnly)
{
    p->readOnly = readOnly;
    ValueShown(p);
}

void PropertyTreeModel::ValueShown(Handle p)
{
    const QModelIndex i = IndexOf(p, 1);
    emit dataChanged(i, i);
}

QModelIndex PropertyTreeModel::IndexOf(Handle p, int column) const
{
    return p ? createIndex(p->row, column, p) : QModelIndex();
}

// The index must belong to this model, because its internal pointer is read as a property. An
// invalid index gives null, which the other methods take as the top level.
PropertyTreeModel::Handle PropertyTreeModel::PropertyAt(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Property*>(index.internalPointer()) : nullptr;
}

QString PropertyTreeModel::ValueText(Handle p) const
{
    // Without group separators: "1.000" would read as one in a German
    // display and as a thousand in another.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    switch (p->type) {
    case Type::Bool: return p->value.toBool() ? tr("True") : tr("False");
    case Type::Int: return locale.toString(p->value.toInt());
    case Type::Double: return locale.toString(p->value.toDouble(), 'f', p->decimals);
    // A position outside the list, such as -1 when there are no names, gives an empty text.
    case Type::Enum: return p->enumNames.value(p->value.toInt());
    case Type::Text: return p->value.toString();
    case Type::Group: return QString();
    }
    return QString();
}

const std::vector<std::unique_ptr<PropertyTreeModel::Property>>&
PropertyTreeModel::ChildrenOf(const Property* parent) const
{
    return parent ? parent->children : roots;
}

QModelIndex PropertyTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const auto& list = ChildrenOf(PropertyAt(parent));
    if (row < 0 || row >= int(list.size()) || column < 0 || column > 1)
        return QModelIndex();
    return createIndex(row, column, list[size_t(row)].get());
}

QModelIndex PropertyTreeModel::parent(const QModelIndex& child) const
{
    const Property* p = PropertyAt(child);
    // Parents are given in column 0 only, matching rowCount, which reports no children under
    // column 1.
    return p && p->parent ? createIndex(p->parent->row, 0, p->parent) : QModelIndex();
}

int PropertyTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(ChildrenOf(PropertyAt(parent)).size());
}

int PropertyTreeModel::columnCount(const QModelIndex&) const { return 2; }

QVariant PropertyTreeModel::data(const QModelIndex& index, int role) const
{
    const Property* p = PropertyAt(index);
    if (!p)
        return QVariant();
    const bool group = p->type == Type::Group;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        if (index.column() == 0)
            return p->name;
        // The cast only satisfies the handle type; ValueText does not change the property.
        return ValueText(const_cast<Property*>(p));
    }
    if (role == Qt::EditRole && index.column() == 1)
        return p->value;
    if (role == Qt::CheckStateRole && index.column() == 1 && p->type == Type::Bool)
        return p->value.toBool() ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::FontRole && group) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return QVariant();
}

// Takes edits from the view and refuses read-only, text and group rows. SetValue makes no such
// check, so code can still change a read-only or text property.
bool PropertyTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Property* p = PropertyAt(index);
    if (!p || index.column() != 1 || p->readOnly || p->type == Type::Group || p->type == Type::Text)
        return false;
    if (role == Qt::CheckStateRole && p->type == Type::Bool) {
        // The value is a check state here, and one other than Checked counts as off.
        SetValue(p, value.toInt() == Qt::Checked);
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    SetValue(p, value);
    return true;
}

Qt::ItemFlags PropertyTreeModel::flags(const QModelIndex& index) const
{
    const Property* p = PropertyAt(index);
    if (!p)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() != 1 || p->readOnly)
        return f;
    switch (p->type) {
    // A switch is toggled by its check box and so opens no editor.
    case Type::Bool: return f | Qt::ItemIsUserCheckable;
    case Type::Int:
    case Type::Double:
    case Type::Enum: return f | Qt::ItemIsEditable;
    default: return f;
    }
}

QVariant PropertyTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == 0 ? tr("Property") : tr("Value");
}
