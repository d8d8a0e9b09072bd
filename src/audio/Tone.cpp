/*
 * Keeps a tone's bin records in its pointer list and returns each record to where it came from:
 * the record pool when one is set, else the heap. usePools clears before switching, so records
 * never go back to the wrong source.
 */
#include "src/audio/Tone.h"

#include <new>

Tone::~Tone() { clear(); }

void Tone::clear()
{
    if (bins.Count() == 0)
        return;
    bins.Rewind();
    while (void* record = bins.Next()) {
        auto* bin = static_cast<ToneBin*>(record);
        if (recordPool != nullptr)
            recordPool->release(bin);
        else
            delete bin;
    }
    bins.Clear();
}

float Tone::getSum()
{
    float sum = 0.0f;
    bins.Rewind();
    while (void* record = bins.Next())
        sum += static_cast<ToneBin*>(record)->magnitude;
    return sum;
}

void Tone::file(float magnitude, float frequency, float phase)
{
    ToneBin* bin = recordPool != nullptr ? recordPool->acquire() : new (std::nothrow) ToneBin();
    if (bin == nullptr)
        return;
    bin->magnitude = magnitude;
    bin->frequency = frequency;
    bin->phase = phase;
    const int before = bins.Count();
    bins.Push(bin);
    // Push adds nothing when the item pool is empty, so the record that was not listed is returned
    // at once.
    if (bins.Count() == before) { // no list item could be had
        if (recordPool != nullptr)
            recordPool->release(bin);
        else
            delete bin;
    }
}

void Tone::usePools(ToneBinPool* records, Qvt::CPointerList::ItemPool* items)
{
    clear();
    recordPool = records;
    bins.setItemPool(items);
}
