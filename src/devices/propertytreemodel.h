#pragma once

#include <QAbstractItemModel>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

// The rows of a property tree: typed values (switch, whole number, decimal
// number, choice, read-only text) under group headings, each with the limits
// its editor keeps to. Column 0 is the name, column 1 the value.
//
// A property is addressed by a handle that stays valid until Clear(). Its
// value is clamped to its limits (a choice to its list), as the editors keep
// it; every change of the value, by the user or through SetValue, is
// reported by valueChanged with the new value.
class PropertyTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum class Type { Bool, Int, Double, Enum, Text, Group };

    struct Property;
    using Handle = Property*;

    explicit PropertyTreeModel(QObject* parent = nullptr);
    ~PropertyTreeModel() override;

    // A new property, not yet in the tree; parent null places it at the top.
    Handle AddProperty(Type type, const QString& name, Handle parent = nullptr);
    void Clear();

    Type TypeOf(Handle p) const;
    QString NameOf(Handle p) const;
    QVariant Value(Handle p) const;
    // Sets the value (clamped); reports valueChanged when it changed.
    void SetValue(Handle p, const QVariant& value);
    // Limits of whole and decimal numbers; the value is clamped into them.
    void SetRange(Handle p, double minimum, double maximum);
    double Minimum(Handle p) const;
    double Maximum(Handle p) const;
    void SetDecimals(Handle p, int decimals);
    int Decimals(Handle p) const;
    void SetSingleStep(Handle p, double step);
    double SingleStep(Handle p) const;
    void SetEnumNames(Handle p, const QStringList& names);
    QStringList EnumNames(Handle p) const;
    void SetReadOnly(Handle p, bool readOnly);
    bool IsReadOnly(Handle p) const;

    QModelIndex IndexOf(Handle p, int column = 0) const;
    Handle PropertyAt(const QModelIndex& index) const;
    // The value as shown in column 1.
    QString ValueText(Handle p) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void valueChanged(PropertyTreeModel::Property* property, const QVariant& value);

private:
    QVariant Clamped(const Property& p, const QVariant& value) const;
    void ValueShown(Handle p);
    const std::vector<std::unique_ptr<Property>>& ChildrenOf(const Property* parent) const;

    std::vector<std::unique_ptr<Property>> roots;
};

// Properties travel in signals as plain handles; their type is known only
// to the model's own file.
Q_DECLARE_OPAQUE_POINTER(PropertyTreeModel::Property*)

