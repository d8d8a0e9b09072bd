#pragma once
// An error as the platform reports it: a domain, a code and a readable description.

#include <cstdint>
#include <string>

namespace platform {

inline constexpr const char* NSOSStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";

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
