/*
 * Turns values into the text shown in the console reports. Single values each get one function.
 * Lists and property-list values are built by combining those functions. array() only joins texts
 * that are already formatted, so numberArray() and textArray() first format each element with
 * integer() or quoted(). value() and dictionary() call each other to walk nested property lists,
 * quoting every string and key along the way. Each function builds a new string from its arguments
 * alone and keeps no state.
 */
#include "src/unit/effects/DiagnosticText.h"

#include "src/common/DecimalText.h"

#include <cinttypes>
#include <cstdio>

namespace DiagnosticText {

std::string boolean(bool value) { return value ? "true" : "false"; }

std::string integer(std::int64_t value) { return std::to_string(value); }

std::string integer(std::uint64_t value) { return std::to_string(value); }

std::string number(double value) { return shortestDecimalText(value); }

std::string textOrNone(const std::optional<std::string>& text) { return text ? *text : "none"; }

std::string optional(const std::optional<std::string>& valueText)
{
    return valueText ? "Optional(" + *valueText + ")" : "nil";
}

// A present block reads "Optional((Function))" and an absent one reads "nil", because the fixed
// text goes through optional().
std::string block(bool present) { return optional(present ? std::optional<std::string>("(Function)") : std::nullopt); }

std::string handle(const void* pointer)
{
    char text[32];
    // The width 16 with zero fill gives a fixed length, so a null pointer reads
    // "0x0000000000000000". The 32-byte buffer holds "0x", 16 digits and the terminator with room
    // to spare.
    std::snprintf(text, sizeof text, "0x%016" PRIxPTR, reinterpret_cast<std::uintptr_t>(pointer));
    return text;
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[16];
                std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string array(const std::vector<std::string>& elementTexts)
{
    std::string out = "[";
    for (std::size_t i = 0; i < elementTexts.size(); ++i)
        out += (i ? ", " : "") + elementTexts[i];
    return out + "]";
}

std::string numberArray(const std::vector<std::int64_t>& numbers)
{
    std::vector<std::string> texts;
    texts.reserve(numbers.size());
    for (const auto n : numbers)
        texts.push_back(integer(n));
    return array(texts);
}

std::string textArray(const std::vector<std::string>& texts)
{
    std::vector<std::string> quotedTexts;
    quotedTexts.reserve(texts.size());
    for (const auto& text : texts)
        quotedTexts.push_back(quoted(text));
    return array(quotedTexts);
}

std::string value(const platform::PropertyList& value)
{
    using Kind = platform::PropertyList::Kind;
    switch (value.kind()) {
    case Kind::String: return quoted(*value.asString());
    case Kind::Integer: return integer(*value.asInteger());
    case Kind::Real: return number(*value.asReal());
    case Kind::Boolean: return boolean(*value.asBoolean());
    // Data and dates show only their size or their seconds, never their contents.
    case Kind::Data: return "<" + std::to_string(value.asData()->size()) + " bytes>";
    case Kind::Date: return "<date " + number(value.asDate()->secondsSinceReferenceDate) + ">";
    case Kind::Array: {
        std::vector<std::string> texts;
        // Inside this function the parameter named value hides the function itself, so the
        // recursive call needs the namespace-qualified name.
        for (const auto& element : *value.asArray())
            texts.push_back(DiagnosticText::value(element));
        return array(texts);
    }
    case Kind::Dictionary: return dictionary(*value.asDictionary());
    }
    // Reached only for a kind outside the enumerators above, and it yields an empty text.
    return {};
}

std::string dictionary(const platform::PropertyList::Dictionary& dictionary)
{
    // An empty dictionary reads "[:]", which keeps it apart from an empty list's "[]".
    if (dictionary.empty())
        return "[:]";
    std::string out = "[";
    bool first = true;
    for (const auto& [key, entry] : dictionary) {
        // A nested dictionary or list entry goes back through value(), which may call dictionary()
        // again for the next level.
        out += (first ? "" : ", ") + quoted(key) + ": " + value(entry);
        first = false;
    }
    return out + "]";
}

} // namespace DiagnosticText
