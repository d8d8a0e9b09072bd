#include "platform/foundation/PropertyListStructureCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform::propertylist {

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;

std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = (value << 8) | p[i];
    return value;
}

// The binary form: a header, the objects, a table of object offsets and a trailer. Each object
// starts with a marker byte: the type in the high nibble, a count or size in the low one (0xF: the
// count follows as an integer object).
class BinaryWalker {
public:
    BinaryWalker(std::span<const std::uint8_t> bytes, const StructureLimits& limits) : bytes_(bytes), limits_(limits) {}

    std::optional<std::string> check()
    {
        if (bytes_.size() < kBinaryMagic.size() + kTrailerSize)
            return "the binary property list is truncated";
        const std::uint8_t* trailer = bytes_.data() + bytes_.size() - kTrailerSize;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
        const std::uint64_t top = readBigEndian(trailer + 16, 8);
        tableOffset_ = readBigEndian(trailer + 24, 8);
        const std::size_t end = bytes_.size() - kTrailerSize;
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || objectCount == 0 ||
            objectCount > end || top >= objectCount || tableOffset_ < kBinaryMagic.size() || tableOffset_ > end ||
            objectCount > (end - tableOffset_) / offsetSize_)
            return "the binary property list has a damaged trailer";
        // The offset table ends where the trailer begins; anything between was never written by
        // a property-list writer (the tail of another file, say).
        if (tableOffset_ + objectCount * offsetSize_ != end)
            return "bytes follow the end of the property list";
        objectCount_ = static_cast<std::size_t>(objectCount);
        return walk(static_cast<std::size_t>(top));
    }

