/*
 * Builds one grid row for each editable property of the first selected shape and turns edits in
 * those rows into undo records for the whole selection. SelectionChanged sets multi and sameKind
 * and lets Rebuild make the rows; ShapesModified drops shapes that left the document, or else has
 * RefreshValues update the existing rows. The value slots are not told which row changed, so they
 * compare the rows of their kind with the shapes and call ApplyProperty where one differs. While
 * busy is set, those slots ignore changes made by the panel itself.
 */
#include "editing/shapepropertieswidget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSet>
#include <QSpinBox>

#include "document/document.h"
#include "document/groupshape.h"
#include "document/shape.h"
#include "document/shapepropertyinfo.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "undo/undochangeshapeproperties.h"
#include "undo/undolist.h"
#include "undo/undoshapeleevents.h"
#include "ui_shapepropertieswidget.h"

namespace {
// QSpinBox clamps a value to its range and shows its special text while it stands at the minimum.
// Setting a number this low therefore ends at the minimum and shows "multi": with a range of 0 to
// 100 the box then holds 0.
constexpr qint32 kMultiInt = -2000000001;
// Works like kMultiInt for boxes whose minimum is -1.0 or higher.
constexpr double kMultiReal = -1.0;

// Next walks one level only, so the children of a group need a call of their own. The set ends up
// holding the groups as well as the shapes at any depth below them; a null first adds nothing.
void CollectShapes(Shape* first, QSet<const Shape*>& into)
{
    for (Shape* s = first; s; s = s->Next()) {
        into.insert(s);
        if (s->GetType() == ShapeType::Group)
            CollectShapes(static_cast<GroupShape*>(s)->FirstChild(), into);
    }
}

} // namespace

