/*
 * Keeps one zeroed, 16-byte aligned float array whose old storage is always released before new
 * storage is taken, so growing discards the old contents and a failed allocation leaves the buffer
 * empty.
 */
#include "src/audio/DynaBuffer.h"

#include <cstring>
#include <new>

namespace {
// The aligned new and delete must be given the same alignment value.
constexpr std::align_val_t kAlignment{16};
}

DynaBuffer::DynaBuffer(int initialSize)
{
    if (initialSize != 0)
        allocate(initialSize);
}

DynaBuffer::~DynaBuffer() { DynaBuffer::free(); }

float* DynaBuffer::getBuffer() { return data; }

std::int32_t DynaBuffer::getSize() { return size; }

float* DynaBuffer::ensure(int newSize) { return allocate(newSize); }

float* DynaBuffer::allocate(int newSize)
{
    if (newSize == size)
        return data;
    if (newSize < 1) {
        free();
        return data;
    }
    if (newSize > size)
        return reallocate(newSize);
    // Example: allocate(4) on an 8-float buffer returns the same 8 floats, and getSize() stays 8.
    return data; // a smaller request keeps the larger buffer
}

float* DynaBuffer::readjust(int newSize)
{
    if (newSize == size)
        return data;
    if (newSize < 1) {
        free();
        return data;
    }
    return reallocate(newSize);
}

float* DynaBuffer::reallocate(int newSize)
{
    free();
    auto* storage = static_cast<float*>(
        ::operator new(sizeof(float) * static_cast<std::size_t>(newSize), kAlignment, std::nothrow));
    if (storage == nullptr)
        return nullptr;
    std::memset(storage, 0, sizeof(float) * static_cast<std::size_t>(newSize));
    data = storage;
    size = newSize;
    return data;
}

void DynaBuffer::clear()
{
    if (data != nullptr)
        std::memset(data, 0, sizeof(float) * static_cast<std::size_t>(size));
}

void DynaBuffer::free()
{
    if (data != nullptr)
        ::operator delete(data, kAlignment, std::nothrow);
    data = nullptr;
    size = 0;
}