private:
    struct Object {
        std::size_t childStart = 0; // position of the first reference in the file
        std::size_t childCount = 0;
        std::uint64_t textBytes = 0; // of a string (in UTF-8, as the parser converts it) or data
    };

    std::optional<std::size_t> offsetOf(std::size_t index) const
    {
        const std::uint64_t offset = readBigEndian(bytes_.data() + tableOffset_ + index * offsetSize_, offsetSize_);
        if (offset < kBinaryMagic.size() || offset >= tableOffset_)
            return std::nullopt;
        return static_cast<std::size_t>(offset);
    }

    // The count of the object whose marker is at `at`; `next` is moved past the marker and count.
    std::optional<std::uint64_t> countAt(std::size_t at, std::size_t& next) const
    {
        const std::uint8_t low = bytes_[at] & 0x0F;
        next = at + 1;
        if (low != 0x0F)
            return low;
        if (next >= tableOffset_ || (bytes_[next] & 0xF0) != 0x10)
            return std::nullopt;
        const std::size_t size = std::size_t(1) << (bytes_[next] & 0x0F);
        if (size > 8 || next + 1 + size > tableOffset_)
            return std::nullopt;
        const std::uint64_t count = readBigEndian(bytes_.data() + next + 1, size);
        next += 1 + size;
        return count;
    }

    // Reads object `index`: strings are checked for NUL and measured, data measured, containers
    // give their references.
    std::optional<std::string> readObject(std::size_t index, Object& object) const
    {
        const auto at = offsetOf(index);
        if (!at)
            return "an object offset lies outside the objects";
        const std::uint8_t type = bytes_[*at] >> 4;
        std::size_t next = 0;
        switch (type) {
        case 0x1: { // integer: 1, 2, 4 or 8 bytes, or 16 of which the parser keeps only the lower 8
            const std::size_t size = std::size_t(1) << (bytes_[*at] & 0x0F);
            if (size != 16)
                return std::nullopt; // the parser checks the other sizes
            if (*at + 1 + size > tableOffset_)
                return "an integer runs past the objects";
            const std::uint64_t upper = readBigEndian(bytes_.data() + *at + 1, 8);
            const std::uint64_t lower = readBigEndian(bytes_.data() + *at + 9, 8);
            const bool fits = upper == (lower > std::uint64_t(INT64_MAX) ? UINT64_MAX : 0);
            if (!fits)
                return "an integer lies outside the range of 64-bit integers";
            return std::nullopt;
        }
        case 0x5:   // ASCII string
        case 0x6: { // UTF-16 string
            const auto count = countAt(*at, next);
            const std::uint64_t unit = type == 0x5 ? 1 : 2;
            if (!count || *count > (tableOffset_ - next) / unit)
                return "a string runs past the objects";
            const std::uint8_t* p = bytes_.data() + next;
            for (std::uint64_t i = 0; i < *count; ++i)
                if (type == 0x5 ? p[i] == 0 : (p[2 * i] == 0 && p[2 * i + 1] == 0))
                    return "a string holds a NUL character";
            object.textBytes = type == 0x5 ? *count : utf8BytesOfUtf16(p, static_cast<std::size_t>(*count));
            return std::nullopt;
        }
        case 0x4: { // data
            const auto count = countAt(*at, next);
            if (count && *count <= tableOffset_ - next)
                object.textBytes = *count; // (the parser refuses data that runs past the objects)
            return std::nullopt;
        }
        case 0xA:   // array
        case 0xC:   // set
        case 0xD: { // dictionary: keys, then values
            const auto count = countAt(*at, next);
            const std::uint64_t perEntry = type == 0xD ? 2 : 1;
            if (!count || *count > (tableOffset_ - next) / refSize_ / perEntry)
                return "a container runs past the objects";
            object.childStart = next;
            object.childCount = static_cast<std::size_t>(*count * perEntry);
            return std::nullopt;
        }
        default:
            return std::nullopt; // reals, dates, booleans: the parser checks their sizes
        }
    }

    // The length in UTF-8 of `units` big-endian UTF-16 units, as the parser converts them: a pair
    // of surrogates gives four bytes.
    static std::uint64_t utf8BytesOfUtf16(const std::uint8_t* p, std::size_t units)
    {
        std::uint64_t length = 0;
        for (std::size_t i = 0; i < units; ++i) {
            const unsigned unit = unsigned(p[2 * i]) << 8 | p[2 * i + 1];
            length += unit < 0x80 ? 1 : unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF) ? 2 : 3;
        }
        return length;
    }

    // Depth-first from the top object with an explicit stack: depth and unfolded size (values,
    // and bytes of strings and data) of every object once, loops found on the way. The parser
    // copies a shared object once per reference to it, so an object's size counts each child's
    // whole size once per reference.
    std::optional<std::string> walk(std::size_t top)
    {
        enum : std::uint8_t { unseen, open, done };
        std::vector<std::uint8_t> state(objectCount_, unseen);
        std::vector<std::uint32_t> depth(objectCount_, 0);
        std::vector<std::uint64_t> values(objectCount_, 0);
        std::vector<std::uint64_t> textBytes(objectCount_, 0);
        struct Frame {
            std::size_t index;
            Object object;
            std::size_t nextChild;
        };
        std::vector<Frame> stack;
        auto enter = [&](std::size_t index) -> std::optional<std::string> {
            Object object;
            if (auto problem = readObject(index, object))
                return problem;
            if (stack.size() >= static_cast<std::size_t>(limits_.maxDepth))
                return "the property list is nested deeper than " + std::to_string(limits_.maxDepth) + " levels";
            state[index] = open;
            stack.push_back({index, object, 0});
            return std::nullopt;
        };
        if (auto problem = enter(top))
            return problem;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.nextChild < frame.object.childCount) {
                const std::uint64_t child =
                    readBigEndian(bytes_.data() + frame.object.childStart + frame.nextChild * refSize_, refSize_);
                ++frame.nextChild;
                if (child >= objectCount_)
                    return "a reference names no object";
                if (state[child] == open)
                    return "the property list refers to itself";
                if (state[child] == unseen)
                    if (auto problem = enter(static_cast<std::size_t>(child)))
                        return problem;
                continue;
            }
            // All children are done: this object's depth and size follow from theirs.
            std::uint32_t deepest = 0;
            std::uint64_t total = 1;
            std::uint64_t text = std::min<std::uint64_t>(frame.object.textBytes, limits_.maxTextBytes + 1);
            for (std::size_t i = 0; i < frame.object.childCount; ++i) {
                const auto child = static_cast<std::size_t>(
                    readBigEndian(bytes_.data() + frame.object.childStart + i * refSize_, refSize_));
                deepest = std::max(deepest, depth[child]);
                total = std::min<std::uint64_t>(total + values[child], limits_.maxValues + 1);
                text = std::min<std::uint64_t>(text + textBytes[child], limits_.maxTextBytes + 1);
            }
            depth[frame.index] = deepest + 1;
            values[frame.index] = total;
            textBytes[frame.index] = text;
            if (depth[frame.index] > static_cast<std::uint32_t>(limits_.maxDepth))
                return "the property list is nested deeper than " + std::to_string(limits_.maxDepth) + " levels";
            if (total > limits_.maxValues)
                return "the property list holds more than " + std::to_string(limits_.maxValues) + " values";
            if (text > limits_.maxTextBytes)
                return "the property list holds more than " + std::to_string(limits_.maxTextBytes) +
                       " bytes of strings and data";
            state[frame.index] = done;
            stack.pop_back();
        }
        return std::nullopt;
    }

    std::span<const std::uint8_t> bytes_;
    StructureLimits limits_;
    std::size_t offsetSize_ = 0, refSize_ = 0, objectCount_ = 0;
    std::uint64_t tableOffset_ = 0;
};

