// Making the pages of a reserved buffer present is a hint: whatever the
// buffer holds stays as it was, and the buffer stays usable.
#include <gtest/gtest.h>

#include <QVector>
#include <cstdint>
#include <vector>

#include "foundation/prefault.h"

namespace {

TEST(Prefault, LeavesContentAndOddRangesAlone)
{
    // Several megabytes, so that the range spans whole pages and is not
    // skipped as small; ranges that start and end inside pages.
    std::vector<std::uint32_t> buffer(3 * 1024 * 1024);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = std::uint32_t(i * 2654435761u);
    const struct {
        size_t from;
        size_t count;
    } ranges[] = {{0, buffer.size()}, {3, buffer.size() - 7}, {1000, 70000}, {12345, 10}};
    for (const auto& r : ranges)
        PrefaultForWriting(buffer.data() + r.from, r.count * sizeof(std::uint32_t));
    PrefaultForWriting(nullptr, 1 << 24);
    for (size_t i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], std::uint32_t(i * 2654435761u)) << "element " << i;
}

TEST(Prefault, ReservedVectorsKeepTheirElementsAndTakeMore)
{
    QVector<double> q{1.0, 2.0, 3.0};
    const QVector<double> shared = q; // a copy shares the array until the reserve
    ReserveForWriting(q, 200000);
    EXPECT_GE(q.capacity(), 200000);
    EXPECT_EQ(q, (QVector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(shared, (QVector<double>{1.0, 2.0, 3.0}));
    for (int i = 0; i < 200000 - 3; ++i)
        q.append(double(i));
    EXPECT_EQ(q.size(), 200000);
    EXPECT_EQ(q.at(3), 0.0);

    std::vector<int> v{7, 8};
    ReserveForWriting(v, 500000);
    EXPECT_GE(v.capacity(), size_t(500000));
    EXPECT_EQ(v, (std::vector<int>{7, 8}));
}

} // namespace
