/*
 * Exercises small reusable widgets: a pair of numeric entries with units, two anchor pickers, a
 * wrapping layout, a reorderable tree, a hover button and a few simple controls. The tests find
 * inner parts by object name or accessor, then type, click or send events, and check the resulting
 * state together with the signals or callbacks. Much of the checking concerns silence: values set
 * by the program, unchanged edits and refused drops must not be reported. Focus and drop tests
 * need a shown window before they can act.
 */
#include "foundation/widgets/clickablelabel.h"
#include "foundation/widgets/cornerwidget.h"
#include "foundation/widgets/flowlayout.h"
#include "foundation/widgets/hoverpushbutton.h"
#include "foundation/widgets/originwidget.h"
#include "foundation/widgets/qdragtreewidget.h"
#include "foundation/widgets/qdynamiccombobox.h"
#include "foundation/widgets/qkeysequenceeditcustom.h"
#include "foundation/widgets/qnumentry.h"
#include "foundation/widgets/qxycontrol.h"
#include "foundation/widgets/switchicon.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include "support/testtime.h"

namespace {

// Keeps the callbacks in order of arrival, so a test can check both their number and their
// contents.
struct XYListener : QXYControlChange
{
    struct Call
    {
        bool isX;
        float value;
    };
    QList<Call> calls;
    void XYControlChanged(QXYControl*, bool isX, float value) override { calls.append({isX, value}); }
};

// Setting the text from code does not finish an edit, so the signal is emitted by hand to stand
// for the user leaving the field.
void Type(QNumEntry* entry, const QString& text)
{
    entry->lineEdit()->setText(text);
    emit entry->editingFinished();
}

QRadioButton* Radio(QWidget* w, const char* name)
{
    // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in
    // a function that returns one.
    auto* b = w->findChild<QRadioButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
}

} // namespace

TEST(QXYControl, ReportsMillimetresOnlyWhenTheValueChanges)
{
    XYListener listener;
    QXYControl control(nullptr, &listener);
    // The units must be set before typing, since they decide how a bare number is read: in unit 1,
    // inches, "1" is 25.4 mm.
    control.SetUnits(1);
    Type(control.XEntry(), "1");
    ASSERT_EQ(listener.calls.size(), 1);
    EXPECT_TRUE(listener.calls[0].isX);
    EXPECT_NEAR(listener.calls[0].value, 25.4f, 1e-5);
    // Different text with the same value is no change.
    Type(control.XEntry(), "1.0000");
    EXPECT_EQ(listener.calls.size(), 1);

    // SetValues takes millimetres whatever the display unit: 10 / 25.4 shows as 0.3937.
    control.SetValues(10, 20, 0);
    EXPECT_EQ(control.XEntry()->lineEdit()->text(), "0.3937");
    EXPECT_EQ(control.YEntry()->lineEdit()->text(), "0.7874");
    // The displayed text is rounded, and 0.3937 in is 9.99998 mm. Finishing an untouched entry
    // must not turn that rounding into an edit.
    emit control.XEntry()->editingFinished();
    emit control.YEntry()->editingFinished();
    EXPECT_EQ(listener.calls.size(), 1) << "values the program set are not edits";

    // Units written in the text override the display unit within an expression: 25.4 + 1 = 26.4
    // mm.
    Type(control.YEntry(), "1in+1mm");
    ASSERT_EQ(listener.calls.size(), 2);
    EXPECT_FALSE(listener.calls[1].isX);
    EXPECT_NEAR(listener.calls[1].value, 26.4f, 1e-4);

    // Text that does not evaluate keeps the value, so nothing is reported.
    Type(control.YEntry(), "1,000");
    EXPECT_EQ(listener.calls.size(), 2);

    // Here false selects X, whereas in the listener's callback X is marked by true.
    control.SetAxisValue(50.8f, false);
    EXPECT_EQ(control.XEntry()->lineEdit()->text(), "2.0000");
    // The comparison is exact because the value handed in is what must come back, not one read
    // again from the rounded text.
    EXPECT_EQ(control.XValue(), 50.8f);
    emit control.XEntry()->editingFinished();
    EXPECT_EQ(listener.calls.size(), 2);

    QXYControl silent(nullptr, nullptr); // no listener: edits go nowhere, nothing breaks
    Type(silent.XEntry(), "5");
}