bool startsWith(std::string_view text, std::size_t at, std::string_view word)
{
    return at <= text.size() && text.size() - at >= word.size() && text.compare(at, word.size(), word) == 0;
}

// White space as the XML reader underneath skips it between markup.
bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// White space as the C library's number conversions skip it.
bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Why the text of an <integer> element holds no value of a 64-bit integer, or nothing. The reader
// underneath takes one sign, converts the rest as the C library's strtoull does (leading space,
// another sign, 0x for hexadecimal and 0 for octal, the digits up to the first other character)
// and keeps 64 bits: a value outside them would come back wrapped or cut, so it is refused here.
std::optional<std::string> integerProblem(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    bool negatedAgain = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negatedAgain = text[i++] == '-';
    unsigned base = 10;
    if (i < text.size() && text[i] == '0') {
        const bool hexadecimal = i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                                 std::isxdigit(static_cast<unsigned char>(text[i + 2]));
        base = hexadecimal ? 16 : 8;
        if (hexadecimal)
            i += 2;
    }
    const std::string_view outside = "an integer lies outside the range of 64-bit integers";
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'z')
            digit = unsigned(c - 'a') + 10;
        else if (c >= 'A' && c <= 'Z')
            digit = unsigned(c - 'A') + 10;
        else
            break;
        if (digit >= base)
            break;
        if (magnitude > (UINT64_MAX - digit) / base)
            return std::string(outside);
        magnitude = magnitude * base + digit;
    }
    if (negatedAgain && magnitude != 0)
        return std::string(outside);
    const std::uint64_t largest = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
    if (magnitude > largest)
        return std::string(outside);
    return std::nullopt;
}

// Why the text of a <date> element holds no date the parser reads as written, or nothing. The
// format writes YYYY-MM-DDTHH:MM:SSZ; the parser reads that with strptime and timegm, which take
// fewer digits, stop without a word at a fraction or anything else, and carry a day or second
// past its end into the next (February 30th reads as March 1st): so only the format's text, of
// a day the calendar has, is read. It takes 1970-01-01 for text of 32 characters or more (the
// pieces joined, white space after the date included) and reads no further than the length of
// the first piece (`firstPiece`, the text before a comment or character data section, or the
// section's own): the whole date must stand in the first piece, with less than 12 characters of
// white space after it.
std::optional<std::string> dateProblem(std::string_view text, std::size_t firstPiece)
{
    constexpr std::size_t kLongestRead = 31; // longer text is read as 1970-01-01
    const std::size_t length = text.size();
    while (!text.empty() && isXmlSpace(text.back()))
        text.remove_suffix(1);
    const std::string_view form = "dddd-dd-ddTdd:dd:ddZ";
    bool written = text.size() == form.size();
    for (std::size_t i = 0; written && i < form.size(); ++i)
        written = form[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == form[i];
    if (!written)
        return "a date is not written as YYYY-MM-DDTHH:MM:SSZ";
    if (firstPiece < form.size())
        return "a date is split by a comment or character data section";
    if (length > kLongestRead)
        return "a date is followed by 12 or more characters of white space";
    auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap ? 1 : 0) ||
        number(11, 2) > 23 || number(14, 2) > 59 || number(17, 2) > 59)
        return "a date names no day and time of the calendar";
    return std::nullopt;
}

