/*
 * Supplies the editors for property values and paints the group rows. The view asks createEditor
 * for a widget, fills it through setEditorData and hands it to setModelData, which writes through
 * the model's setData, where the value is clamped. In both of these transfers the widget's class,
 * not the property's type, decides how the value is moved.
 */
#include "devices/propertytreedelegate.h"

#include "devices/propertytreemodel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPainter>
#include <QSpinBox>
#include <QTreeView>

#include <algorithm>
#include <climits>

namespace {

// Saturates at the ends of int, because converting a double outside that range is undefined: a
// limit of 1e10 gives INT_MAX. Inside the range the fraction is cut off, so 7.9 gives 7.
int SpinBoxLimit(double v)
{
    if (v <= double(INT_MIN))
        return INT_MIN;
    if (v >= double(INT_MAX))
        return INT_MAX;
    return int(v);
}

} // namespace

PropertyTreeDelegate::PropertyTreeDelegate(PropertyTreeModel* m, QObject* parent)
    : QStyledItemDelegate(parent), model(m)
{
}

QWidget* PropertyTreeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    PropertyTreeModel::Handle p = model->PropertyAt(index);
    if (!p || index.column() != 1 || model->IsReadOnly(p))
        return nullptr;
    switch (model->TypeOf(p)) {
    case PropertyTreeModel::Type::Int: {
        auto* box = new QSpinBox(parent);
        box->setRange(SpinBoxLimit(model->Minimum(p)), SpinBoxLimit(model->Maximum(p)));
        // A step below 1 would be cut to 0 and the arrows would do nothing, so 0.5 becomes 1.
        box->setSingleStep(std::max(1, int(model->SingleStep(p))));
        box->setKeyboardTracking(false);
        return box;
    }
    case PropertyTreeModel::Type::Double: {
        auto* box = new QDoubleSpinBox(parent);
        // The box rounds its limits to its decimals, so these come first: at Qt's default of 2
        // places a minimum of 0.001 would be rounded to 0.
        box->setDecimals(model->Decimals(p));
        box->setRange(model->Minimum(p), model->Maximum(p));
        box->setSingleStep(model->SingleStep(p));
        box->setKeyboardTracking(false);
        return box;
    }
    case PropertyTreeModel::Type::Enum: {
        auto* box = new QComboBox(parent);
        box->addItems(model->EnumNames(p));
        // A choice counts as soon as it is picked, not when the row loses focus.
        connect(box, QOverload<int>::of(&QComboBox::activated), this, [this, box]() {
            // The view answers commitData by calling setModelData, and the list stays open as the
            // editor. The cast is needed because createEditor is const and the signal is not.
            emit const_cast<PropertyTreeDelegate*>(this)->commitData(box);
        });
        return box;
    }
    default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
}

void PropertyTreeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    PropertyTreeModel::Handle p = model->PropertyAt(index);
    if (!p)
        return;
    const QVariant v = model->Value(p);
    if (auto* box = qobject_cast<QSpinBox*>(editor))
        box->setValue(v.toInt());
    else if (auto* box = qobject_cast<QDoubleSpinBox*>(editor))
        box->setValue(v.toDouble());
    else if (auto* box = qobject_cast<QComboBox*>(editor))
        box->setCurrentIndex(v.toInt());
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void PropertyTreeDelegate::setModelData(QWidget* editor, QAbstractItemModel* m, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QSpinBox*>(editor)) {
        // With keyboard tracking off, value() still returns the old number while typed text is
        // pending, so the text is interpreted first.
        box->interpretText();
        m->setData(index, box->value());
    } else if (auto* box = qobject_cast<QDoubleSpinBox*>(editor)) {
        box->interpretText();
        m->setData(index, box->value());
    } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // An Enum value is a position in the list of names, so the row of the box is the value
        // itself.
        m->setData(index, box->currentIndex());
    } else {
        QStyledItemDelegate::setModelData(editor, m, index);
    }
}

void PropertyTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    PropertyTreeModel::Handle p = model->PropertyAt(index);
    const bool group = p && model->TypeOf(p) == PropertyTreeModel::Type::Group;
    if (!group) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Group rows are shaded across both columns so that the settings under
    // them stand apart.
    painter->fillRect(option.rect, option.palette.alternateBase());
    QStyleOptionViewItem opt = option;
    if (index.column() == 0 && !index.parent().isValid()) {
        const auto* view = qobject_cast<const QTreeView*>(option.widget);
        // A row 20 pixels high gets a 10 pixel arrow that starts 2 pixels in. The text then moves
        // right by 16, which leaves 4 pixels between them.
        const int size = option.rect.height() / 2;
        QStyleOption arrow;
        arrow.rect = QRect(option.rect.left() + 2, option.rect.center().y() - size / 2, size, size);
        arrow.palette = option.palette;
        // When the widget is not a QTreeView the state is unknown and the arrow is drawn closed.
        const bool open = view && view->isExpanded(index);
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(open ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight, &arrow,
                             painter, option.widget);
        opt.rect.setLeft(opt.rect.left() + size + 6);
    }
    QStyledItemDelegate::paint(painter, opt, index);
}
