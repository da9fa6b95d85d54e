#pragma once

#include <QtGlobal>
#include <cstddef>
#include <cstring>
#include <iterator>

struct CutOrderGraphNode;

// One side of a node's relations in the cut-order graph: the nodes it waits
// for, or the nodes that wait for it. Each link also holds where its mirror
// sits in the other node's list, so the graph drops an edge from both lists
// in constant time, however many links an ordering node has (a group of tens
// of thousands of items loses one member per chosen path).
//
// Most nodes have one or two links per side; those live inside the list
// itself and cost no heap block. Longer lists move to one flat array.
// Readers see a list of node pointers in no particular order; only the graph
// changes it.
class CutOrderLinks {
public:
    struct Link {
        CutOrderGraphNode* node;
        quint32 mirror; // the position of the opposite link in node's other list
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CutOrderGraphNode*;
        using difference_type = std::ptrdiff_t;
        using pointer = CutOrderGraphNode* const*;
        using reference = CutOrderGraphNode*;

        explicit const_iterator(const Link* at) : at(at) {}
        CutOrderGraphNode* operator*() const { return at->node; }
        const_iterator& operator++()
        {
            ++at;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return at == o.at; }
        bool operator!=(const const_iterator& o) const { return at != o.at; }

    private:
        const Link* at;
    };
    using iterator = const_iterator;

    CutOrderLinks() = default;
    ~CutOrderLinks() { delete[] heap; }
    // Lists sit inside pooled nodes that never move.
    CutOrderLinks(const CutOrderLinks&) = delete;
    CutOrderLinks& operator=(const CutOrderLinks&) = delete;

    int size() const { return int(count); }
    bool isEmpty() const { return count == 0; }
    bool contains(const CutOrderGraphNode* node) const
    {
        const Link* d = Data();
        for (quint32 i = 0; i < count; ++i)
            if (d[i].node == node)
                return true;
        return false;
    }
    const_iterator begin() const { return const_iterator(Data()); }
    const_iterator end() const { return const_iterator(Data() + count); }

private:
    friend class CutOrderGraph;
    static constexpr quint32 kInline = 2;

    const Link* Data() const { return heap ? heap : inlineLinks; }
    Link* Data() { return heap ? heap : inlineLinks; }
    Link& At(quint32 i) { return Data()[i]; }
    const Link& At(quint32 i) const { return Data()[i]; }

    // Appends and returns the new link's position.
    quint32 Append(CutOrderGraphNode* node, quint32 mirror)
    {
        if (count == capacity) {
            const quint32 grown = capacity * 2;
            Link* bigger = new Link[grown];
            std::memcpy(bigger, Data(), sizeof(Link) * count);
            delete[] heap;
            heap = bigger;
            capacity = grown;
        }
        Data()[count] = Link{node, mirror};
        return count++;
    }
    // Moves the last link into position i and drops the last place. The
    // caller fixes the moved link's mirror.
    void TakeLastInto(quint32 i)
    {
        Link* d = Data();
        d[i] = d[count - 1];
        --count;
    }
    // Empties the list and gives back its array.
    void Release()
    {
        delete[] heap;
        heap = nullptr;
        count = 0;
        capacity = kInline;
    }

    Link* heap = nullptr;
    quint32 count = 0;
    quint32 capacity = kInline;
    Link inlineLinks[kInline] = {};
};