void appendUtf8(std::string& text, unsigned long long code)
{
    if (code >= 0x10000) {
        text += char(0xF0 + ((code >> 18) & 0x7));
        text += char(0x80 + ((code >> 12) & 0x3F));
        text += char(0x80 + ((code >> 6) & 0x3F));
        text += char(0x80 + (code & 0x3F));
    } else if (code >= 0x800) {
        text += char(0xE0 + ((code >> 12) & 0xF));
        text += char(0x80 + ((code >> 6) & 0x3F));
        text += char(0x80 + (code & 0x3F));
    } else if (code >= 0x80) {
        text += char(0xC0 + ((code >> 6) & 0x1F));
        text += char(0x80 + (code & 0x3F));
    } else {
        text += char(code);
    }
}

// The text a piece of a string or key (no character data section) stands for, its references
// resolved as the parser resolves them, in one pass; false where the parser refuses the piece,
// with `nul` set when the first reference it refuses is a numeric one to the NUL character.
// A reference runs from '&' to the next ';'. Its name is read by its first letters ("amp", "apos",
// "quot", "lt", "gt": "&ltx;" is '<'); a numeric one, of at most 8 characters between '&' and ';',
// is read with strtoull (white space and a sign may come before the digits, "0x" after "&#x", so
// "&#x0x41;" is 'A'), must lie between 1 and 0x10FFFF and is written in UTF-8 (surrogates too). A
// '&' that is the piece's last character stays itself.
bool resolveReferences(std::string_view piece, std::string& resolved, bool& nul)
{
    nul = false;
    resolved.clear();
    resolved.reserve(piece.size());
    std::size_t at = 0;
    while (!piece.empty() && at < piece.size() - 1) {
        if (piece[at] != '&') {
            resolved += piece[at++];
            continue;
        }
        const std::size_t end = piece.find(';', at);
        if (end == std::string_view::npos || end == at + 1)
            return false;
        const std::string_view name = piece.substr(at + 1, end - at - 1);
        auto startsAs = [&](std::string_view word) { return name.substr(0, word.size()) == word; };
        if (startsAs("amp")) {
            resolved += '&';
        } else if (startsAs("apos")) {
            resolved += '\'';
        } else if (startsAs("quot")) {
            resolved += '"';
        } else if (startsAs("lt")) {
            resolved += '<';
        } else if (startsAs("gt")) {
            resolved += '>';
        } else if (name.front() == '#') {
            const bool hexadecimal = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            if (name.size() > 8 || name.size() < (hexadecimal ? 3u : 2u))
                return false;
            char digits[9] = {};
            name.copy(digits, name.size());
            char* stop = nullptr;
            const unsigned long long code = std::strtoull(digits + (hexadecimal ? 2 : 1), &stop, hexadecimal ? 16 : 10);
            if (code == 0 || code > 0x10FFFF || stop != digits + name.size()) {
                nul = code == 0 && stop == digits + name.size();
                return false;
            }
            appendUtf8(resolved, code);
        } else {
            return false;
        }
        at = end + 1;
    }
    resolved += piece.substr(at);
    return true;
}

// `text` as character data sections: one, or one more after each "]]>" it holds, which no
// section can hold whole.
std::string asCharacterData(std::string_view text)
{
    std::string sections = "<![CDATA[";
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find("]]>", from);
        if (end == std::string_view::npos) {
            sections += text.substr(from);
            break;
        }
        sections += text.substr(from, end + 2 - from);
        sections += "]]><![CDATA[";
        from = end + 2;
    }
    return sections + "]]>";
}