ShapePropertiesWidget::ShapePropertiesWidget(QWidget* parent)
    : QDockWidget(parent), ui(std::make_unique<Ui::ShapePropertiesWidget>())
{
    ui->setupUi(this);
    // QMainWindow saves and restores the place of a dock widget under its object name, so a
    // changed string no longer matches a layout saved before.
    setObjectName(QStringLiteral("ShapePropertiesWidget"));
    RetranslateTitle();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
ShapePropertiesWidget::~ShapePropertiesWidget() = default;

void ShapePropertiesWidget::RetranslateTitle() { setWindowTitle(tr("Shape Properties")); }

bool ShapePropertiesWidget::event(QEvent* e)
{
    return QDockWidget::event(e);
}

// The result is above zero in every case, which matters because doubleSpinBox_valueChanged divides
// by it.
float ShapePropertiesWidget::DistanceFactor() const
{
    AppState* app = AppState::Current();
    return app && app->units.distanceFactor > 0 ? app->units.distanceFactor : 1.0f;
}

void ShapePropertiesWidget::SelectionChanged(const QVector<Shape*>& selection)
{
    if (selection != shapes)
        shapes = selection;
    const int n = shapes.size();
    if (n == 0) {
        multi = false;
        sameKind = true;
    } else if (n == 1) {
        // A single group counts as multi without sameKind: Rebuild then offers three properties at
        // most, and ApplyProperty records the edit in an undo group.
        const bool group = shapes[0]->GetType() == ShapeType::Group;
        multi = group;
        sameKind = !group;
    } else {
        multi = true;
        sameKind = true;
        for (Shape* s : shapes)
            if (s->GetType() != shapes[0]->GetType())
                sameKind = false;
    }
    Rebuild();
}

void ShapePropertiesWidget::ShapesModified()
{
    // The list names shapes by pointer only; one that left the document
    // (an undone paste, a deleted shape) must not be read again.
    AppState* app = AppState::Current();
    QSet<const Shape*> present;
    if (app && app->document)
        CollectShapes(app->document->GetFirstShape(), present);
    QVector<Shape*> kept;
    for (Shape* s : shapes)
        if (present.contains(s))
            kept.append(s);
    // kept is a filtered copy in the same order, so equal sizes mean that no shape was dropped.
    if (kept.size() != shapes.size()) {
        shapes.clear();
        SelectionChanged(kept);
        return;
    }
    RefreshValues();
}

void ShapePropertiesWidget::ClearRows()
{
    // Deleting a widget also takes it out of the grid layout and ends its connections, so only the
    // pointers in rows remain to be cleared.
    for (Row& r : rows) {
        delete r.label;
        delete r.editor;
    }
    rows.clear();
}

bool ShapePropertiesWidget::FirstValue(const Row& row, ShapePropertyValue& value) const
{
    // value(0) gives null for an empty list, where an index of 0 would be out of range.
    Shape* first = shapes.value(0);
    if (!first)
        return false;
    value.kind = row.kind;
    // Bool shares the integer storage with Int; Float and Length share the float one. Only the
    // matching member of value is filled.
    if (row.kind == PropertyKind::Bool || row.kind == PropertyKind::Int)
        return first->GetIntProperty(row.index, value.intValue);
    return first->GetFloatProperty(row.index, value.floatValue);
}

bool ShapePropertiesWidget::AllHave(const Row& row, const ShapePropertyValue& value) const
{
    return AllShapesHavePropertyValue(row.index, value, shapes);
}

void ShapePropertiesWidget::Rebuild()
{
    ClearRows();
    if (shapes.isEmpty())
        return;
    busy = true;
    Shape* first = shapes[0];
    // Shapes of different types, or one group, are limited to property indexes 0 to 2; otherwise
    // the first shape decides how many there are.
    const int count = multi && !sameKind ? 3 : first->GetPropertyCount();
    const float factor = DistanceFactor();
    for (int i = 0; i < count; ++i) {
        ShapePropertyInfo info;
        // Relies on the order of the kinds: Bool, Int, Float and Length must stay within Bool to
        // Length, and a kind outside gets no row.
        if (!first->GetPropertyInfo(i, info) || info.kind < PropertyKind::Bool || info.kind > PropertyKind::Length)
            continue;
        Row row;
        row.kind = info.kind;
        row.index = i;
        row.label = new QLabel(info.name, ui->dwContents);
        ShapePropertyValue v;
        const bool have = FirstValue(row, v);
        const bool differ = multi && have && !AllHave(row, v);
        if (info.kind == PropertyKind::Int) {
            auto* box = new QSpinBox(ui->dwContents);
            // Without keyboard tracking the box reports a typed number once it is finished.
            // Otherwise typing 125 would record 1, 12 and 125 as separate edits.
            box->setKeyboardTracking(false);
            box->setRange(info.minimum.i, info.maximum.i);
            box->setSingleStep(info.step.i);
            if (differ) {
                box->setSpecialValueText(QStringLiteral("multi"));
                box->setValue(kMultiInt);
            } else {
                box->setValue(v.intValue);
            }
            connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this,
                    &ShapePropertiesWidget::spinBox_valueChanged);
            row.editor = box;
        } else if (info.kind == PropertyKind::Bool) {
            auto* box = new QCheckBox(ui->dwContents);
            if (differ) {
                box->setTristate(true);
                box->setCheckState(Qt::PartiallyChecked);
            } else {
                box->setChecked(v.intValue != 0);
            }
            // clicked comes from the user only, not from setCheckState, so showing a value does
            // not start an edit.
            connect(box, &QCheckBox::clicked, this, &ShapePropertiesWidget::boolCheckbox_valueChanged);
            row.editor = box;
        } else {
            auto* box = new QDoubleSpinBox(ui->dwContents);
            box->setKeyboardTracking(false);
            // A range of 0 to 1 gets four decimals, one of 0 to 100 gets three.
            box->setDecimals(double(info.maximum.f) - double(info.minimum.f) <= 10.0 ? 4 : 3);
            box->setRange(info.minimum.f, info.maximum.f);
            box->setSingleStep(info.step.f);
            if (differ) {
                box->setSpecialValueText(QStringLiteral("multi"));
                box->setValue(kMultiReal);
            } else {
                // Lengths are scaled for display only. With a factor of 0.5 a stored 10 is shown
                // as 5, and the slot divides 5 by 0.5 to get 10 back.
                box->setValue(double(v.floatValue) * (info.kind == PropertyKind::Length ? factor : 1.0f));
            }
            connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                    &ShapePropertiesWidget::doubleSpinBox_valueChanged);
            row.editor = box;
        }
        row.editor->setMinimumWidth(50);
        if (!info.toolTip.isEmpty()) {
            row.label->setToolTip(info.toolTip);
            row.editor->setToolTip(info.toolTip);
        }
        // The grid line is the property index, so a skipped property leaves its line empty.
        ui->gridLayout->addWidget(row.label, i, 0);
        ui->gridLayout->addWidget(row.editor, i, 1);
        rows.append(row);
    }
    ui->gridLayout->setColumnStretch(0, 3);
    ui->gridLayout->setColumnStretch(1, 1);
    busy = false;
}

