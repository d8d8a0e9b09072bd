#include "platform/foundation/PropertyListTree.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform::propertylist {

namespace {

struct FreeIterator {
    void operator()(void* iterator) const { std::free(iterator); }
};
using Iterator = std::unique_ptr<void, FreeIterator>;

struct FreeBinary {
    void operator()(char* bytes) const { plist_to_bin_free(bytes); }
};

// The first child of an array, or the first value of a dictionary; nullptr when there is none.
// The parser's iterators follow its list of children, so this stays right while children are
// freed from the front.
plist_t firstChild(plist_t node)
{
    plist_t child = nullptr;
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        plist_array_iter raw = nullptr;
        plist_array_new_iter(node, &raw);
        Iterator iterator(raw);
        if (iterator)
            plist_array_next_item(node, iterator.get(), &child);
    } else if (plist_get_node_type(node) == PLIST_DICT) {
        plist_dict_iter raw = nullptr;
        plist_dict_new_iter(node, &raw);
        Iterator iterator(raw);
        if (iterator)
            plist_dict_next_item(node, iterator.get(), nullptr, &child);
    }
    return child;
}

// The key of a dictionary item through the parser's own accessor, which stops at a NUL: safe here
// because the structure check has refused keys that hold one.
std::string keyOf(plist_t item)
{
    char* key = nullptr;
    plist_get_key_val(plist_dict_item_get_key(item), &key);
    std::string text = key ? key : "";
    std::free(key);
    return text;
}

// Whether an integer node holds its value in 64 bits. The parser keeps a width beside the bits:
// 16 bytes for an XML integer above INT64_MAX, which the bits alone would read as negative; its
// node then differs from a plain 64-bit node of the same bits.
bool heldIn64Bits(plist_t node, std::uint64_t bits)
{
    const std::unique_ptr<void, void (*)(plist_t)> plain(plist_new_uint(bits), &plist_free);
    return plist_compare_node_value(node, plain.get()) != 0;
}

// A date's seconds since 2001 as the parser holds them (a double). Its date getter cuts them to
// 32 bits and microseconds (and loses the sign of a fraction before 2001), so the value is taken
// from the node's binary form instead: the header, the date object (marker 0x33 and the double,
// big-endian), the offset table and the 32-byte trailer.
std::optional<double> secondsOfDate(plist_t node)
{
    char* raw = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &raw, &length);
    const std::unique_ptr<char, FreeBinary> binary(raw);
    constexpr std::size_t kHeader = 8, kTrailer = 32, kDate = 9;
    if (!binary || length < kHeader + kDate + 1 + kTrailer)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(binary.get());
    const std::uint8_t* trailer = bytes + length - kTrailer;
    auto bigEndian = [](const std::uint8_t* p, std::size_t size) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value = (value << 8) | p[i];
        return value;
    };
    const std::size_t offsetSize = trailer[6];
    const std::uint64_t top = bigEndian(trailer + 16, 8);
    const std::uint64_t table = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || table > length - kTrailer ||
        top >= (length - kTrailer - table) / offsetSize)
        return std::nullopt;
    const std::uint64_t at = bigEndian(bytes + table + top * offsetSize, offsetSize);
    if (at < kHeader || at + kDate > table || bytes[at] != 0x33)
        return std::nullopt;
    return std::bit_cast<double>(bigEndian(bytes + at + 1, 8));
}

// The dates the format holds: seconds since 2001 that fit the 32-bit seconds through which the
// parser underneath gives and takes them (the writer's range too, so what is read can be written).
bool isHeldDate(double seconds)
{
    return std::isfinite(seconds) && seconds >= double(INT32_MIN) && seconds < double(INT32_MAX);
}

std::optional<PropertyList> scalarOf(plist_t node, Encoding encoding, std::string& problem)
{
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return PropertyList(text ? std::string(text, static_cast<std::size_t>(length)) : std::string());
    }
    case PLIST_UINT: {
        std::uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        // An XML integer below INT64_MIN the parser wraps without a trace; the structure check
        // reads those from the text. Above INT64_MAX it leaves the wider width, seen here too.
        if (encoding == Encoding::xml && static_cast<std::int64_t>(bits) < 0 && !heldIn64Bits(node, bits)) {
            problem = "an integer lies outside the range of 64-bit integers";
            return std::nullopt;
        }
        return PropertyList(static_cast<std::int64_t>(bits));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return PropertyList(v);
    }
    case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return PropertyList(v != 0);
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return PropertyList(bytes ? PropertyList::Data(bytes, bytes + length) : PropertyList::Data());
    }
    case PLIST_DATE: {
        const auto seconds = secondsOfDate(node);
        if (!seconds || !isHeldDate(*seconds)) {
            problem = "a date lies outside the format's range";
            return std::nullopt;
        }
        // Only a binary list holds one; what is read must be written back as itself, and the XML
        // form we write holds whole seconds.
        if (*seconds != std::floor(*seconds)) {
            problem = "a date holds a fraction of a second";
            return std::nullopt;
        }
        return PropertyList(PropertyListDate{*seconds});
    }
    default:
        problem.clear(); // keys, UIDs and unknown nodes: no property-list value, nothing to add
        return std::nullopt;
    }
}