// The XML form, read the way the parser underneath (libplist's own XML reader) reads it, so that
// the nesting counted here is the nesting it builds: double quotes hide markup inside tags,
// processing instructions and document type declarations (an instruction ends at the first "?>"
// outside quotes, an internal subset at the first "]>" outside quotes); comments end at the first
// "-->"; the text of a value is read up to its closing tag, with comments and character data
// sections inside. Where that reader would stop with an error the bytes are refused here (the
// parser would refuse them too). The parser takes the first value and reads no further, so after
// it only the closing plist tags, white space, comments and processing instructions may follow.
// On the way: the depth limit counts every array and dict element, the value limit every value,
// and the texts of integers, reals, dates, data, strings and keys are checked; and what the parser
// is to read instead is written (XmlForParser), when asked for.
class XmlWalker {
public:
    XmlWalker(std::string_view text, const StructureLimits& limits, XmlForParser* forParser)
        : text_(text), limits_(limits), forParser_(forParser)
    {
    }

    std::optional<std::string> check()
    {
        if (forParser_) {
            forParser_->text.clear();
            forParser_->text.reserve(text_.size() + text_.size() / 8);
            forParser_->dictionaries.clear();
        }
        auto problem = walk();
        if (!problem && forParser_)
            forParser_->text += text_.substr(copied_);
        return problem;
    }

private:
    std::optional<std::string> walk()
    {
        if (text_.find('\0') != std::string_view::npos)
            return "the property list holds a NUL byte";
        for (;;) {
            skipSpace();
            if (at_ >= text_.size())
                return std::nullopt; // the parser finds no value, or an unclosed one: its error
            if (text_[at_] != '<' || ++at_ >= text_.size())
                return malformed();
            if (text_[at_] == '?') {
                if (!skipInstruction())
                    return malformed();
                continue;
            }
            if (text_[at_] == '!') {
                if (!skipDeclaration())
                    return malformed();
                continue;
            }
            Tag tag;
            if (!readTag(tag))
                return malformed();
            if (tag.name == "plist") {
                if (tag.empty)
                    return malformed();
                wrappers_ += 1;
                open_.push_back(Open::plist);
                hasContent_ = false;
                continue;
            }
            if (tag.name == "/plist") {
                if (!hasContent_ || open_.empty() || open_.back() != Open::plist)
                    return malformed();
                wrappers_ -= 1;
                open_.pop_back();
                continue;
            }
            hasContent_ = true;
            if (tag.name.front() == '/') {
                const std::string_view name = tag.name.substr(1);
                if (open_.empty() || open_.back() == Open::plist || nameOf(open_.back()) != name)
                    return malformed();
                if (open_.back() == Open::dict)
                    writeAsArray(name);
                open_.pop_back();
                containers_.pop_back();
                keyPending_ = false;
                if (containers_.empty())
                    return afterTheValue(); // the parser stops at the end of the first value
                continue;
            }
            const auto kind = kindOf(tag.name);
            if (!kind)
                return malformed();
            const bool container = *kind == Open::dict || *kind == Open::array;
            // A key names the next value of the dictionary it stands in; anywhere else, and
            // empty, it is a string.
            if (tag.name == "key" && !tag.empty && !keyPending_ && !containers_.empty() &&
                containers_.back() == Open::dict) {
                if (auto problem = readText(tag.name, false))
                    return problem;
                keyPending_ = true;
                continue;
            }
            if (!container && !tag.empty)
                if (auto problem = readText(tag.name, tag.name != "string" && tag.name != "key"))
                    return problem;
            if (tag.empty && tag.name == "date")
                return dateProblem({}, 0); // the parser would put 2001-01-01 in its place
            if (++values_ > limits_.maxValues)
                return "the property list holds more than " + std::to_string(limits_.maxValues) + " values";
            if (!containers_.empty()) {
                if (containers_.back() == Open::dict && !keyPending_)
                    return malformed(); // a dictionary's value without its key
                keyPending_ = false;
            }
            if (container && containers_.size() >= static_cast<std::size_t>(limits_.maxDepth))
                return "the property list is nested deeper than " + std::to_string(limits_.maxDepth) + " levels";
            if (container && forParser_) {
                forParser_->dictionaries.push_back(*kind == Open::dict);
                if (*kind == Open::dict)
                    writeAsArray(tag.name);
            }
            if (container && !tag.empty) {
                open_.push_back(*kind);
                containers_.push_back(*kind);
            } else if (containers_.empty()) {
                return afterTheValue(); // a value that holds nothing is the whole list
            }
        }
    }

