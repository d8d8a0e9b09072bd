/*
 * Checks the pointer list against a simple model of a vector plus a cursor index. A subclass walks
 * the raw links to verify that prev, next, first, last and count agree. Scripted tests pin down
 * the cursor rule of each operation, along with copying, moving and the array round trip. A seeded
 * run of 4000 random operations then compares list and model after every step. A last check
 * confirms that a reserved item pool serves pushes without heap allocation and that overflow goes
 * to the heap.
 */
#include "src/tools/CPointerList.h"

#include "tests/support/rt_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Exposes the links so the tests can check the list's invariants.
class InspectableList : public Qvt::CPointerList {
public:
    // Walks the links both ways; returns the pointers in order, failing on any broken link.
    std::vector<void*> contents() const
    {
        std::vector<void*> forward;
        const Item* previous = nullptr;
        for (const Item* item = first; item != nullptr; item = item->next) {
            // Each item's prev must be the item visited before it, so the forward walk also checks
            // the backward links.
            EXPECT_EQ(item->prev, previous);
            forward.push_back(item->pointer);
            previous = item;
            // Caps the walk so that a cycle in the links ends the loop instead of hanging the
            // test.
            if (forward.size() > 100000)
                break;
        }
        // After the walk, previous is the real tail, and the list's last must match it.
        EXPECT_EQ(previous, last);
        EXPECT_EQ(static_cast<int>(forward.size()), count);
        // The first and last pointers must be null exactly when the count is zero.
        EXPECT_EQ(first == nullptr, count == 0);
        EXPECT_EQ(last == nullptr, count == 0);
        return forward;
    }
    // Position of the cursor's item, or -1 when the cursor is at the end.
    int cursorPosition() const
    {
        int position = 0;
        for (const Item* item = first; item != nullptr; item = item->next, ++position) {
            if (item == current)
                return position;
        }
        // Falling off the end is only right when current is null, the at-end state.
        EXPECT_EQ(current, nullptr) << "the cursor points at an item outside the list";
        return -1;
    }
};

// What the list should hold: the pointers in order and the cursor's position (-1 at the end).
struct Model {
    std::vector<void*> items;
    int cursor = -1;

    // Puts the cursor at position, or at the end past the last item: with 3 items, position 3
    // gives -1.
    void atOrEnd(int position) { cursor = position < static_cast<int>(items.size()) ? position : -1; }
};

// The list's own copy operator (a derived class would otherwise hide it).
int copyInto(Qvt::CPointerList& target, Qvt::CPointerList& source) { return target = source; }

// Distinct non-null fake pointers, 16 apart from 0x1000: p(2) is 0x1020.
void* p(int i) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1000 + 16 * i)); }

void expectMatches(const InspectableList& list, const Model& model, int step)
{
    EXPECT_EQ(list.contents(), model.items) << "step " << step;
    EXPECT_EQ(list.cursorPosition(), model.cursor) << "step " << step;
}

} // namespace

TEST(CPointerList, CursorRulesOfTheSingleOperations)
{
    InspectableList list;
    // Null is refused, and every read of an empty list yields null.
    list.Push(nullptr);
    EXPECT_EQ(list.Count(), 0) << "a null pointer is refused";
    EXPECT_EQ(list.Pop(), nullptr);
    EXPECT_EQ(list.At(0), nullptr);
    EXPECT_EQ(list.BeginArrayOperation(), nullptr);

    list.Push(p(1));
    EXPECT_EQ(list.Next(), p(1)) << "the new item is the cursor";
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Next(), nullptr) << "the cursor stays at the end";
    list.Rewind();
    EXPECT_EQ(list.Current(), p(1));

    list.Push(p(2));
    list.Push(p(1));
    list.Push(p(3));
    // The list holds 1,2,1,3; Delete removes only the first p(1) and leaves the cursor on the next
    // item, p(2).
    list.Delete(p(1));
    EXPECT_EQ(list.contents(), (std::vector<void*>{p(2), p(1), p(3)})) << "only the first occurrence goes";
    EXPECT_EQ(list.Current(), p(2)) << "the cursor is left after the removed item";
    list.Delete(p(9));
    EXPECT_EQ(list.Current(), nullptr) << "a pointer not held moves the cursor to the end";
    EXPECT_EQ(list.Count(), 3);

    // At(1) returns the item and leaves the cursor on the one after it, p(3); operator[] moves it
    // the same way, so after [2] it is at the end.
    EXPECT_EQ(list.At(1), p(1));
    EXPECT_EQ(list.Current(), p(3));
    EXPECT_EQ(list[2], p(3));
    EXPECT_EQ(list.Current(), nullptr);
    EXPECT_EQ(list.At(3), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);

    EXPECT_EQ(list.Pop(), p(3));
    EXPECT_EQ(list.Current(), p(1)) << "the new last item becomes the cursor";
    EXPECT_EQ(list.First(), p(2));
    EXPECT_EQ(list.Last(), p(1));
    // Delete(0) removes index 0, which is p(2); index 5 is out of range and changes nothing.
    list.Delete(0);
    list.Delete(5);
    EXPECT_EQ(list.contents(), (std::vector<void*>{p(1)}));
    EXPECT_EQ(list.Pop(), p(1));
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    EXPECT_EQ(list.Current(), nullptr);
}

