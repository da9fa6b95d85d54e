#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A hash map keyed by object addresses, stored flat: keys and values lie in
// two arrays, probed linearly from the key's slot. Large plans look up tens
// of thousands of shapes and nodes many times each; a node-based hash puts
// every entry in its own heap block, so each lookup and each removal is a
// read or a free far away in memory. Here an entry costs no allocation of
// its own and a lookup reads one or two neighbouring cache lines.
//
// The null pointer is not a valid key. Iteration order follows the slots
// (it depends on the addresses): callers that need a stable order sort.
// Removal shifts the following entries back, so no tombstones pile up.
template <typename V>
class PointerMap {
public:
    PointerMap() = default;

    int Size() const { return count; }
    bool IsEmpty() const { return count == 0; }

    // Makes room for this many entries without growing again.
    void Reserve(int entries)
    {
        size_t want = 8;
        while (want * 3 < size_t(entries > 0 ? entries : 0) * 4 + 4)
            want *= 2;
        if (want > keys.size())
            Rehash(want);
    }

    void Clear()
    {
        keys.clear();
        values.clear();
        keys.shrink_to_fit();
        values.shrink_to_fit();
        count = 0;
        shift = 64;
    }

    V* Find(const void* key)
    {
        const size_t at = Locate(key);
        return at == kNone ? nullptr : &values[at];
    }
    const V* Find(const void* key) const
    {
        const size_t at = Locate(key);
        return at == kNone ? nullptr : &values[at];
    }
    bool Contains(const void* key) const { return Locate(key) != kNone; }
    V Value(const void* key, const V& fallback = V()) const
    {
        const V* v = Find(key);
        return v ? *v : fallback;
    }

    // Inserts or replaces; true when the key was new.
    bool Insert(const void* key, V value)
    {
        bool added = false;
        V& slot = Slot(key, added);
        slot = std::move(value);
        return added;
    }
    // The key's value, default-made when the key is new.
    V& operator[](const void* key)
    {
        bool added = false;
        return Slot(key, added);
    }

    // True when the key was there.
    bool Remove(const void* key)
    {
        size_t at = Locate(key);
        if (at == kNone)
            return false;
        const size_t mask = keys.size() - 1;
        // Backward-shift removal: each following entry of the probe run
        // moves into the hole when its home slot allows it.
        size_t hole = at;
        for (size_t next = (hole + 1) & mask; keys[next]; next = (next + 1) & mask) {
            const size_t home = Home(keys[next]);
            // The entry may move back when the hole lies on its probe path:
            // between its home and its slot, cyclically.
            const bool between = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
            if (between) {
                keys[hole] = keys[next];
                values[hole] = std::move(values[next]);
                hole = next;
            }
        }
        keys[hole] = nullptr;
        values[hole] = V();
        --count;
        return true;
    }

    // Calls f(key, value) for every entry, in slot order.
    template <typename F>
    void ForEach(F&& f)
    {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i])
                f(keys[i], values[i]);
    }
    template <typename F>
    void ForEach(F&& f) const
    {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i])
                f(keys[i], values[i]);
    }

private:
    static constexpr size_t kNone = size_t(-1);

    size_t Home(const void* key) const
    {
        // Fibonacci hashing: addresses are aligned and close together, and
        // the multiply spreads their middle bits over the top ones.
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> shift);
    }

    size_t Locate(const void* key) const
    {
        if (count == 0 || !key)
            return kNone;
        const size_t mask = keys.size() - 1;
        for (size_t i = Home(key);; i = (i + 1) & mask) {
            if (keys[i] == key)
                return i;
            if (!keys[i])
                return kNone;
        }
    }

    V& Slot(const void* key, bool& added)
    {
        if ((size_t(count) + 1) * 4 > keys.size() * 3)
            Rehash(keys.empty() ? 8 : keys.size() * 2);
        const size_t mask = keys.size() - 1;
        size_t i = Home(key);
        for (; keys[i]; i = (i + 1) & mask)
            if (keys[i] == key)
                return values[i];
        keys[i] = key;
        ++count;
        added = true;
        return values[i];
    }

    void Rehash(size_t capacity)
    {
        std::vector<const void*> oldKeys(capacity, nullptr);
        std::vector<V> oldValues(capacity);
        oldKeys.swap(keys);
        oldValues.swap(values);
        shift = 64;
        for (size_t c = capacity; c > 1; c >>= 1)
            --shift;
        const size_t mask = capacity - 1;
        for (size_t j = 0; j < oldKeys.size(); ++j) {
            if (!oldKeys[j])
                continue;
            size_t i = Home(oldKeys[j]);
            while (keys[i])
                i = (i + 1) & mask;
            keys[i] = oldKeys[j];
            values[i] = std::move(oldValues[j]);
        }
    }

    std::vector<const void*> keys;
    std::vector<V> values;
    int count = 0;
    int shift = 64;
};