// One container being read: its node, where the walk is among its children, what they gave.
struct Container {
    plist_t node;
    Iterator children;
    bool dictionary;
    bool keysAndValues; // an array that was a dict element: its items are keys and values in turn
    PropertyList::Array items;
    std::vector<PropertyListDictionary::Entry> entries;
};

// The dictionary of an array that was a dict element; none when a key is no string.
std::optional<PropertyList> dictionaryOfKeysAndValues(PropertyList::Array items)
{
    std::vector<PropertyListDictionary::Entry> entries;
    entries.reserve(items.size() / 2);
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        const std::string* key = items[i].asString();
        if (key == nullptr)
            return std::nullopt;
        entries.emplace_back(*key, std::move(items[i + 1]));
    }
    return PropertyList(PropertyListDictionary::fromEntries(std::move(entries)));
}

std::optional<PropertyList> valueOfTree(plist_t root, Encoding encoding, int maxDepth, std::string& problem,
                                        const std::vector<bool>* dictionaries)
{
    std::vector<Container> open; // the containers around the node being read, outermost first
    std::size_t containersEntered = 0;
    std::optional<PropertyList> result;
    auto deliver = [&](plist_t node, PropertyList value) {
        if (open.empty())
            result = std::move(value);
        else if (open.back().dictionary)
            open.back().entries.emplace_back(keyOf(node), std::move(value));
        else
            open.back().items.push_back(std::move(value));
    };
    // Reads a scalar at once, or opens a container; false when the node is refused.
    auto enter = [&](plist_t node) {
        const plist_type type = plist_get_node_type(node);
        if (type != PLIST_ARRAY && type != PLIST_DICT) {
            auto value = scalarOf(node, encoding, problem);
            if (value)
                deliver(node, std::move(*value));
            return value.has_value();
        }
        if (open.size() >= static_cast<std::size_t>(maxDepth)) {
            problem = "the property list is nested deeper than " + std::to_string(maxDepth) + " levels";
            return false;
        }
        const std::size_t index = containersEntered++;
        const bool keysAndValues =
            type == PLIST_ARRAY && dictionaries && index < dictionaries->size() && (*dictionaries)[index];
        Container container{node, nullptr, type == PLIST_DICT, keysAndValues, {}, {}};
        // Walked with an iterator: fetching items by index is linear in the index.
        if (container.dictionary) {
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            container.children.reset(iterator);
            container.entries.reserve(plist_dict_get_size(node));
        } else {
            plist_array_iter iterator = nullptr;
            plist_array_new_iter(node, &iterator);
            container.children.reset(iterator);
            container.items.reserve(plist_array_get_size(node));
        }
        if (!container.children) {
            problem = "there is no memory to read it";
            return false;
        }
        open.push_back(std::move(container));
        return true;
    };
    if (!enter(root))
        return std::nullopt;
    while (!open.empty()) {
        Container& current = open.back();
        plist_t child = nullptr;
        if (current.dictionary)
            plist_dict_next_item(current.node, current.children.get(), nullptr, &child);
        else
            plist_array_next_item(current.node, current.children.get(), &child);
        if (child != nullptr) {
            if (!enter(child))
                return std::nullopt;
            continue;
        }
        Container done = std::move(open.back());
        open.pop_back();
        if (done.keysAndValues) {
            auto dictionary = dictionaryOfKeysAndValues(std::move(done.items));
            if (!dictionary) {
                problem.clear(); // no tree the structure check passes holds one
                return std::nullopt;
            }
            deliver(done.node, std::move(*dictionary));
            continue;
        }
        deliver(done.node, done.dictionary ? PropertyList(PropertyListDictionary::fromEntries(std::move(done.entries)))
                                           : PropertyList(std::move(done.items)));
    }
    return result;
}

} // namespace

std::optional<PropertyList> takeValueOfTree(plist_t root, Encoding encoding, int maxDepth, std::string& problem,
                                            const std::vector<bool>* dictionaries)
{
    if (root == nullptr) {
        problem.clear(); // the parser refused the bytes: nothing to add
        return std::nullopt;
    }
    auto value = valueOfTree(root, encoding, maxDepth, problem, dictionaries);
    if (value)
        plist_free(root); // no deeper than the limit: the parser's own free recursion is safe
    else
        freeTree(root); // how deep the rest goes is unknown
    return value;
}

void freeTree(plist_t root)
{
    // Down the first children to a node without any, which is freed (its parent then has a new
    // first child); a dictionary's value goes with the key node before it.
    plist_t node = root;
    while (node != nullptr) {
        if (plist_t child = firstChild(node)) {
            node = child;
            continue;
        }
        plist_t parent = plist_get_parent(node);
        plist_t key = parent != nullptr && plist_get_node_type(parent) == PLIST_DICT ? plist_dict_item_get_key(node)
                                                                                   : nullptr;
        plist_free(node);
        if (key != nullptr)
            plist_free(key);
        node = parent;
    }
}

} // namespace platform::propertylist
