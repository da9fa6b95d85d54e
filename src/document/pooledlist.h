#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QVector>
#include <utility>

#include "document/pathdatapool.h"

// The shared array behind a pooled list. It remembers the pool and key it
// is registered under, so that it can leave the pool when it is freed or
// about to be edited in place.
template <class T>
class PathArray : public QSharedData {
public:
    PathArray() = default;
    explicit PathArray(QVector<T> v) : items(std::move(v)) {}
    // A copy is private: unregistered and sharable; equal content, so the
    // digest holds for it too.
    PathArray(const PathArray& o) : QSharedData(), items(o.items), digest(o.digest) {}
    PathArray& operator=(const PathArray&) = delete;
    ~PathArray() { Unregister(); }

    void Unregister()
    {
        if (registeredIn && registeredIn->pool)
            registeredIn->pool->Forget(registeredKey, this);
        registeredIn.reset();
        registeredKey = 0;
    }
    bool IsRegistered() const { return registeredIn && registeredIn->pool; }

    QVector<T> items;
    // The content digest once asked for; emptied by every edit. Saving
    // and loading ask for it several times per path, and an MD5 of a long
    // list is not cheap. Only the user-interface thread asks.
    QByteArray digest;
    bool unsharable = false;
    PathPoolRef registeredIn;
    quint64 registeredKey = 0;
};

// A list of path elements on a reference-counted, copy-on-write array,
// together with the pool the list belongs to (or none). Copying a list
// shares the array; every edit goes through Edit(), which first makes the
// array private, so a path never changes another path's geometry.
template <class T>
class PooledList {
public:
    PooledList() : d_(new PathArray<T>) {}
    PooledList(std::initializer_list<T> items) : d_(new PathArray<T>(QVector<T>(items))) {}
    explicit PooledList(QVector<T> items) : d_(new PathArray<T>(std::move(items))) {}
    PooledList(const PooledList& o) : d_(o.Shareable()), pool_(o.pool_) {}
    PooledList& operator=(const PooledList& o)
    {
        if (this != &o) {
            d_ = o.Shareable();
            pool_ = o.pool_;
        }
        return *this;
    }

    int Size() const { return d_->items.size(); }
    bool IsEmpty() const { return d_->items.isEmpty(); }
    // Reads go through the const array: the writable QVector accessors
    // detach a vector that shares its data, so a read from two threads
    // would copy (and write) at once.
    const T& operator[](int i) const { return d_.constData()->items[i]; }
    const T& At(int i) const { return d_.constData()->items.at(i); }
    const T& Last() const { return d_.constData()->items.last(); }
    const QVector<T>& Items() const { return d_->items; }
    typename QVector<T>::const_iterator begin() const { return d_->items.cbegin(); }
    typename QVector<T>::const_iterator end() const { return d_->items.cend(); }

    // The elements for an in-place edit. A shared array is copied first; an
    // unshared one that is registered leaves its pool, because its digest
    // will no longer name its content.
    QVector<T>& Edit()
    {
        if (d_->ref.loadRelaxed() != 1)
            d_ = new PathArray<T>(*d_);
        else
            d_->Unregister();
        d_->digest.clear();
        return d_->items;
    }
    T& Edit(int i) { return Edit()[i]; }

    // Takes a new array of its own; the list then belongs to no pool.
    void Replace(QVector<T> items)
    {
        d_ = new PathArray<T>(std::move(items));
        pool_.reset();
    }

    // Holds the other list's array (copy-on-write, as a copy of the list
    // would) without joining its pool: for a derived list of equal content
    // that belongs to no pool. False, nothing changed, when the array is
    // registered in a pool or unsharable: sharing it would then make it
    // count, or cost a copy all the same.
    bool ShareArrayOf(const PooledList& o)
    {
        if (o.d_->unsharable || o.d_->IsRegistered())
            return false;
        d_ = o.d_;
        pool_.reset();
        return true;
    }

    // Empties the list, keeping the capacity of a private array.
    void Clear()
    {
        if (d_->ref.loadRelaxed() != 1)
            d_ = new PathArray<T>;
        else
            Edit().clear();
    }

    // The caller must not keep a reference from Edit() across this call.
    QByteArray Digest() const
    {
        if (d_->digest.isEmpty())
            d_->digest = PathListDigest(d_->items);
        return d_->digest;
    }
    PathDataPool* Pool() const { return pool_ ? pool_->pool : nullptr; }
    bool IsRegistered() const { return d_->IsRegistered(); }
    // Holders of the array: paths sharing it (the pool does not count).
    int RefCount() const { return d_->ref.loadRelaxed(); }
    bool SharesArrayWith(const PooledList& o) const { return d_ == o.d_; }
    const void* ArrayIdentity() const { return d_.data(); }

    // An unsharable array is copied element by element by every list copy
    // and refused by pools that find it under its digest.
    void SetUnsharable(bool on) { d_->unsharable = on; }
    bool IsUnsharable() const { return d_->unsharable; }

private:
    friend class PathDataPool;

    PathArray<T>* Shareable() const
    {
        if (d_->unsharable)
            return new PathArray<T>(QVector<T>(d_->items.cbegin(), d_->items.cend()));
        return d_.data();
    }

    QExplicitlySharedDataPointer<PathArray<T>> d_;
    PathPoolRef pool_;
};
