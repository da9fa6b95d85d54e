#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

// Sorts `items` stably by keyOf(item), reading each key once and sorting it
// beside its item. A comparison that read the keys itself would reach into
// items (or a hash of them) far apart in memory about n log n times, which on
// a large plan costs more than the sort. The order is the one a stable sort
// comparing keyOf(a) < keyOf(b) gives.
template <typename Container, typename KeyOf>
void StableSortByKey(Container& items, KeyOf keyOf)
{
    using Item = std::decay_t<decltype(*std::begin(items))>;
    using Key = std::decay_t<decltype(keyOf(std::declval<const Item&>()))>;
    std::vector<std::pair<Key, Item>> keyed;
    keyed.reserve(size_t(items.size()));
    for (const Item& item : items)
        keyed.emplace_back(keyOf(item), item);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const std::pair<Key, Item>& a, const std::pair<Key, Item>& b) { return a.first < b.first; });
    auto out = std::begin(items);
    for (auto& k : keyed)
        *out++ = k.second;
}