TEST(CPointerList, CopyMoveAndArrayOperations)
{
    InspectableList source;
    InspectableList target;
    for (int i = 1; i <= 4; ++i)
        source.Push(p(i));
    target.Push(p(9));

    // Copying returns 0 and replaces the target's p(9) with the four source items, leaving the
    // target's cursor on its last item.
    EXPECT_EQ(copyInto(target, source), 0);
    EXPECT_EQ(target.contents(), source.contents());
    EXPECT_EQ(source.Current(), nullptr) << "copying walks the source to its end";
    EXPECT_EQ(target.Current(), p(4));

    copyInto(target, target);
    EXPECT_EQ(target.Count(), 4) << "assigning a list to itself keeps it";
    target.Assign(target);
    EXPECT_EQ(target.Count(), 4);

    InspectableList moved;
    // Assign moves the items: the source ends up empty.
    moved.Assign(source);
    EXPECT_EQ(moved.contents(), (std::vector<void*>{p(1), p(2), p(3), p(4)}));
    EXPECT_EQ(source.Count(), 0);

    // BeginArrayOperation hands the items over as an array of Count slots and empties the list
    // until EndArrayOperation.
    void** slots = moved.BeginArrayOperation();
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(moved.Count(), 0) << "the contents live in the array meanwhile";
    std::reverse(slots, slots + 4);
    // After the reverse to 4,3,2,1, nulling slot 1 drops p(3); EndArrayOperation rebuilds the list
    // from the non-null slots in order.
    slots[1] = nullptr;
    moved.EndArrayOperation();
    EXPECT_EQ(moved.contents(), (std::vector<void*>{p(4), p(2), p(1)}));
    moved.EndArrayOperation();
    EXPECT_EQ(moved.Count(), 3) << "without an array nothing changes";
}

