// A window's picture made present at its show: sized as the first paint
// sizes it, so that paint draws into those very pages, and drawn the same.
#include "foundation/widgets/windowpicture.h"

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include "support/testtime.h"

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// A top-level window that makes its picture present as it is shown, and
// notes where that picture is and how its first paint went.
class PresentWindow : public QWidget
{
public:
    const uchar* shownBits = nullptr;
    QSize shownSize;
    bool shownPresent = false;
    int paints = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(20, 120, 200));
        painter.fillRect(QRect(10, 10, 40, 30), QColor(250, 200, 0));
        ++paints;
    }
};

const QImage* StorePicture(QWidget* window)
{
    QBackingStore* store = window->backingStore();
    if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    return static_cast<const QImage*>(store->paintDevice());
}

// Whether every whole page of the range is in memory.
bool Present(const uchar* begin, size_t bytes)
{
#ifdef __linux__
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(page - 1);
    if (to <= from)
        return false;
    std::vector<unsigned char> state(size_t((to - from) / page));
    if (mincore(reinterpret_cast<void*>(from), to - from, state.data()) != 0)
        return false;
    for (const unsigned char s : state)
        if (!(s & 1))
            return false;
    return true;
#else
    (void)begin;
    (void)bytes;
    return false;
#endif
}

// Whether the system makes fresh pages present on request.
bool SystemPopulates()
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const size_t bytes = size_t(64) * size_t(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    const bool done = madvise(p, bytes, MADV_POPULATE_WRITE) == 0;
    munmap(p, bytes);
    return done;
#else
    return false;
#endif
}

void PresentWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    MakeWindowPicturePresent(this);
    if (const QImage* picture = StorePicture(this)) {
        shownBits = picture->constBits();
        shownSize = picture->size();
        shownPresent = Present(picture->constBits(), size_t(picture->sizeInBytes()));
    }
}

} // namespace

TEST(WindowPicture, FirstPaintDrawsIntoThePicturePresentAtShow)
{
    PresentWindow window;
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(WaitUntil([&] { return window.paints > 0; }, 5000));

    // Sized at the show to the window, and the first paint kept that
    // picture instead of making another one.
    ASSERT_NE(window.shownBits, nullptr);
    EXPECT_EQ(window.shownSize, window.size() * window.devicePixelRatioF());
    const QImage* picture = StorePicture(&window);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->constBits(), window.shownBits);
    if (SystemPopulates()) {
        EXPECT_TRUE(window.shownPresent);
    }

    // What the paint drew is there, as without the call.
    const QImage drawn = picture->copy();
    const qreal ratio = window.devicePixelRatioF();
    EXPECT_EQ(drawn.pixelColor(QPoint(int(20 * ratio), int(20 * ratio))), QColor(250, 200, 0));
    EXPECT_EQ(drawn.pixelColor(QPoint(int(500 * ratio), int(300 * ratio))), QColor(20, 120, 200));
    EXPECT_EQ(window.grab().toImage().pixelColor(QPoint(20, 20)), QColor(250, 200, 0));
}

TEST(WindowPicture, LeavesWhatIsNoShownWindowAlone)
{
    MakeWindowPicturePresent(nullptr);

    // Not yet shown: no picture is made for it.
    QWidget hidden;
    hidden.resize(800, 600);
    MakeWindowPicturePresent(&hidden);
    EXPECT_EQ(hidden.backingStore(), nullptr);

    // A child draws into its window's picture, which it does not size.
    QWidget top;
    top.resize(300, 200);
    auto* child = new QWidget(&top);
    child->resize(900, 900);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    const QImage* before = StorePicture(&top);
    ASSERT_NE(before, nullptr);
    const QSize size = before->size();
    MakeWindowPicturePresent(child);
    const QImage* after = StorePicture(&top);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->size(), size);
}