TEST(QXYControl, UnitsLabelsAndClicks)
{
    QXYControl control(nullptr, nullptr);
    auto* xPostfix = control.findChild<QLabel*>("lblXPostfix");
    auto* yPostfix = control.findChild<QLabel*>("lblYPostfix");
    // Both labels are dereferenced below, so a missing one ends the test here.
    ASSERT_TRUE(xPostfix && yPostfix);
    for (auto [units, label] : {std::pair{1, "in"}, std::pair{0, "mm"}, std::pair{2, ""}}) {
        control.SetUnits(units);
        EXPECT_EQ(xPostfix->text(), QString(label));
        EXPECT_EQ(yPostfix->text(), QString(label));
        // Changing the units has to reach both entries as well as the labels, otherwise a number
        // would be read in another unit than the one shown beside it.
        EXPECT_EQ(control.XEntry()->Units(), units);
        EXPECT_EQ(control.YEntry()->Units(), units);
    }
    control.SetAxisLabels("W", "H");
    EXPECT_EQ(control.findChild<QLabel*>("lblX")->text(), "W");
    EXPECT_EQ(control.findChild<QLabel*>("lblY")->text(), "H");

    // The loop above ended on unit 2, which has no label. Back in millimetres, 34 is shown with
    // two decimals.
    control.SetUnits(0);
    control.SetValues(12, 34, 0);
    control.show();
    control.activateWindow();
    // A widget has keyboard focus only in an active window, so the hasFocus checks below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&control));
    EXPECT_GE(xPostfix->minimumWidth(), xPostfix->fontMetrics().horizontalAdvance("mm"));
    // A click on the axis label passes the focus to its entry and selects the text, so typing
    // replaces the old number. The unit label leads to its entry too.
    QTest::mouseClick(control.findChild<QLabel*>("lblY"), Qt::LeftButton);
    EXPECT_TRUE(control.YEntry()->hasFocus());
    EXPECT_EQ(control.YEntry()->lineEdit()->selectedText(), "34.00");
    QTest::mouseClick(xPostfix, Qt::LeftButton);
    EXPECT_TRUE(control.XEntry()->hasFocus());
}

TEST(OriginWidget, AnchorsByButtonAndBySetter)
{
    OriginWidget origin;
    QList<QPair<int, int>> emitted;
    QObject::connect(&origin, &OriginWidget::originChanged,
                     [&](ALIGN_H h, ALIGN_V v) { emitted.append({h, v}); });
    ALIGN_H h;
    ALIGN_V v;
    origin.GetOrigin(h, v);
    EXPECT_EQ(h, ALIGN_LEFT);
    EXPECT_EQ(v, ALIGN_BOTTOM);
    EXPECT_TRUE(Radio(&origin, "rb_BL")->isChecked());

    origin.SetOrigin(ALIGN_RIGHT, ALIGN_TOP);
    EXPECT_TRUE(Radio(&origin, "rb_UR")->isChecked());
    // Setting the origin from code moves the button but emits nothing; a click does emit.
    EXPECT_TRUE(emitted.isEmpty());

    const struct
    {
        const char* name;
        // Horizontal values run 0 to 2 from left to right, vertical ones 0 to 2 from top to
        // bottom. In the button names the vertical letter comes first.
        int h, v;
    } buttons[] = {{"rb_UL", 0, 0}, {"rb_UM", 1, 0}, {"rb_UR", 2, 0}, {"rb_ML", 0, 1}, {"rb_MM", 1, 1},
                   {"rb_MR", 2, 1}, {"rb_BL", 0, 2}, {"rb_BM", 1, 2}, {"rb_BR", 2, 2}};
    // Each row differs from the one before, and the first from the UR set above, so every click is
    // a real change.
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        Radio(&origin, b.name)->click();
        ASSERT_FALSE(emitted.isEmpty());
        EXPECT_EQ(emitted.last(), qMakePair(b.h, b.v));
        origin.GetOrigin(h, v);
        EXPECT_EQ(h, b.h);
        EXPECT_EQ(v, b.v);
    }

    // A value without a button is stored and returned as given. The checked button stays where the
    // loop left it, at BR, even though the vertical half is now the middle.
    origin.SetOrigin(ALIGN_H(5), ALIGN_MIDDLE);
    origin.GetOrigin(h, v);
    EXPECT_EQ(int(h), 5);
    EXPECT_TRUE(Radio(&origin, "rb_BR")->isChecked());

    auto* group = origin.findChild<QGroupBox*>("grpOrigin");
    EXPECT_EQ(group->title(), "Origin");
    origin.SetCompact();
    // Retranslating would be the moment for the title to come back, so the compact state has to
    // survive it.
    origin.Retranslate();
    EXPECT_EQ(group->title(), "");
    EXPECT_EQ(origin.frameShape(), QFrame::NoFrame);
}