    // The element kinds the parser tracks while they are open (for its closing tags), and the
    // kinds of values (Open::value for those without children).
    enum class Open : std::uint8_t { plist, dict, array, value };

    struct Tag {
        std::string_view name;
        bool empty = false; // <name/>
    };

    static std::optional<Open> kindOf(std::string_view name)
    {
        if (name == "dict")
            return Open::dict;
        if (name == "array")
            return Open::array;
        for (std::string_view scalar : {"key", "string", "integer", "real", "true", "false", "data", "date"})
            if (name == scalar)
                return Open::value;
        return std::nullopt;
    }

    static std::string_view nameOf(Open kind) { return kind == Open::dict ? "dict" : "array"; }

    // No reason to add: the parser refuses these bytes itself, and its error says no more.
    static std::string malformed() { return {}; }

    // The parser reads `with` in place of the text from `from` to `to` (which come after all text
    // replaced before).
    void replace(std::size_t from, std::size_t to, std::string_view with)
    {
        forParser_->text += text_.substr(copied_, from - copied_);
        forParser_->text += with;
        copied_ = to;
    }

    // The name "dict" of a tag, which `name` (a view into the text) starts or ends with, read by
    // the parser as "array".
    void writeAsArray(std::string_view name)
    {
        if (!forParser_)
            return;
        const std::size_t at = std::size_t(name.data() - text_.data()) + (name.front() == '/' ? 1 : 0);
        replace(at, at + 4, "array");
    }

    void skipSpace()
    {
        while (at_ < text_.size() && isXmlSpace(text_[at_]))
            ++at_;
    }

    // The first of `characters` from `from`, stepping over double-quoted runs whole; npos when
    // none comes, or a quote is never closed.
    std::size_t findOutsideQuotes(std::size_t from, std::string_view characters) const
    {
        for (std::size_t p = from; p < text_.size(); ++p) {
            if (text_[p] == '"') {
                p = text_.find('"', p + 1);
                if (p == std::string_view::npos)
                    return p;
            } else if (characters.find(text_[p]) != std::string_view::npos) {
                return p;
            }
        }
        return std::string_view::npos;
    }

    // Where `word` first starts from `from`, stepping over double-quoted runs whole; npos when it
    // does not, or a quote is never closed.
    std::size_t findWordOutsideQuotes(std::size_t from, std::string_view word) const
    {
        std::size_t p = from;
        for (; p + word.size() < text_.size(); ++p) {
            if (startsWith(text_, p, word))
                return p;
            if (text_[p] == '"') {
                p = text_.find('"', p + 1);
                if (p == std::string_view::npos)
                    return p;
            }
        }
        return startsWith(text_, p, word) ? p : std::string_view::npos;
    }

    // <?…?>, from the '?'.
    bool skipInstruction()
    {
        const std::size_t end = findWordOutsideQuotes(at_, "?>");
        if (end == std::string_view::npos)
            return false;
        at_ = end + 2;
        return true;
    }

    // <!--…--> or <!DOCTYPE …> with or without an internal subset, from the '!'.
    bool skipDeclaration()
    {
        if (text_.size() - at_ > 3 && startsWith(text_, at_, "!--")) {
            const std::size_t end = text_.find("-->", at_ + 3);
            if (end == std::string_view::npos)
                return false;
            at_ = end + 3;
            return true;
        }
        if (!(text_.size() - at_ > 8 && startsWith(text_, at_, "!DOCTYPE")))
            return false;
        at_ += 8;
        while (at_ < text_.size()) {
            const std::size_t p = findOutsideQuotes(at_, " \t\r\n[>");
            if (p == std::string_view::npos)
                return false;
            if (text_[p] == '[') {
                const std::size_t end = findWordOutsideQuotes(p, "]>");
                if (end == std::string_view::npos)
                    return false;
                at_ = end + 2;
                return true;
            }
            if (text_[p] == '>') {
                at_ = p + 1;
                return true;
            }
            at_ = p;
            skipSpace();
        }
        return false;
    }

