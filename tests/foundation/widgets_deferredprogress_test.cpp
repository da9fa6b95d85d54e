// The progress box of work that is usually quick: nothing before the work
// has lasted its minimum time, then a window-modal box over the main window
// that follows the steps and reports a cancel.
#include "foundation/widgets/deferredprogress.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/appstate.h"

namespace {

struct DeferredProgressFixture {
    AppState state;
    QWidget main;
    qint64 now = 0;
    DeferredProgressFixture()
    {
        main.resize(400, 300);
        main.show();
        state.MainWidget = &main;
    }
    ~DeferredProgressFixture() { state.MainWidget = nullptr; }
    void Drive(DeferredProgress& p) { p.elapsed = [this] { return now; }; }
};

TEST(DeferredProgress, NothingIsBuiltBeforeTheMinimumTimeThenTheBoxFollowsTheSteps)
{
    DeferredProgressFixture f;
    DeferredProgress progress(QStringLiteral("Comparing shapes..."), 200);
    f.Drive(progress);
    progress.SetRange(0, 1000);
    // Quick work: however many steps, no dialog anywhere.
    for (int step = 0; step < 1000; step += 10) {
        f.now = step / 10;  // up to 99 ms
        ASSERT_TRUE(progress.Update(step));
    }
    f.now = 199;
    EXPECT_TRUE(progress.Update(999));
    EXPECT_EQ(progress.Dialog(), nullptr);
    EXPECT_TRUE(f.main.findChildren<QProgressDialog*>().isEmpty());

    // The range may shrink meanwhile; the box takes the last one.
    progress.SetMaximum(500);
    f.now = 200;
    EXPECT_TRUE(progress.Update(120));
    QProgressDialog* box = progress.Dialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(f.main.findChildren<QProgressDialog*>(), QList<QProgressDialog*>{box});
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->labelText(), QStringLiteral("Comparing shapes..."));
    EXPECT_EQ(box->maximum(), 500);
    EXPECT_EQ(box->value(), 120);
    // Without a cancel, the box offers none.
    EXPECT_TRUE(box->findChildren<QPushButton*>().isEmpty());
    // Later steps reach it at most every 100 ms.
    f.now = 250;
    progress.Update(300);
    EXPECT_EQ(box->value(), 120);
    f.now = 300;
    progress.Update(310);
    EXPECT_EQ(box->value(), 310);
}

TEST(DeferredProgress, ACancelClickedInTheBoxEndsTheWork)
{
    DeferredProgressFixture f;
    DeferredProgress progress(QStringLiteral("Join Lines"), 100, true);
    f.Drive(progress);
    progress.SetRange(0, 10);
    f.now = 100;
    ASSERT_TRUE(progress.Update(1));
    ASSERT_NE(progress.Dialog(), nullptr);
    QPushButton* cancel = progress.Dialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    f.now = 250;
    EXPECT_FALSE(progress.Update(2));
}

} // namespace
