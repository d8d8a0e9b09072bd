/*
 * Out-of-line helpers for the audio-unit types: four-character codes to and from text, the text of
 * a component description, and the OS-status error.
 */
#include "platform/audiounit/AudioUnitTypes.h"

namespace platform {

std::string fourCCText(std::uint32_t code)
{
    std::string text(4, ' ');
    // Index 0 takes bits 24 to 31, so the first character comes from the most significant byte, as
    // fourCC packs it.
    for (int i = 0; i < 4; ++i)
        text[std::size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

bool parseFourCC(const std::string& text, std::uint32_t& code)
{
    if (text.size() != 4)
        return false;
    code = 0;
    // Each byte pushes the earlier ones left by eight, the inverse of fourCCText.
    for (char c : text)
        code = (code << 8) | std::uint8_t(c);
    return true;
}

std::string AudioComponentDescription::description() const
{
    return "AudioComponentDescription(componentType: " + std::to_string(componentType)
        + ", componentSubType: " + std::to_string(componentSubType)
        + ", componentManufacturer: " + std::to_string(componentManufacturer)
        + ", componentFlags: " + std::to_string(componentFlags)
        + ", componentFlagsMask: " + std::to_string(componentFlagsMask) + ")";
}

NSError makeOSStatusError(OSStatus code, std::string description)
{
    return NSError{NSOSStatusErrorDomain, code, std::move(description)};
}

} // namespace platform