void ShapePropertiesWidget::RefreshValues()
{
    if (shapes.isEmpty())
        return;
    // setValue emits valueChanged. Without this flag, updating one row would run the slot while
    // later rows still hold old numbers, and those would be recorded as new edits.
    busy = true;
    const float factor = DistanceFactor();
    for (Row& row : rows) {
        ShapePropertyValue v;
        if (!FirstValue(row, v))
            continue;
        // Once a row was edited here, it shows the first shape's value even for a multi selection.
        // Rebuild makes new rows with the mark off.
        const bool showValue = !multi || row.edited;
        if (row.kind == PropertyKind::Int) {
            auto* box = static_cast<QSpinBox*>(row.editor);
            if (showValue) {
                if (box->value() != v.intValue)
                    box->setValue(v.intValue);
            } else if (!AllHave(row, v)) {
                box->setSpecialValueText(QStringLiteral("multi"));
                box->setValue(kMultiInt);
            }
        } else if (row.kind == PropertyKind::Bool) {
            auto* box = static_cast<QCheckBox*>(row.editor);
            if (showValue) {
                // A partially checked box also answers true to isChecked, so that state has to be
                // tested separately.
                if (box->isChecked() != (v.intValue != 0) || box->checkState() == Qt::PartiallyChecked)
                    box->setCheckState(v.intValue ? Qt::Checked : Qt::Unchecked);
            } else if (!AllHave(row, v)) {
                box->setTristate(true);
                box->setCheckState(Qt::PartiallyChecked);
            }
        } else {
            auto* box = static_cast<QDoubleSpinBox*>(row.editor);
            const double shown = double(v.floatValue) * (row.kind == PropertyKind::Length ? factor : 1.0f);
            if (showValue) {
                if (QString::number(shown, 'f', 2) != QString::number(box->value(), 'f', 2))
                    box->setValue(shown);
            } else if (!AllHave(row, v)) {
                box->setSpecialValueText(QStringLiteral("multi"));
                box->setValue(kMultiReal);
            }
        }
    }
    busy = false;
}

void ShapePropertiesWidget::spinBox_valueChanged(int)
{
    if (busy)
        return;
    for (Row& row : rows) {
        if (row.kind != PropertyKind::Int)
            continue;
        auto* box = static_cast<QSpinBox*>(row.editor);
        // A box showing "multi" really holds its minimum, which must not be written to the shapes.
        if (box->text() == QLatin1String("multi"))
            continue;
        const qint32 value = box->value();
        // One differing shape is enough, since ApplyProperty covers the whole selection. With
        // shapes at 5, 5 and 8 and 5 typed, the third one triggers a single call.
        for (Shape* s : shapes) {
            qint32 now = 0;
            if (s->GetIntProperty(row.index, now) && now != value) {
                row.edited = true;
                ApplyProperty(row.index, ShapePropertyValue::FromInt(value, PropertyKind::Int));
                break;
            }
        }
    }
}

void ShapePropertiesWidget::doubleSpinBox_valueChanged(double)
{
    if (busy)
        return;
    const float factor = DistanceFactor();
    for (Row& row : rows) {
        if (row.kind != PropertyKind::Float && row.kind != PropertyKind::Length)
            continue;
        auto* box = static_cast<QDoubleSpinBox*>(row.editor);
        if (box->text() == QLatin1String("multi"))
            continue;
        double value = box->value();
        if (row.kind == PropertyKind::Length)
            value /= double(factor);
        // Compared as text with four decimals, so 2.00001 and 2.0 count as equal and float
        // rounding that small records nothing.
        const QString typed = QString::number(value, 'f', 4);
        for (Shape* s : shapes) {
            float now = 0.0f;
            if (s->GetFloatProperty(row.index, now) && QString::number(double(now), 'f', 4) != typed) {
                row.edited = true;
                ApplyProperty(row.index, ShapePropertyValue::FromFloat(float(value), PropertyKind::Float));
                break;
            }
        }
    }
}

void ShapePropertiesWidget::boolCheckbox_valueChanged(bool)
{
    if (busy)
        return;
    for (Row& row : rows) {
        if (row.kind != PropertyKind::Bool)
            continue;
        auto* box = static_cast<QCheckBox*>(row.editor);
        if (box->checkState() == Qt::PartiallyChecked)
            continue;
        const bool checked = box->isChecked();
        for (Shape* s : shapes) {
            qint32 now = 0;
            if (s->GetIntProperty(row.index, now) && (now != 0) != checked) {
                // A click on a partially checked box makes it checked. Leaving tristate then lets
                // further clicks switch between on and off only.
                box->setTristate(false);
                row.edited = true;
                ApplyProperty(row.index, ShapePropertyValue::FromInt(checked ? 1 : 0, PropertyKind::Bool));
                break;
            }
        }
    }
}

void ShapePropertiesWidget::ApplyProperty(int index, const ShapePropertyValue& value)
{
    AppState* app = AppState::Current();
    UndoList* undo = app ? app->undoList.get() : nullptr;
    if (!undo || shapes.isEmpty())
        return;
    // The last argument is true only for this lone record; grouped records pass false, and one
    // UndoShapeLEEvents follows them all.
    if (!multi) {
        undo->Push(std::make_unique<UndoChangeShapeProperties>(shapes[0], index, value, true));
        return;
    }
    // The group makes the edits of all selected shapes a single undo step.
    undo->BeginGroup();
    undo->SetGroupName(QStringLiteral("Edit Shape Properties"));
    for (Shape* s : shapes) {
        // The record walks a group itself: every shape below it, nested
        // groups included, takes the value and gets its own back on undo.
        undo->Push(std::make_unique<UndoChangeShapeProperties>(s, index, value, false));
    }
    undo->Push(std::make_unique<UndoShapeLEEvents>());
    undo->EndGroup();
}