    // A start or end tag, from the character after '<': the name runs to white space, '<' or
    // '>'; attributes (quoted values whole) to the '>'.
    bool readTag(Tag& tag)
    {
        const std::size_t nameStart = at_;
        std::size_t nameEnd = nameStart;
        while (nameEnd < text_.size() && !isXmlSpace(text_[nameEnd]) && text_[nameEnd] != '<' && text_[nameEnd] != '>')
            ++nameEnd;
        if (nameEnd >= text_.size())
            return false;
        const std::size_t close = text_[nameEnd] == '>' ? nameEnd : findOutsideQuotes(nameEnd, "<>");
        if (close == std::string_view::npos || text_[close] != '>')
            return false;
        tag.name = text_.substr(nameStart, nameEnd - nameStart);
        tag.empty = text_[close - 1] == '/';
        if (tag.empty && close - 1 - nameStart < tag.name.size())
            tag.name = tag.name.substr(0, close - 1 - nameStart);
        at_ = close + 1;
        return !tag.name.empty();
    }

    // The text of a value up to its closing tag: pieces of text, comments between them and
    // character data sections, as the parser reads them; the text is checked as its kind needs.
    // The parser keeps the text before a comment as a piece even when it is empty, the text before
    // a section or the closing tag only when it is not, and every section's own text; of a date
    // or data it reads no further than the length of the first piece.
    std::optional<std::string> readText(std::string_view name, bool skipLeadingSpace)
    {
        if (skipLeadingSpace)
            skipSpace();
        const bool numeric = name == "integer" || name == "date";
        // References are resolved in strings and keys only: elsewhere "&#49;" stays those five
        // characters, and a number or data would be read as something other than it says.
        const bool unresolvedByParser = name == "integer" || name == "real" || name == "data";
        std::string joined;                    // an integer's or a date's pieces as the parser joins them
        std::optional<std::size_t> firstPiece; // the length of the first piece the parser keeps
        bool beyondFirstPiece = false;         // data: more than white space after it
        bool nulReference = false, reference = false, unresolved = false;
        std::string resolved;
        auto addPiece = [&](std::size_t from, std::size_t to, bool characterData, bool keptWhenEmpty) {
            const std::string_view piece = text_.substr(from, to - from);
            if (piece.empty() && !keptWhenEmpty)
                return;
            if (!firstPiece)
                firstPiece = piece.size();
            else if (name == "data" && std::any_of(piece.begin(), piece.end(), [](char c) { return !isXmlSpace(c); }))
                beyondFirstPiece = true;
            if (numeric)
                joined += piece;
            // The references of a text are resolved here, in one pass; the parser reads the text
            // they stand for.
            if (!characterData && (name == "string" || name == "key") && piece.find('&') != std::string_view::npos) {
                bool nul = false;
                if (!resolveReferences(piece, resolved, nul)) {
                    nulReference = nulReference || nul;
                    unresolved = true;
                } else if (forParser_) {
                    replace(from, to, asCharacterData(resolved));
                }
            }
            if (!characterData && unresolvedByParser && piece.find('&') != std::string_view::npos)
                reference = true;
        };
        std::size_t pieceStart = 0, pieceEnd = 0;
        for (;;) {
            pieceStart = at_;
            pieceEnd = text_.find('<', at_);
            if (pieceEnd == std::string_view::npos || pieceEnd + 1 >= text_.size())
                return malformed();
            at_ = pieceEnd + 1;
            if (text_[at_] == '/')
                break;
            if (text_[at_] != '!' || ++at_ + 1 >= text_.size())
                return malformed();
            if (text_[at_] == '-' && text_[at_ + 1] == '-') {
                addPiece(pieceStart, pieceEnd, false, true);
                const std::size_t end = text_.find("-->", at_ + 2);
                if (end == std::string_view::npos)
                    return malformed();
                at_ = end + 3;
            } else if (text_[at_] == '[' && at_ + 9 < text_.size() && startsWith(text_, at_ + 1, "CDATA[")) {
                addPiece(pieceStart, pieceEnd, false, false);
                const std::size_t start = at_ + 7;
                const std::size_t end = text_.find("]]>", start);
                if (end == std::string_view::npos)
                    return malformed();
                addPiece(start, end, true, true);
                at_ = end + 3;
            } else {
                return malformed();
            }
        }
        ++at_; // past the '/'
        if (at_ + name.size() >= text_.size() || !startsWith(text_, at_, name))
            return malformed();
        at_ += name.size();
        skipSpace();
        if (at_ >= text_.size() || text_[at_] != '>')
            return malformed();
        ++at_;
        addPiece(pieceStart, pieceEnd, false, false);
        if (nulReference)
            return "the property list refers to the NUL character";
        if (unresolved)
            return malformed();
        if (reference) {
            const std::string what = name == "integer" ? "an integer" : name == "real" ? "a real" : "data";
            return what + " holds an entity or character reference";
        }
        if (name == "data" && beyondFirstPiece)
            return "data is split by a comment or character data section";
        if (name == "integer")
            return integerProblem(joined);
        if (name == "date")
            return dateProblem(joined, firstPiece.value_or(0));
        return std::nullopt;
    }

