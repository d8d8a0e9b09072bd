#pragma once
// A doubly linked list of untyped pointers with a walking cursor. It owns its list items but never
// the objects the pointers point to. The list can be turned into a plain array for reordering
// (BeginArrayOperation/EndArrayOperation) and back.
//
// A list belongs to one thread at a time; no operation locks. Lists that run on the render thread
// take their items from a FixedPool (setItemPool) so that Push and the removals stay off the heap.

#include "src/tools/FixedPool.h"

#include <cstdint>

namespace Qvt {

class CPointerList {
public:
    struct Item {
        void* pointer = nullptr;
        Item* prev = nullptr;
        Item* next = nullptr;
    };
    using ItemPool = FixedPool<Item>;

    // The array of an array operation: `count` slots at `pointers`, or none.
    class CArray {
    public:
        CArray() = default;
        CArray(const CArray&) = delete;
        CArray& operator=(const CArray&) = delete;

        // Releases the slots; nothing when there are none. [any thread] One thread at a time.
        virtual void Clear();
        // Replaces the slots by `n` null slots (none for n < 1); returns them, or null. [any thread] One thread at a time.
        virtual void** Alloc(int n);
        // Releases the slots. [any thread] One thread at a time.
        virtual ~CArray();

        std::int32_t count = 0;
        void** pointers = nullptr;
    };

    CPointerList() = default;
    CPointerList(const CPointerList&) = delete;

    // The cursor's item, moving the cursor to the next one; null at the end. [any thread] One thread at a time.
    virtual Item* _Next();
    // Releases the items (not the pointed-to objects). [any thread] One thread at a time.
    virtual ~CPointerList();
    // Copies the other list's pointers in order (the other list's cursor ends at its end).
    // Assigning a list to itself leaves it as it is. Always 0. [any thread] One thread at a time.
    virtual int operator=(CPointerList& other);
    // As operator=, then empties the other list: the pointers move over. [any thread] One thread at a time.
    virtual void Assign(CPointerList& other);
    // Number of items. [any thread] One thread at a time.
    virtual std::int32_t Count();
    // Releases every item (not the pointed-to objects). [any thread] One thread at a time.
    virtual void Clear();
    // Same as Push. [any thread] One thread at a time.
    virtual void Add(void* pointer);
    // Appends `pointer` and makes it the cursor; a null pointer is refused. [any thread] One thread at a time.
    virtual void Push(void* pointer);
    // Removes the last item and returns its pointer (null for an empty list); the item before it
    // becomes the cursor. [any thread] One thread at a time.
    virtual void* Pop();
    // Removes the first item holding `pointer`; the cursor is left after it (at the end when no
    // item holds it). [any thread] One thread at a time.
    virtual void Delete(void* pointer);
    // Removes the item at `index` (0 … Count()-1); the cursor is left after it. [any thread] One thread at a time.
    virtual void Delete(int index);
    // The pointer at `index`, or null; the cursor is left after it. [any thread] One thread at a time.
    virtual void* At(int index);
    // Same as At. [any thread] One thread at a time.
    virtual void* operator[](int index);
    // The first or last pointer, or null; the cursor does not move. [any thread] One thread at a time.
    virtual void* First();
    virtual void* Last();
    // The cursor's pointer, moving the cursor on; null at the end (where it stays). [any thread] One thread at a time.
    virtual void* Next();
    // The cursor's pointer, or null at the end; the cursor does not move. [any thread] One thread at a time.
    virtual void* Current();
    // Puts the cursor on the first item. [any thread] One thread at a time.
    virtual void Rewind();
    // Moves the pointers into a new array of Count() slots and empties the list; null for an
    // empty list. The caller may reorder slots or null them to drop them. [any thread] One thread at a time.
    virtual void** BeginArrayOperation();
    // Rebuilds the list from the array's non-null slots, in slot order, and releases the array.
    // [any thread] One thread at a time.
    virtual void EndArrayOperation();

    // Items come from `pool` from now on (the heap for null). A list that holds items is emptied
    // first, so every item goes back where it came from. The pool must outlive the list's items.
    // [any thread but the render thread] One thread at a time.
    void setItemPool(ItemPool* pool);

protected:
    CArray array;
    Item* first = nullptr;
    Item* last = nullptr;
    Item* current = nullptr;
    std::int32_t count = 0;

private:
    Item* newItem();
    void releaseItem(Item* item);
    void unlink(Item* item);

    ItemPool* itemPool = nullptr;
};

} // namespace Qvt
