#pragma once
// The value texts of the limiter's console reports: how a Boolean, a number, an absent value, a
// list or a dictionary reads on the console. Every report line is a label followed directly by one
// of these texts, so all three reports read the same way.
//
// Pure functions of their arguments. [any thread]

#include "platform/foundation/PropertyList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DiagnosticText {

// "true" or "false".
std::string boolean(bool value);

// Decimal digits, a minus sign before a negative value.
std::string integer(std::int64_t value);
std::string integer(std::uint64_t value);
inline std::string integer(std::int32_t value) { return integer(std::int64_t{value}); }
inline std::string integer(std::uint32_t value) { return integer(std::uint64_t{value}); }

// The shortest decimal text that reads back as the same double. Plain notation, with at least one
// digit after the point, for magnitudes from 1e-4 up to (not including) 1e16 and for zero
// ("0.0", "0.5", "48000.0"); exponent notation otherwise ("1e-05", "2.5e+16"); "inf", "-inf", "nan".
std::string number(double value);

// The text itself, or "none" when there is none.
std::string textOrNone(const std::optional<std::string>& text);

// "nil", or the present value's text in the optional notation: "Optional(<text>)".
std::string optional(const std::optional<std::string>& valueText);

// A block: "nil" when absent, otherwise the text of a present function in the optional notation.
std::string block(bool present);

// A handle: "0x" and 16 lower-case hexadecimal digits of the pointer value, zero-padded.
std::string handle(const void* pointer);

// A text as it stands inside a list: in double quotes, with quotes, backslashes and control
// characters escaped.
std::string quoted(const std::string& text);

// Element texts in square brackets, separated by ", "; "[]" when empty.
std::string array(const std::vector<std::string>& elementTexts);
// A list of numbers, each in decimal.
std::string numberArray(const std::vector<std::int64_t>& numbers);
// A list of texts, each quoted.
std::string textArray(const std::vector<std::string>& texts);

// The description of a property-list value as it stands inside a dictionary or list: texts
// quoted, integers in decimal, reals as number(), Booleans as boolean(), lists and dictionaries
// nested, data as "<n bytes>", dates as "<date s>" in seconds since the reference date.
std::string value(const platform::PropertyList& value);

// ["key": value, …] in the dictionary's own order, each key quoted; "[:]" when empty.
std::string dictionary(const platform::PropertyList::Dictionary& dictionary);

} // namespace DiagnosticText
