#pragma once
// A pool of preallocated records for code that must not touch the heap while it runs (the render
// thread). Storage is reserved beforehand; acquire() and release() then only move pointers on a
// free list. When the reserve runs out, acquire() falls back to the heap so results never change,
// and release() gives such a record back to the heap.

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace Qvt {

template <typename T>
class FixedPool {
public:
    FixedPool() = default;
    FixedPool(const FixedPool&) = delete;
    FixedPool& operator=(const FixedPool&) = delete;
    // Every record must have been released before the pool dies.
    ~FixedPool() = default;

    // Makes sure at least `records` records are held in reserve storage. Records already handed
    // out stay valid: growth adds a new block. Returns false when the storage cannot be had.
    // [while not rendering] Never while acquire/release run on another thread.
    bool reserve(int records)
    {
        if (records <= capacity_)
            return true;
        const int extra = records - capacity_;
        std::unique_ptr<T[]> block(new (std::nothrow) T[static_cast<std::size_t>(extra)]());
        if (!block)
            return false;
        try {
            freeList_.reserve(static_cast<std::size_t>(records));
            blocks_.push_back(Block{std::move(block), extra});
        } catch (const std::bad_alloc&) {
            return false;
        }
        T* base = blocks_.back().records.get();
        for (int i = extra - 1; i >= 0; --i)
            freeList_.push_back(base + i);
        capacity_ = records;
        return true;
    }

    // A value-initialised record, or null when neither the reserve nor the heap has one.
    // Allocation-free while the reserve lasts. [any thread] The pool's owning thread only.
    T* acquire()
    {
        if (freeList_.empty())
            return new (std::nothrow) T();
        T* record = freeList_.back();
        freeList_.pop_back();
        *record = T();
        return record;
    }

    // Takes back a record from acquire(); null is ignored. [any thread] The pool's owning thread only.
    void release(T* record)
    {
        if (record == nullptr)
            return;
        if (owns(record))
            freeList_.push_back(record); // never grows: capacity was reserved for every record
        else
            delete record;
    }

    int capacity() const { return capacity_; }
    int available() const { return static_cast<int>(freeList_.size()); }

private:
    struct Block {
        std::unique_ptr<T[]> records;
        int size;
    };

    bool owns(const T* record) const
    {
        const std::less<const T*> before;
        for (const Block& block : blocks_) {
            const T* begin = block.records.get();
            if (!before(record, begin) && before(record, begin + block.size))
                return true;
        }
        return false;
    }

    std::vector<Block> blocks_;
    std::vector<T*> freeList_;
    int capacity_ = 0;
};

} // namespace Qvt
