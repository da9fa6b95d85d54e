#include "translators/svg/svgreferencegraph.h"

#include <algorithm>

#include "translators/svg/svgelementtree.h"

namespace {

bool IsShapeElement(const QString& name)
{
    static const char* const names[] = {"path", "polygon", "polyline", "circle", "ellipse", "rect", "line", "image"};
    for (const char* n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

// The first child the reader reads of an element: none for a use, whose
// content is what it refers to.
int FirstRead(const SvgElementTree& tree, int element, const std::vector<int>& target)
{
    return target[size_t(element)] >= 0 || tree.At(element).localName == QLatin1String("use")
        ? -1
        : tree.At(element).firstChild;
}

} // namespace

int SvgReferenceGraph::Target(const SvgElementTree& tree, int element)
{
    const SvgElement& e = tree.At(element);
    if (e.localName != QLatin1String("use"))
        return -1;
    QString ref = e.Attribute(QLatin1String("href"));
    if (ref.isEmpty())
        ref = e.Attribute(QLatin1String("xlink:href"));
    ref = ref.trimmed();
    if (!ref.startsWith(QLatin1Char('#')))
        return -1;
    return tree.FindById(ref.mid(1));
}

void SvgReferenceGraph::Build(const SvgElementTree& tree)
{
    const int n = tree.Size();
    circular.assign(size_t(n), 0);
    total = 0.0;
    if (n == 0)
        return;
    std::vector<int> target(size_t(n), -1);
    for (int i = 0; i < n; ++i)
        target[size_t(i)] = Target(tree, i);

    // Strongly connected components (Tarjan), walked with an explicit
    // stack: files nest deeply and refer far. The successors of an element
    // are its reference first, then its children.
    std::vector<int> index(size_t(n), -1), low(size_t(n), 0);
    std::vector<char> onStack(size_t(n), 0);
    std::vector<int> component;
    struct Frame {
        int node;
        int next;     // next child to visit
        bool refDone; // the reference has been visited
    };
    std::vector<Frame> frames;
    // One room for the members of every component, most of them one
    // element each: a list of its own for each cost an allocation an element.
    std::vector<int> members;
    int counter = 0;
    auto open = [&](int v) {
        index[size_t(v)] = low[size_t(v)] = counter++;
        component.push_back(v);
        onStack[size_t(v)] = 1;
        frames.push_back({v, FirstRead(tree, v, target), false});
    };
    open(tree.Root());
    while (!frames.empty()) {
        Frame& f = frames.back();
        const int v = f.node;
        int w = -1;
        if (!f.refDone) {
            f.refDone = true;
            w = target[size_t(v)];
        } else if (f.next >= 0) {
            w = f.next;
            f.next = tree.At(w).nextSibling;
        } else {
            // v is finished.
            if (low[size_t(v)] == index[size_t(v)]) {
                members.clear();
                int m;
                do {
                    m = component.back();
                    component.pop_back();
                    onStack[size_t(m)] = 0;
                    members.push_back(m);
                } while (m != v);
                if (members.size() > 1) {
                    for (int e : members)
                        circular[size_t(e)] = target[size_t(e)] >= 0 ? 1 : 0;
                } else if (target[size_t(v)] == v) {
                    circular[size_t(v)] = 1;
                }
            }
            frames.pop_back();
            if (!frames.empty()) {
                const int parent = frames.back().node;
                low[size_t(parent)] = std::min(low[size_t(parent)], low[size_t(v)]);
            }
            continue;
        }
        if (w < 0)
            continue;
        if (index[size_t(w)] < 0)
            open(w);
        else if (onStack[size_t(w)])
            low[size_t(v)] = std::min(low[size_t(v)], index[size_t(w)]);
    }

    // Shapes made: with the circular references left out the graph has no
    // cycle, so a post-order walk counts every element once.
    std::vector<double> count(size_t(n), -1.0);
    std::vector<Frame> walk;
    walk.push_back({tree.Root(), FirstRead(tree, tree.Root(), target), false});
    while (!walk.empty()) {
        Frame& f = walk.back();
        const int v = f.node;
        int w = -1;
        if (!f.refDone) {
            f.refDone = true;
            if (!circular[size_t(v)])
                w = target[size_t(v)];
        } else if (f.next >= 0) {
            w = f.next;
            f.next = tree.At(w).nextSibling;
        } else {
            const SvgElement& e = tree.At(v);
            double c = 0.0;
            if (IsShapeElement(e.localName)) {
                c = 1.0;
            } else if (target[size_t(v)] >= 0) {
                c = circular[size_t(v)] ? 0.0 : std::max(0.0, count[size_t(target[size_t(v)])]);
            } else if (e.localName != QLatin1String("text")) {
                for (int k = e.firstChild; k >= 0; k = tree.At(k).nextSibling)
                    c += std::max(0.0, count[size_t(k)]);
            }
            count[size_t(v)] = c;
            walk.pop_back();
            continue;
        }
        if (w >= 0 && count[size_t(w)] < 0.0)
            walk.push_back({w, FirstRead(tree, w, target), false});
    }
    total = count[size_t(tree.Root())];
}