    // After the first value the parser reads nothing more: only the ends of the plist elements
    // around it, white space, comments and processing instructions may follow. Anything else is
    // a second value or the rest of some other text (a second file's tail).
    std::optional<std::string> afterTheValue()
    {
        for (;;) {
            skipSpace();
            if (at_ >= text_.size())
                return std::nullopt;
            const std::string_view closing =
                startsWith(text_, at_, "<!--") ? "-->" : startsWith(text_, at_, "<?") ? "?>" : "";
            if (!closing.empty()) {
                const std::size_t end = text_.find(closing, at_ + 2);
                if (end == std::string_view::npos)
                    return "bytes follow the end of the property list";
                at_ = end + closing.size();
                continue;
            }
            if (wrappers_ > 0 && startsWith(text_, at_, "</plist")) {
                at_ += 7;
                skipSpace();
                if (at_ < text_.size() && text_[at_] == '>') {
                    ++at_;
                    wrappers_ -= 1;
                    continue;
                }
            } else if (wrappers_ > 0 && kindOf(nameAt(at_ + 1))) {
                return "the property list holds more than one value";
            }
            return "bytes follow the end of the property list";
        }
    }

    // The name of a tag that starts at `at` (after its '<').
    std::string_view nameAt(std::size_t at) const
    {
        std::size_t end = at;
        while (end < text_.size() && std::isalpha(static_cast<unsigned char>(text_[end])))
            ++end;
        return at <= text_.size() ? text_.substr(at, end - at) : std::string_view();
    }

    std::string_view text_;
    StructureLimits limits_;
    XmlForParser* forParser_;
    std::size_t copied_ = 0; // the text before this is in forParser_->text
    std::size_t at_ = 0;
    std::vector<Open> open_;       // every element open, plist elements included
    std::vector<Open> containers_; // the open arrays and dicts: the parser's current parent last
    int wrappers_ = 0;             // open plist elements
    bool hasContent_ = false;      // a value since the last <plist>
    bool keyPending_ = false;      // a key read for the next value of the innermost dictionary
    std::size_t values_ = 0;
};

} // namespace

std::optional<std::string> structureProblem(std::span<const std::uint8_t> bytes, const StructureLimits& limits,
                                            XmlForParser* forParser)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (startsWith(text, 0, kBinaryMagic))
        return BinaryWalker(bytes, limits).check();
    return XmlWalker(text, limits, forParser).check();
}

} // namespace platform::propertylist
