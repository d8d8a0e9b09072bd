/*
 * Keeps untyped pointers in a doubly linked chain of Item nodes that runs from first to last, with
 * current as one shared cursor. _Next, Rewind and the index lookups all move that cursor. Nodes
 * are taken and returned through newItem and releaseItem, from the pool set by setItemPool or else
 * from the heap. unlink is the one path that removes a single node. BeginArrayOperation copies the
 * pointers into the member CArray and empties the list, and EndArrayOperation must follow it to
 * push them back.
 */
#include "src/tools/CPointerList.h"

#include <new>

namespace Qvt {

void CPointerList::CArray::Clear()
{
    // Returns before touching count, which Alloc only sets once slots exist, so a CArray without
    // slots keeps count 0.
    if (pointers == nullptr)
        return;
    delete[] pointers;
    pointers = nullptr;
    count = 0;
}

void** CPointerList::CArray::Alloc(int n)
{
    Clear();
    if (n > 0) {
        // The trailing () sets every slot to null. nothrow turns a refused allocation into null,
        // which leaves count at 0 instead of throwing.
        pointers = new (std::nothrow) void*[static_cast<std::size_t>(n)]();
        if (pointers != nullptr)
            count = n;
    }
    return pointers;
}

CPointerList::CArray::~CArray() { Clear(); }

CPointerList::~CPointerList() { Clear(); }

CPointerList::Item* CPointerList::newItem()
{
    // A null result makes Push drop the pointer without recording it.
    return itemPool != nullptr ? itemPool->acquire() : new (std::nothrow) Item();
}

void CPointerList::releaseItem(Item* item)
{
    if (itemPool != nullptr)
        itemPool->release(item);
    else
        delete item;
}

void CPointerList::setItemPool(ItemPool* pool)
{
    // Emptied first so each node goes back to the pool or heap it came from, because releaseItem
    // chooses by the current itemPool.
    Clear();
    itemPool = pool;
}

void CPointerList::unlink(Item* item)
{
    // A node without prev is the head and one without next is the tail, so first and last move
    // instead. The cursor is not touched here: each caller resets it, or has already stepped past
    // this node.
    if (item->prev != nullptr)
        item->prev->next = item->next;
    else
        first = item->next;
    if (item->next != nullptr)
        item->next->prev = item->prev;
    else
        last = item->prev;
    releaseItem(item);
    --count;
}

CPointerList::Item* CPointerList::_Next()
{
    // Hands out the cursor's node and steps the cursor past it, so the cursor stands one node
    // after whatever was returned.
    Item* item = current;
    if (item != nullptr)
        current = item->next;
    return item;
}

int CPointerList::operator=(CPointerList& other)
{
    if (&other == this)
        return 0;
    Clear();
    // Walks the other list with that list's own cursor, which is why other is not const and ends
    // at its end.
    other.Rewind();
    while (Item* item = other._Next())
        Push(item->pointer);
    return 0;
}

void CPointerList::Assign(CPointerList& other)
{
    if (&other == this)
        return;
    *this = other;
    // Only the nodes go; the pointers now live in this list.
    other.Clear();
}

std::int32_t CPointerList::Count() { return count; }

void CPointerList::Clear()
{
    Item* item = first;
    while (item != nullptr) {
        // Read before releaseItem, which may hand the node back to the pool or delete it.
        Item* next = item->next;
        releaseItem(item);
        item = next;
    }
    first = last = current = nullptr;
    count = 0;
}

void CPointerList::Add(void* pointer) { Push(pointer); }

void CPointerList::Push(void* pointer)
{
    if (pointer == nullptr)
        return;
    Item* item = newItem();
    if (item == nullptr)
        return;
    item->pointer = pointer;
    item->prev = last;
    item->next = nullptr;
    if (last != nullptr)
        last->next = item;
    else
        first = item;
    last = item;
    // Appending moves the cursor onto the new node, so a walk in progress loses its place.
    current = item;
    ++count;
}

void* CPointerList::Pop()
{
    if (last == nullptr)
        return nullptr;
    Item* item = last;
    void* pointer = item->pointer;
    unlink(item);
    // unlink leaves the cursor alone, and it may still point at the released node.
    current = last;
    return pointer;
}

void CPointerList::Delete(void* pointer)
{
    if (pointer == nullptr)
        return;
    Rewind();
    while (Item* item = _Next()) {
        if (item->pointer == pointer) {
            unlink(item); // the cursor already stands on the item after it
            return;
        }
    }
}

void CPointerList::Delete(int index)
{
    if (index < 0 || index >= count)
        return;
    Rewind();
    Item* item = nullptr;
    // Takes index + 1 steps. For index 2, the third call returns the third node and leaves the
    // cursor on the fourth. The range check above guarantees every step finds a node.
    for (int i = 0; i <= index; ++i)
        item = _Next();
    unlink(item);
}

void* CPointerList::At(int index)
{
    if (count == 0 || index < 0 || index >= count)
        return nullptr;
    Rewind();
    Item* item = nullptr;
    for (int i = 0; i <= index; ++i)
        item = _Next();
    return item->pointer;
}

void* CPointerList::operator[](int index) { return At(index); }

void* CPointerList::First() { return first != nullptr ? first->pointer : nullptr; }

void* CPointerList::Last() { return last != nullptr ? last->pointer : nullptr; }

void* CPointerList::Next()
{
    Item* item = _Next();
    return item != nullptr ? item->pointer : nullptr;
}

void* CPointerList::Current() { return current != nullptr ? current->pointer : nullptr; }

void CPointerList::Rewind() { current = first; }

void** CPointerList::BeginArrayOperation()
{
    if (count == 0)
        return nullptr;
    // Slots are filled in list order before the list is emptied, and they stay in array until
    // EndArrayOperation.
    void** slots = array.Alloc(count);
    if (slots != nullptr) {
        int i = 0;
        for (Item* item = first; item != nullptr; item = item->next)
            slots[i++] = item->pointer;
    }
    Clear();
    return slots;
}

void CPointerList::EndArrayOperation()
{
    if (array.count <= 0)
        return;
    // Cleared first, so any pointers pushed between the two calls are dropped.
    Clear();
    for (int i = 0; i < array.count; ++i)
        Push(array.pointers[i]); // Push skips the slots set to null
    array.Clear();
}

} // namespace Qvt
