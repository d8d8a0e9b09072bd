#pragma once
// An error as the platform reports it: a domain, a code and a readable description.

#include <cstdint>
#include <string>

namespace platform {

inline constexpr const char* NSOSStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";

// Codes of NSCocoaErrorDomain for files: could not be read (for a reason other than those below),
// no permission to read, not a file of the expected kind, no such file, could not be written.
inline constexpr std::int64_t NSFileReadUnknownError = 256;
inline constexpr std::int64_t NSFileReadNoPermissionError = 257;
inline constexpr std::int64_t NSFileReadCorruptFileError = 259;
inline constexpr std::int64_t NSFileReadNoSuchFileError = 260;
inline constexpr std::int64_t NSFileWriteUnknownError = 512;

struct NSError {
    std::string domain;
    std::int64_t code = 0;
    std::string localizedDescription;

    // "Error Domain=<domain> Code=<code> \"<description>\"" — the platform's own rendering.
    std::string description() const
    {
        return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + localizedDescription + "\"";
    }
    friend bool operator==(const NSError&, const NSError&) = default;
};

} // namespace platform
