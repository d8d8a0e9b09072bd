#pragma once
// The music-sequence meta-event record: a type byte, three spare bytes, the data length and the
// data bytes, which run on past the declared one-byte array.

#include <cstddef>
#include <cstdint>

namespace platform {

struct MIDIMetaEvent {
    std::uint8_t metaEventType;
    std::uint8_t unused1;
    std::uint8_t unused2;
    std::uint8_t unused3;
    std::uint32_t dataLength;
    std::uint8_t data[1];
};

static_assert(sizeof(MIDIMetaEvent) == 12);
static_assert(offsetof(MIDIMetaEvent, dataLength) == 4);
static_assert(offsetof(MIDIMetaEvent, data) == 8);

} // namespace platform
