#include "platform/foundation/PropertyListStructureCheck.h"

#include <algorithm>
#include <cctype>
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

    // Reads object `index`: strings are checked for NUL, containers give their references.
    std::optional<std::string> readObject(std::size_t index, Object& object) const
    {
        const auto at = offsetOf(index);
        if (!at)
            return "an object offset lies outside the objects";
        const std::uint8_t type = bytes_[*at] >> 4;
        std::size_t next = 0;
        switch (type) {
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
            return std::nullopt; // numbers, dates, data, booleans: the parser checks their sizes
        }
    }

    // Depth-first from the top object with an explicit stack: depth and unfolded size of every
    // object once, loops found on the way.
    std::optional<std::string> walk(std::size_t top)
    {
        enum : std::uint8_t { unseen, open, done };
        std::vector<std::uint8_t> state(objectCount_, unseen);
        std::vector<std::uint32_t> depth(objectCount_, 0);
        std::vector<std::uint64_t> values(objectCount_, 0);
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
            for (std::size_t i = 0; i < frame.object.childCount; ++i) {
                const auto child = static_cast<std::size_t>(
                    readBigEndian(bytes_.data() + frame.object.childStart + i * refSize_, refSize_));
                deepest = std::max(deepest, depth[child]);
                total = std::min<std::uint64_t>(total + values[child], limits_.maxValues + 1);
            }
            depth[frame.index] = deepest + 1;
            values[frame.index] = total;
            if (depth[frame.index] > static_cast<std::uint32_t>(limits_.maxDepth))
                return "the property list is nested deeper than " + std::to_string(limits_.maxDepth) + " levels";
            if (total > limits_.maxValues)
                return "the property list holds more than " + std::to_string(limits_.maxValues) + " values";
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
    return text.size() - at >= word.size() && text.compare(at, word.size(), word) == 0;
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// After the document's element only what XML allows there may follow: white space, comments and
// processing instructions. Anything else is the rest of some other text (a second file's tail).
bool onlyMiscellanyFrom(std::string_view text, std::size_t at)
{
    while (at < text.size()) {
        if (isXmlSpace(text[at])) {
            ++at;
            continue;
        }
        const std::string_view closing = startsWith(text, at, "<!--") ? "-->" : startsWith(text, at, "<?") ? "?>" : "";
        if (closing.empty())
            return false;
        const std::size_t found = text.find(closing, at);
        if (found == std::string_view::npos)
            return false;
        at = found + closing.size();
    }
    return true;
}

// The XML form: counts the nesting of array and dict elements, skipping comments, processing
// instructions, declarations and character data sections; refuses NUL bytes, character
// references to NUL, and anything but white space, comments and processing instructions after
// the document's element (the parser underneath would ignore it).
std::optional<std::string> xmlProblem(std::string_view text, const StructureLimits& limits)
{
    if (text.find('\0') != std::string_view::npos)
        return "the property list holds a NUL byte";
    int depth = 0;
    int elementDepth = 0; // every element, for where the document's element ends
    std::size_t values = 0;
    std::size_t at = 0;
    while ((at = text.find_first_of("<&", at)) != std::string_view::npos) {
        if (text[at] == '&') {
            // &#0; &#x00; …: a reference to the NUL character.
            std::size_t p = at + 1;
            if (p < text.size() && text[p] == '#') {
                ++p;
                const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
                if (hex)
                    ++p;
                const std::size_t digits = p;
                bool allZero = true;
                while (p < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[p]))
                                               : std::isdigit(static_cast<unsigned char>(text[p])))) {
                    allZero = allZero && text[p] == '0';
                    ++p;
                }
                if (p > digits && allZero)
                    return "the property list refers to the NUL character";
            }
            at = p;
            continue;
        }
        auto skipTo = [&](std::string_view closing) {
            const std::size_t found = text.find(closing, at);
            at = found == std::string_view::npos ? text.size() : found + closing.size();
        };
        if (startsWith(text, at, "<!--")) {
            skipTo("-->");
        } else if (startsWith(text, at, "<![CDATA[")) {
            skipTo("]]>");
        } else if (startsWith(text, at, "<?") || startsWith(text, at, "<!")) {
            skipTo(">");
        } else {
            const bool closing = startsWith(text, at, "</");
            std::size_t nameStart = at + (closing ? 2 : 1);
            std::size_t nameEnd = nameStart;
            while (nameEnd < text.size() && (std::isalnum(static_cast<unsigned char>(text[nameEnd])) || text[nameEnd] == '_'))
                ++nameEnd;
            const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
            const std::size_t tagEnd = text.find('>', nameEnd);
            const bool selfClosing = tagEnd != std::string_view::npos && tagEnd > at && text[tagEnd - 1] == '/';
            const bool container = name == "array" || name == "dict";
            if (closing) {
                if (container)
                    --depth;
            } else if (name != "plist" && name != "key") {
                if (++values > limits.maxValues)
                    return "the property list holds more than " + std::to_string(limits.maxValues) + " values";
                if (container && !selfClosing && ++depth > limits.maxDepth)
                    return "the property list is nested deeper than " + std::to_string(limits.maxDepth) + " levels";
            }
            at = tagEnd == std::string_view::npos ? text.size() : tagEnd + 1;
            if (!name.empty() && !selfClosing)
                elementDepth += closing ? -1 : 1;
            if (!name.empty() && elementDepth == 0 && (closing || selfClosing)) {
                if (!onlyMiscellanyFrom(text, at))
                    return "bytes follow the end of the property list";
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> structureProblem(std::span<const std::uint8_t> bytes, const StructureLimits& limits)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (startsWith(text, 0, kBinaryMagic))
        return BinaryWalker(bytes, limits).check();
    return xmlProblem(text, limits);
}

} // namespace platform::propertylist