TEST(CornerWidget, CornersAndOtherValues)
{
    CornerWidget corner;
    ALIGN_H h;
    ALIGN_V v;
    corner.GetCorner(h, v);
    EXPECT_EQ(h, ALIGN_LEFT);
    EXPECT_EQ(v, ALIGN_BOTTOM);
    EXPECT_TRUE(Radio(&corner, "rb_BL")->isChecked());

    corner.SetCorner(ALIGN_RIGHT, ALIGN_TOP);
    EXPECT_TRUE(Radio(&corner, "rb_UR")->isChecked());
    // There are no buttons for a centred corner, so the stored value and the checked button part
    // ways here until the next click sets both halves again.
    corner.SetCorner(ALIGN_CENTER, ALIGN_TOP);
    corner.GetCorner(h, v);
    EXPECT_EQ(h, ALIGN_CENTER);
    EXPECT_TRUE(Radio(&corner, "rb_UR")->isChecked()) << "buttons stay as they were";

    Radio(&corner, "rb_BR")->click();
    corner.GetCorner(h, v);
    EXPECT_EQ(h, ALIGN_RIGHT);
    EXPECT_EQ(v, ALIGN_BOTTOM);
    corner.SetTitle("Start");
    EXPECT_EQ(corner.findChild<QGroupBox*>("grpCorner")->title(), "Start");
}

