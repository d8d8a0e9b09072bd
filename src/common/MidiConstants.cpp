/*
 * Builds a meta event in a zeroed heap buffer sized for the record's fixed part plus the data, and
 * hands it out as a platform::MIDIMetaEvent pointer.
 */
#include "src/common/MidiConstants.h"

#include <cstdlib>
#include <cstring>

MyMetaEvent::MyMetaEvent(std::uint8_t type, const std::vector<std::uint8_t>& data)
    : size(12 + static_cast<std::int64_t>(data.size())),
      mem(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1)))
{
    auto* event = reinterpret_cast<platform::MIDIMetaEvent*>(mem);
    event->metaEventType = type;
    event->dataLength = static_cast<std::uint32_t>(data.size());
    // An empty vector's data() may be null, and memcpy must not receive a null pointer; calloc has
    // already zeroed everything else.
    if (!data.empty())
        std::memcpy(mem + offsetof(platform::MIDIMetaEvent, data), data.data(), data.size());
}

MyMetaEvent::~MyMetaEvent() { std::free(mem); }

void MyMetaEvent::withMIDIMetaEventPtr(const std::function<void(const platform::MIDIMetaEvent*)>& body) const
{
    body(reinterpret_cast<const platform::MIDIMetaEvent*>(mem));
}

void test_MyMetaEvent()
{
    MyMetaEvent event(0x7F, {0, 0, 0});
    event.withMIDIMetaEventPtr([](const platform::MIDIMetaEvent*) {});
}
