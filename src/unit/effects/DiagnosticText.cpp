#include "src/unit/effects/DiagnosticText.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace DiagnosticText {

std::string boolean(bool value) { return value ? "true" : "false"; }

std::string integer(std::int64_t value) { return std::to_string(value); }

std::string integer(std::uint64_t value) { return std::to_string(value); }

std::string number(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";

    // The shortest round-trip digits come as "d.ddde±x"; they are then laid out by magnitude.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const bool negative = scientific.front() == '-';
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (scientific[i] != '.')
            digits += scientific[i];
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    const std::string sign = negative ? "-" : "";

    if (exponent < -4 || exponent >= 16) {
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1)
            mantissa += "." + digits.substr(1);
        char exponentText[16];
        std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return sign + mantissa + exponentText;
    }
    if (exponent < 0)
        return sign + "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    const std::size_t whole = std::size_t(exponent) + 1;
    if (digits.size() <= whole)
        return sign + digits + std::string(whole - digits.size(), '0') + ".0";
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string textOrNone(const std::optional<std::string>& text) { return text ? *text : "none"; }

std::string optional(const std::optional<std::string>& valueText)
{
    return valueText ? "Optional(" + *valueText + ")" : "nil";
}

std::string block(bool present) { return optional(present ? std::optional<std::string>("(Function)") : std::nullopt); }

std::string handle(const void* pointer)
{
    char text[32];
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
    case Kind::Data: return "<" + std::to_string(value.asData()->size()) + " bytes>";
    case Kind::Date: return "<date " + number(value.asDate()->secondsSinceReferenceDate) + ">";
    case Kind::Array: {
        std::vector<std::string> texts;
        for (const auto& element : *value.asArray())
            texts.push_back(DiagnosticText::value(element));
        return array(texts);
    }
    case Kind::Dictionary: return dictionary(*value.asDictionary());
    }
    return {};
}

std::string dictionary(const platform::PropertyList::Dictionary& dictionary)
{
    if (dictionary.empty())
        return "[:]";
    std::string out = "[";
    bool first = true;
    for (const auto& [key, entry] : dictionary) {
        out += (first ? "" : ", ") + quoted(key) + ": " + value(entry);
        first = false;
    }
    return out + "]";
}

} // namespace DiagnosticText