TEST(FlowLayout, WrapsIntoRowsByWidth)
{
    // Three 80 x 30 buttons with 6 pixels between them: all fit in one row
    // from 80 * 3 + 2 * 6 = 252 pixels, two fit from 166.
    struct Case
    {
        int width;
        int height;
        QList<QPoint> positions;
    };
    // Heights follow from the rows: 30, then 30 + 6 + 30 = 66, then 102. 251 is one pixel short of
    // three in a row and 165 one short of two. At 50, narrower than a button, each still gets its
    // own row at full size.
    const Case cases[] = {
        {300, 30, {{0, 0}, {86, 0}, {172, 0}}},
        {252, 30, {{0, 0}, {86, 0}, {172, 0}}},
        {251, 66, {{0, 0}, {86, 0}, {0, 36}}},
        {200, 66, {{0, 0}, {86, 0}, {0, 36}}},
        {165, 102, {{0, 0}, {0, 36}, {0, 72}}},
        {50, 102, {{0, 0}, {0, 36}, {0, 72}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QWidget host;
        auto* flow = new FlowLayout(&host, 0, 6, 6);
        QList<QPushButton*> buttons;
        for (int i = 0; i < 3; ++i) {
            auto* b = new QPushButton(QString::number(i), &host);
            // A fixed size keeps the expected positions independent of the style's own button
            // size.
            b->setFixedSize(80, 30);
            flow->addWidget(b);
            buttons << b;
        }
        EXPECT_EQ(flow->heightForWidth(c.width), c.height);
        // The spare height must not spread the rows, which stay packed at the top.
        flow->setGeometry(QRect(0, 0, c.width, 500));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(buttons[i]->geometry(), QRect(c.positions[i], QSize(80, 30))) << i;
    }

    QWidget host;
    auto* flow = new FlowLayout(&host, 5, 6, 6);
    auto* a = new QPushButton(&host);
    a->setMinimumSize(40, 10);
    auto* b = new QPushButton(&host);
    b->setMinimumSize(20, 25);
    flow->addWidget(a);
    flow->addWidget(b);
    // Width and height are maxima taken separately: 40 from one button and 25 from the other, plus
    // 5 of margin on each side.
    EXPECT_EQ(flow->minimumSize(), QSize(50, 35));
    EXPECT_EQ(flow->sizeHint(), flow->minimumSize());
    // Both buttons fit in one row, whose height is that of the taller one. The style decides the
    // first button's height, so it is asked for instead of written as a number.
    EXPECT_EQ(flow->heightForWidth(300), 5 + qMax(a->sizeHint().height(), 25) + 5);
    EXPECT_EQ(flow->count(), 2);
    // Valid indexes are 0 and 1, so these are the nearest ones outside on either side.
    EXPECT_EQ(flow->takeAt(2), nullptr);
    EXPECT_EQ(flow->takeAt(-1), nullptr);
    EXPECT_EQ(flow->expandingDirections(), Qt::Orientations());
}

TEST(QDragTreeWidget, DropMovesTopLevelRows)
{
    // The drag manager delivers these events only during a platform drag,
    // which the offscreen platform cannot start; the handlers are called
    // the way it would call them.
    struct Tree : QDragTreeWidget
    {
        using QDragTreeWidget::dragEnterEvent;
        using QDragTreeWidget::dropEvent;
    } tree;
    // Tall enough to leave empty space below the rows, where one of the drops lands.
    tree.resize(300, 300);
    tree.setDragDropMode(QAbstractItemView::InternalMove);
    for (const char* name : {"A", "B", "C"})
        tree.addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
    auto* child = new QTreeWidgetItem(QStringList{"A1"});
    tree.topLevelItem(0)->addChild(child);
    tree.show();
    // Row rectangles are read below, so the tree must have been shown and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy moved(&tree, &QDragTreeWidget::itemMoved);

    auto order = [&] {
        QString s;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            s += tree.topLevelItem(i)->text(0);
        return s;
    };
    auto dragAndDrop = [&](QTreeWidgetItem* dragged, QPoint at) {
        // The mime data is empty and the events name no item, so the current item is what tells
        // the tree which row is being dragged. It has to be set before the enter event.
        tree.setCurrentItem(dragged);
        QMimeData mime;
        mime.setData("application/x-qabstractitemmodeldatalist", QByteArray());
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        tree.dragEnterEvent(&enter);
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        tree.dropEvent(&drop);
        return drop.isAccepted() && drop.dropAction() == Qt::MoveAction;
    };
    // These points mark places, not items: after the first drop, row2 is where B lies.
    const QPoint row0 = tree.visualItemRect(tree.topLevelItem(0)).center();
    const QPoint row2 = tree.visualItemRect(tree.topLevelItem(2)).center();

    // The handler moves the row itself, so the drop must not end as an accepted move. Qt's item
    // view removes the source rows after a drag that finishes with MoveAction, which would delete
    // the row just moved.
    EXPECT_FALSE(dragAndDrop(tree.topLevelItem(2), row0));
    ASSERT_EQ(moved.count(), 1);
    // The signal carries the old index, then the new one.
    EXPECT_EQ(moved[0], (QList<QVariant>{2, 0}));
    EXPECT_EQ(order(), "CAB");

    dragAndDrop(tree.topLevelItem(2), row2); // onto itself
    dragAndDrop(child, row2);                // a child is not moved
    dragAndDrop(tree.topLevelItem(0), QPoint(150, 290)); // below the rows
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(order(), "CAB");
    // A is now at index 1 and has kept its child through the move and the refused drops.
    EXPECT_EQ(tree.topLevelItem(1)->childCount(), 1);
}

TEST(HoverPushButton, TriggersOnlyAfterRestingOnIt)
{
    HoverPushButton button;
    QSignalSpy enter(&button, &HoverPushButton::HoverEnter);
    QSignalSpy leave(&button, &HoverPushButton::HoverLeave);
    QSignalSpy trigger(&button, &HoverPushButton::HoverTrigger);
    QEvent enterEvent(QEvent::Enter);
    QEvent leaveEvent(QEvent::Leave);

    // Left before any event could be handled, so however busy the machine,
    // the rest was shorter than the trigger delay.
    QApplication::sendEvent(&button, &enterEvent);
    QApplication::sendEvent(&button, &leaveEvent);
    // Time for a trigger that leaving failed to cancel to show itself.
    QTest::qWait(300);
    EXPECT_EQ(enter.count(), 1);
    EXPECT_EQ(leave.count(), 1);
    EXPECT_EQ(trigger.count(), 0);

    QApplication::sendEvent(&button, &enterEvent);
    EXPECT_TRUE(WaitUntil([&] { return trigger.count() > 0; }, 30000));
    // A timer that kept repeating would fire again during this wait.
    QTest::qWait(450);
    EXPECT_EQ(trigger.count(), 1) << "one trigger per hover";
}

TEST(CommonWidgets, LabelComboKeyEditorAndSwitch)
{
    ClickableLabel label("x");
    QSignalSpy clicked(&label, &ClickableLabel::clicked);
    QTest::mouseClick(&label, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);

    // The owner fills the list when it is announced, before it opens.
    QDynamicComboBox combo;
    // Starts as true so that the check below also fails if the signal never arrives.
    bool visibleWhenAnnounced = true;
    QObject::connect(&combo, &QDynamicComboBox::popupShown, [&] {
        visibleWhenAnnounced = combo.view()->isVisible();
        combo.addItem("fresh");
    });
    combo.show();
    combo.showPopup();
    EXPECT_FALSE(visibleWhenAnnounced);
    // One item means the announcement came exactly once for one opening.
    EXPECT_EQ(combo.count(), 1);
    combo.hidePopup();

    QKeySequenceEditCustom keys;
    ASSERT_NE(keys.InnerEdit(), nullptr);
    // Remembered before any focus event, to compare with after the focus is lost.
    const QColor resting = keys.InnerEdit()->palette().color(QPalette::Window);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&keys, &in);
    // The focus event is sent by hand and the window is not active, so the inactive colour group
    // is the one to look at. 192 is hexadecimal c0, the same colour as in the style sheet below.
    EXPECT_EQ(keys.InnerEdit()->palette().color(QPalette::Inactive, QPalette::Window),
              QColor(192, 255, 192));
    EXPECT_TRUE(keys.styleSheet().contains("#c0ffc0"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&keys, &out);
    EXPECT_EQ(keys.InnerEdit()->palette().color(QPalette::Window), resting);
    EXPECT_FALSE(keys.InnerEdit()->styleSheet().contains("#c0ffc0"));

    for (bool on : {true, false}) {
        const QIcon icon = GetSwitchIcon(on);
        EXPECT_FALSE(icon.isNull());
        // QIcon may return a smaller pixmap than asked for, so an exact size shows that the icon
        // supplies at least 16 x 16.
        EXPECT_EQ(icon.pixmap(16, 16).size(), QSize(16, 16));
    }
}
