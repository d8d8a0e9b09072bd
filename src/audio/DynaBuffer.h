#pragma once
// A float array with 16-byte aligned storage that grows on demand: every buffer of the FFT frame
// engine and the processors built on it. Growing happens only when a processor is configured, never
// while samples flow.

#include <cstdint>

class DynaBuffer {
public:
    // Starts empty; a non-zero `size` is allocated at once. [while not rendering]
    explicit DynaBuffer(int size = 0);
    DynaBuffer(const DynaBuffer&) = delete;
    DynaBuffer& operator=(const DynaBuffer&) = delete;
    virtual ~DynaBuffer();

    // The storage, or null while empty. [any thread]
    virtual float* getBuffer();
    // The number of floats held; 0 while empty. [any thread]
    virtual std::int32_t getSize();
    // Same as allocate. [while not rendering]
    virtual float* ensure(int size);
    // Grows to `size` zeroed floats when larger than now, keeps a larger buffer as it is, and
    // releases the storage for size < 1. A failed allocation leaves the buffer empty.
    // [while not rendering]
    virtual float* allocate(int size);
    // Reallocates to exactly `size` zeroed floats whenever the size differs (releases for
    // size < 1). [while not rendering]
    virtual float* readjust(int size);
    // Zeroes every float held. [any thread] The owner's thread only.
    virtual void clear();
    // Releases the storage. [while not rendering]
    virtual void free();

    // Element i; the caller keeps i below getSize(). [any thread] The owner's thread only.
    float& operator[](int i) { return data[i]; }

protected:
    std::int32_t size = 0;
    float* data = nullptr;

private:
    float* reallocate(int size);
};