TEST(CPointerList, RandomOperationsAgreeWithAModel)
{
    // A fixed seed makes a failing step reproducible.
    std::mt19937 random(20261214);
    InspectableList list;
    InspectableList other;
    Model model;
    Model otherModel;
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    for (int step = 0; step < 4000; ++step) {
        const int size = static_cast<int>(model.items.size());
        // Of the twelve cases, three are Push and two are Next; each case updates the model by the
        // cursor rule the list is expected to follow.
        switch (pick(12)) {
        case 0:
        case 1:
        case 2: {
            // One push in ten tries null, which the list refuses, so the model grows only on
            // non-null; pick(8) repeats pointers, which tests duplicates.
            void* pointer = pick(10) == 0 ? nullptr : p(pick(8));
            list.Push(pointer);
            if (pointer != nullptr) {
                model.items.push_back(pointer);
                model.cursor = size;
            }
            break;
        }
        case 3: {
            void* expected = size == 0 ? nullptr : model.items.back();
            EXPECT_EQ(list.Pop(), expected) << "step " << step;
            if (size > 0) {
                model.items.pop_back();
                // Pop leaves the cursor on the new last item: with 5 items that is index 3, and
                // with 1 item size-2 is -1, the end.
                model.cursor = size - 2;
            }
            break;
        }
        case 4: {
            // pick(10) reaches p(8) and p(9), which are never pushed, so deleting a pointer that
            // is not held is exercised.
            void* pointer = p(pick(10));
            list.Delete(pointer);
            auto found = std::find(model.items.begin(), model.items.end(), pointer);
            if (found == model.items.end()) {
                model.cursor = -1;
            } else {
                const int position = static_cast<int>(found - model.items.begin());
                model.items.erase(found);
                // On a hit, the cursor moves to the item that followed the removed one, or to the
                // end.
                model.atOrEnd(position);
            }
            break;
        }
        case 5: {
            // Indexes run from -1 to size+1, so both out-of-range sides come up; such deletes
            // leave the model untouched.
            const int index = pick(size + 3) - 1;
            list.Delete(index);
            if (index >= 0 && index < size) {
                model.items.erase(model.items.begin() + index);
                model.atOrEnd(index);
            }
            break;
        }
        case 6: {
            const int index = pick(size + 3) - 1;
            void* expected = index >= 0 && index < size ? model.items[static_cast<std::size_t>(index)] : nullptr;
            EXPECT_EQ(list.At(index), expected) << "step " << step;
            // A hit moves the cursor past the returned item; a miss leaves it where it was.
            if (expected != nullptr)
                model.atOrEnd(index + 1);
            break;
        }
        case 7:
        case 8: {
            // Next returns the cursor's item and then advances; at the end it returns null and
            // stays put.
            void* expected = model.cursor >= 0 ? model.items[static_cast<std::size_t>(model.cursor)] : nullptr;
            EXPECT_EQ(list.Next(), expected) << "step " << step;
            if (model.cursor >= 0)
                model.atOrEnd(model.cursor + 1);
            break;
        }
        case 9:
            list.Rewind();
            model.atOrEnd(0);
            break;
        case 10: {
            void** slots = list.BeginArrayOperation();
            EXPECT_EQ(slots == nullptr, size == 0);
            std::vector<void*> kept;
            for (int i = 0; slots != nullptr && i < size; ++i) {
                // About a quarter of the slots are nulled, and kept records the survivors in
                // order.
                if (pick(4) == 0)
                    slots[i] = nullptr;
                else
                    kept.push_back(slots[i]);
            }
            list.EndArrayOperation();
            model.items = kept;
            // After the array round trip the cursor sits on the last kept item.
            model.cursor = kept.empty() ? -1 : static_cast<int>(kept.size()) - 1;
            break;
        }
        case 11:
            if (pick(2) == 0) {
                // Copying leaves the copy's cursor on its last item and moves the source's cursor
                // to the end.
                copyInto(other, list);
                otherModel.items = model.items;
                otherModel.cursor = model.items.empty() ? -1 : size - 1;
                model.cursor = -1;
            } else {
                // Assign moves other's items in, so the other model is reset to empty.
                list.Assign(other);
                model.items = otherModel.items;
                model.cursor = model.items.empty() ? -1 : static_cast<int>(model.items.size()) - 1;
                otherModel = Model{};
            }
            expectMatches(other, otherModel, step);
            break;
        }
        expectMatches(list, model, step);
        EXPECT_EQ(list.First(), model.items.empty() ? nullptr : model.items.front());
        EXPECT_EQ(list.Last(), model.items.empty() ? nullptr : model.items.back());
        // Stops at the first failing step so one divergence does not flood the output with
        // thousands of follow-on failures.
        if (::testing::Test::HasFailure())
            break;
    }
    list.Clear();
    EXPECT_EQ(list.contents(), std::vector<void*>{});
    EXPECT_EQ(list.Current(), nullptr);
}

TEST(CPointerList, PooledItemsLeaveTheHeapAloneAndOverflowToIt)
{
    // Skipped in sanitizer builds, where the allocation probe is compiled out.
    ORV_REQUIRE_RT_PROBES();
    Qvt::CPointerList::ItemPool pool;
    // Reserving allocates the 64 items up front, outside the counted span.
    ASSERT_TRUE(pool.reserve(64));
    InspectableList list;
    list.setItemPool(&pool);
    {
        // The counter lives only for the rounds, so the reserve and setItemPool are not counted.
        orv::test::AllocationCounter allocations;
        // Each round uses all 64 pooled items, removes two, then clears, so every item is back in
        // the pool before the next round.
        for (int round = 0; round < 10; ++round) {
            for (int i = 0; i < 64; ++i)
                list.Push(p(i));
            list.Delete(p(5));
            list.Pop();
            list.Clear();
        }
        EXPECT_EQ(allocations.count(), 0u);
    }
    // Every pooled item has been returned after the rounds.
    EXPECT_EQ(pool.available(), 64);

    // Past the reserve the heap serves, and those items go back to the heap.
    for (int i = 0; i < 70; ++i)
        list.Push(p(i));
    EXPECT_EQ(list.contents().size(), 70u);
    // The first 64 items came from the pool and the other 6 from the heap.
    EXPECT_EQ(pool.available(), 0);
    list.Clear();
    // Clear returns only the pooled items to the pool, so 64 are available again, not 70.
    EXPECT_EQ(pool.available(), 64);
}
