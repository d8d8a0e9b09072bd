// Property lists arrive from hosts, session files and plug-in folders. These cases feed the reader
// what such places may hold: seeded byte mutations of real lists in both encodings (a few thousand
// here; ORV_FUZZ_CASES and ORV_FUZZ_SEED, or scripts/fuzz-long.sh, run more), hand-made hostile
// lists (deep nesting, reference loops and explosions, NUL characters, nesting hidden behind
// markup), files that are no files, trees that reach the conversion however deep, and lists
// whose reading time must grow linearly with their size. Run under AddressSanitizer and UBSan, a
// crash, an abort, a hang or undefined behaviour fails the test.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListStructureCheck.h"
#include "platform/foundation/PropertyListTree.h"
#include "platform/foundation/UserDefaults.h"

#include "tests/support/KeysOfOneHash.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <time.h>

using namespace std::string_literals;

using platform::NSError;
using platform::PropertyList;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Lists shaped like what the system reads: a preset, an Info.plist, a settings file.
std::vector<PropertyList> seedValues()
{
    PropertyList::Dictionary preset;
    preset.set("version", PropertyList(std::int64_t(1)));
    preset.set("type", PropertyList(std::int64_t(0x61756D66)));
    preset.set("name", PropertyList("Orv Zelk Pro Preset"));
    for (int g = 0; g < 3; ++g) {
        PropertyList::Dictionary group;
        group.set("identifier", PropertyList("kBand" + std::to_string(g)));
        for (int p = 0; p < 4; ++p) {
            PropertyList::Dictionary param;
            param.set("address", PropertyList(std::int64_t(g * 1000 + p)));
            param.set("identifier", PropertyList("kCompander" + std::to_string(p)));
            param.set("value", PropertyList(0.125 * p - 0.01));
            group.set("param " + std::to_string(p), PropertyList(std::move(param)));
        }
        preset.set("group " + std::to_string(g), PropertyList(std::move(group)));
    }
    PropertyList::Dictionary component;
    component.set("type", PropertyList("aumf"));
    component.set("version", PropertyList(std::int64_t(65536)));
    component.set("flags", PropertyList(std::int64_t(-2)));
    PropertyList::Dictionary info;
    info.set("Library", PropertyList("libOrvZelkProExtension.so"));
    info.set("AudioComponents", PropertyList(PropertyList::Array{PropertyList(component)}));
    PropertyList::Dictionary settings;
    settings.set("when", PropertyList(PropertyList::Date{812345678.0}));
    settings.set("blob", PropertyList(PropertyList::Data{0, 1, 2, 255, 0}));
    settings.set("on", PropertyList(true));
    settings.set("text", PropertyList("Grüße, 音"));
    settings.set("big", PropertyList(std::int64_t(-1)));
    settings.set("list", PropertyList(PropertyList::Array{PropertyList(1.5), PropertyList(PropertyList::Array{}),
                                                          PropertyList(PropertyList::Dictionary{})}));
    return {PropertyList(preset), PropertyList(info), PropertyList(settings)};
}

// One random change of the kinds that damaged files and careless writers make.
void mutate(Bytes& bytes, const std::vector<Bytes>& seeds, std::mt19937& random)
{
    auto position = [&] { return bytes.empty() ? 0 : std::size_t(random() % bytes.size()); };
    switch (random() % 9) {
    case 0: // flip a bit
        if (!bytes.empty())
            bytes[position()] ^= std::uint8_t(1u << (random() % 8));
        break;
    case 1: // an interesting byte
        if (!bytes.empty()) {
            static const std::uint8_t interesting[] = {0x00, 0xFF, 0x7F, 0x80, 0x0F, 0xF0, 0x5F, 0x6F, 0xAF, 0xDF, '<', '>', '&', '#'};
            bytes[position()] = interesting[random() % std::size(interesting)];
        }
        break;
    case 2: { // insert random bytes
        const std::size_t at = position();
        Bytes noise(1 + random() % 16);
        for (auto& b : noise)
            b = std::uint8_t(random());
        bytes.insert(bytes.begin() + long(at), noise.begin(), noise.end());
        break;
    }
    case 3: { // delete a range
        const std::size_t at = position();
        const std::size_t length = std::min<std::size_t>(1 + random() % 32, bytes.size() - at);
        bytes.erase(bytes.begin() + long(at), bytes.begin() + long(at + length));
        break;
    }
    case 4: { // repeat a range
        const std::size_t at = position();
        const std::size_t length = std::min<std::size_t>(1 + random() % 64, bytes.size() - at);
        const Bytes piece(bytes.begin() + long(at), bytes.begin() + long(at + length));
        bytes.insert(bytes.begin() + long(position()), piece.begin(), piece.end());
        break;
    }
    case 5: // cut short
        bytes.resize(position());
        break;
    case 6: { // splice in a piece of another seed
        const Bytes& other = seeds[random() % seeds.size()];
        const std::size_t from = random() % other.size();
        const std::size_t length = std::min<std::size_t>(1 + random() % 128, other.size() - from);
        const std::size_t at = position();
        bytes.insert(bytes.begin() + long(at), other.begin() + long(from), other.begin() + long(from + length));
        break;
    }
    case 7: // damage the binary trailer (sizes, counts, offsets)
        if (bytes.size() > 32)
            bytes[bytes.size() - 32 + random() % 32] = std::uint8_t(random());
        break;
    default: // a number in the text grows huge
        if (!bytes.empty()) {
            const std::size_t at = position();
            const std::string digits = std::to_string(random()) + "9999999999999999999e308";
            bytes.insert(bytes.begin() + long(at), digits.begin(), digits.end());
        }
        break;
    }
}

// A hand-made binary list: objects as encoded, four-byte references, eight-byte offsets.
class BinaryList {
public:
    // Appends an object; returns its index.
    std::uint32_t add(Bytes encoded)
    {
        objects_.push_back(std::move(encoded));
        return std::uint32_t(objects_.size() - 1);
    }
    static Bytes marker(std::uint8_t type, std::uint64_t count)
    {
        if (count < 15)
            return {std::uint8_t(type << 4 | count)};
        Bytes m{std::uint8_t(type << 4 | 0xF), 0x13};
        for (int i = 7; i >= 0; --i)
            m.push_back(std::uint8_t(count >> (8 * i)));
        return m;
    }
    static Bytes array(const std::vector<std::uint32_t>& refs) { return withRefs(0xA, refs.size(), refs); }
    static Bytes dict(const std::vector<std::uint32_t>& keys, const std::vector<std::uint32_t>& values)
    {
        std::vector<std::uint32_t> refs = keys;
        refs.insert(refs.end(), values.begin(), values.end());
        return withRefs(0xD, keys.size(), refs);
    }
    static Bytes ascii(const std::string& text)
    {
        Bytes b = marker(0x5, text.size());
        b.insert(b.end(), text.begin(), text.end());
        return b;
    }
    static Bytes utf16(const std::u16string& text)
    {
        Bytes b = marker(0x6, text.size());
        for (char16_t unit : text) {
            b.push_back(std::uint8_t(unit >> 8));
            b.push_back(std::uint8_t(unit));
        }
        return b;
    }
    Bytes bytes(std::uint32_t top) const
    {
        Bytes out = bytesOf("bplist00");
        std::vector<std::uint64_t> offsets;
        for (const auto& object : objects_) {
            offsets.push_back(out.size());
            out.insert(out.end(), object.begin(), object.end());
        }
        const std::uint64_t table = out.size();
        for (std::uint64_t offset : offsets)
            put(out, offset, 8);
        Bytes trailer(6, 0);
        trailer.push_back(8); // offset size
        trailer.push_back(4); // reference size
        out.insert(out.end(), trailer.begin(), trailer.end());
        put(out, objects_.size(), 8);
        put(out, top, 8);
        put(out, table, 8);
        return out;
    }

private:
    static Bytes withRefs(std::uint8_t type, std::uint64_t count, const std::vector<std::uint32_t>& refs)
    {
        Bytes b = marker(type, count);
        for (std::uint32_t ref : refs)
            put(b, ref, 4);
        return b;
    }
    static void put(Bytes& out, std::uint64_t value, int size)
    {
        for (int i = size - 1; i >= 0; --i)
            out.push_back(std::uint8_t(value >> (8 * i)));
    }
    std::vector<Bytes> objects_;
};

std::string nestedXml(int depth)
{
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    xml += "<integer>1</integer>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    return xml + "</plist>";
}

// Binary arrays nested `depth` deep around an integer.
Bytes deepBinary(int depth)
{
    BinaryList list;
    std::uint32_t inner = list.add({0x10, 0x01});
    for (int i = 0; i < depth; ++i)
        inner = list.add(BinaryList::array({inner}));
    return list.bytes(inner);
}

// Binary arrays each holding the next, the last the first.
Bytes ring(int count)
{
    BinaryList list;
    for (int i = 0; i < count; ++i)
        list.add(BinaryList::array({std::uint32_t((i + 1) % count)}));
    return list.bytes(0);
}

// Each level refers twice to the one below: 2^levels values once unfolded, from levels + 1 objects.
Bytes explosion(int levels)
{
    BinaryList list;
    std::uint32_t level = list.add({0x10, 0x01});
    for (int i = 0; i < levels; ++i)
        level = list.add(BinaryList::array({level, level}));
    return list.bytes(level);
}

// A binary array of `count` one-byte integers.
Bytes binaryArray(int count)
{
    BinaryList list;
    std::vector<std::uint32_t> items;
    for (int i = 0; i < count; ++i)
        items.push_back(list.add({0x10, std::uint8_t(i)}));
    return list.bytes(list.add(BinaryList::array(items)));
}

// A binary dictionary of `count` keys "k0", "k1" … with one-byte integers.
Bytes binaryDictionary(int count)
{
    BinaryList list;
    std::vector<std::uint32_t> keys, values;
    for (int i = 0; i < count; ++i) {
        keys.push_back(list.add(BinaryList::ascii("k" + std::to_string(i))));
        values.push_back(list.add({0x10, std::uint8_t(i)}));
    }
    return list.bytes(list.add(BinaryList::dict(keys, values)));
}

// The same as XML.
Bytes xmlDictionary(int count)
{
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
    for (int i = 0; i < count; ++i)
        xml += "<key>k" + std::to_string(i) + "</key><integer>" + std::to_string(i % 256) + "</integer>";
    return bytesOf(xml + "</dict></plist>");
}

// Key `i` of keys made to share their hash as the parser computes it (djb2: h = 33h + c), and so
// one bucket of its table however many it has: 13 blocks of "ab" or "bA" (both add 3299 to 33^2 h)
// chosen by the bits of i, 8192 keys in all.
std::string collidingKey(int i)
{
    std::string key;
    for (int block = 0; block < 13; ++block)
        key += (i >> block) & 1 ? "bA" : "ab";
    return key;
}

// A dictionary of these keys, each with <true/>.
Bytes xmlDictionaryOf(const std::vector<std::string>& keys)
{
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
    for (const auto& key : keys)
        xml += "<key>" + key + "</key><true/>";
    return bytesOf(xml + "</dict></plist>");
}

Bytes binaryDictionaryOf(const std::vector<std::string>& keyTexts)
{
    BinaryList list;
    std::vector<std::uint32_t> keys, values;
    const std::uint32_t yes = list.add({0x09});
    for (const auto& key : keyTexts) {
        keys.push_back(list.add(BinaryList::ascii(key)));
        values.push_back(yes);
    }
    return list.bytes(list.add(BinaryList::dict(keys, values)));
}

std::vector<std::string> collidingKeys(int count)
{
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(collidingKey(i));
    return keys;
}

// Dictionaries of `count` keys of one bucket of the parser's hash.
Bytes xmlCollidingDictionary(int count)
{
    return xmlDictionaryOf(collidingKeys(count));
}

Bytes binaryCollidingDictionary(int count)
{
    return binaryDictionaryOf(collidingKeys(count));
}

// A string of `count` references, each to '<'.
Bytes xmlReferences(int count)
{
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>";
    for (int i = 0; i < count; ++i)
        xml += "&lt;";
    return bytesOf(xml + "</string></plist>");
}

// What the application died of at start, as its settings file: arrays nested 100,000 deep behind
// `opening`, markup whose '>' an earlier check took for its end (it then took everything up to
// the final "-->" for a comment). About 1.5 MB.
std::string nestingBehind(const std::string& opening)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + opening + "<dict><key>helpPageURL</key><array>";
    xml.reserve(1600000);
    for (int i = 0; i < 100000; ++i)
        xml += "<array>";
    for (int i = 0; i < 100000; ++i)
        xml += "</array>";
    return xml + "</array></dict></plist>\n<!-- -->\n";
}

// The deepest nesting of arrays and dictionaries in a parsed tree, counted without recursion.
int nestingOf(plist_t root)
{
    int deepest = 0;
    std::vector<std::pair<plist_t, int>> pending{{root, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        const plist_type type = plist_get_node_type(node);
        if (type != PLIST_ARRAY && type != PLIST_DICT)
            continue;
        deepest = std::max(deepest, depth);
        void* iterator = nullptr;
        if (type == PLIST_ARRAY)
            plist_array_new_iter(node, &iterator);
        else
            plist_dict_new_iter(node, &iterator);
        for (;;) {
            plist_t child = nullptr;
            if (type == PLIST_ARRAY)
                plist_array_next_item(node, iterator, &child);
            else
                plist_dict_next_item(node, iterator, nullptr, &child);
            if (child == nullptr)
                break;
            pending.emplace_back(child, depth + 1);
        }
        std::free(iterator);
    }
    return deepest;
}

// A document of nested values with the markup around and between them that readers of XML
// disagree on: quotes in tags, instructions and declarations, comments opened and closed in
// separate places, character data and comments inside strings.
class TrickyDocuments {
public:
    explicit TrickyDocuments(std::uint32_t seed) : random_(seed) {}

    std::string next()
    {
        static const char* const prologues[] = {
            "",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
            "<?pi > <!-- ?>",
            "<?pi \"?>\" <!-- ?>",
            "<!DOCTYPE plist [ > <!-- ]>",
            "<!DOCTYPE plist [ \"]>\" <!-- ]>",
            "<!DOCTYPE plist [ ] > <!-- ]>",
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x><!--\">",
            "<!-- <array> -->",
            "<!-->",
        };
        static const char* const openings[] = {
            "<plist>", "<plist version=\"1.0\">", "<plist version=\"x><!--\">", "<plist version='x><!--'>",
            "<plist a=\"<\">", "<plist a=\">\"/>", "",
        };
        static const char* const endings[] = {"", "\n", "<!-- -->", "<?e?>", "<!-- --><?e > ?>"};
        std::string document = pick(prologues);
        const std::string opening = pick(openings);
        document += opening;
        value(document, 0);
        if (!opening.empty() && random_() % 4 != 0)
            document += "</plist>";
        return document + pick(endings);
    }

private:
    template <std::size_t n>
    const char* pick(const char* const (&choices)[n])
    {
        return choices[random_() % n];
    }

    // Mostly markup every reader passes over; now and then a piece that opens or closes something
    // elsewhere, or that the parser refuses.
    void filler(std::string& document)
    {
        static const char* const passed[] = {
            "", "", "", " ", "\n\t", "<!-- -->", "<?p > ?>", "<?p \"?>\" ?>", "<!-- \" -->", "<!-- <array> -->",
            "<!-- > -->", "<!DOCTYPE x>", "<!DOCTYPE x [ \"]>\" ]>", "<plist></plist>",
        };
        static const char* const rare[] = {"<!--", "-->", "\"", "<![CDATA[<array>]]>", "]>", "<plist>", "</plist>"};
        document += random_() % 24 == 0 ? pick(rare) : pick(passed);
    }

    void value(std::string& document, int depth)
    {
        static const char* const scalars[] = {
            "<integer>1</integer>", "<true/>", "<string>a<!-- </string><array> -->b</string>",
            "<string><![CDATA[</string><array>]]></string>", "<string>\"</string>",
            "<date>2001-01-01T00:00:00Z</date>", "<real>1.5</real>", "<data>AA==</data>",
            "<string>--> ]> ?></string>", "<array/>", "<dict/>", "<array />", "<key>k</key>",
        };
        if (depth >= 12 || random_() % 8 == 0) { // a chain of containers, a value or two beside each
            document += pick(scalars);
            return;
        }
        const bool dictionary = random_() % 3 == 0;
        document += dictionary ? "<dict>" : "<array>";
        const int children = 1 + int(random_() % 3);
        for (int i = 0; i < children; ++i) {
            filler(document);
            if (dictionary) { // keys of their own: a key that comes again replaces the value before
                document += "<key>k" + std::to_string(i) + "</key>";
                filler(document);
            }
            if (i == 0)
                value(document, depth + 1);
            else
                document += pick(scalars);
        }
        filler(document);
        document += dictionary ? "</dict>" : "</array>";
    }

    std::mt19937 random_;
};

double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The processor time this thread spent in the shortest of a few reads, and the number of items,
// entries or characters read (none when refused). Processor time, not the clock on the wall: a
// busy machine takes the processor away from a long read more often than from a short one, but
// what the read itself costs stays.
std::pair<double, std::optional<std::size_t>> shortestRead(const Bytes& bytes)
{
    double shortest = std::numeric_limits<double>::infinity();
    std::optional<std::size_t> items;
    for (int run = 0; run < 5; ++run) {
        const double start = threadSeconds();
        const auto value = PropertyList::fromBytes(bytes);
        shortest = std::min(shortest, threadSeconds() - start);
        items.reset();
        if (value)
            items = value->asArray()        ? value->asArray()->size()
                    : value->asDictionary() ? value->asDictionary()->size()
                    : value->asString()     ? value->asString()->size()
                                            : 1;
    }
    return {shortest, items};
}

} // namespace

TEST(PropertyListFuzz, MutatedListsOfBothEncodingsAreReadOrRefused)
{
    std::vector<Bytes> seeds;
    for (const auto& value : seedValues()) {
        seeds.push_back(bytesOf(value.toXML()));
        seeds.push_back(value.toBinary());
    }
    std::mt19937 random(orv::test::fuzzSeed(20261214u));
    const std::size_t cases = orv::test::fuzzCases(3000);
    std::size_t parsed = 0;
    for (std::size_t n = 0; n < cases; ++n) {
        Bytes bytes = seeds[n % seeds.size()];
        const int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i)
            mutate(bytes, seeds, random);
        NSError error;
        const auto value = PropertyList::fromBytes(bytes, &error);
        if (!value) {
            EXPECT_FALSE(error.localizedDescription.empty());
            continue;
        }
        ++parsed;
        // Whatever was read can be written, or is refused with an error; what is written reads.
        if (const auto xml = value->serializedXML()) {
            EXPECT_TRUE(PropertyList::fromBytes(bytesOf(*xml))) << "case " << n;
        }
    }
    std::printf("%zu of %zu mutated lists read\n", parsed, cases);
    EXPECT_GT(parsed, cases / 20) << "the mutations should leave some lists readable";
}

TEST(PropertyListFuzz, HostileHandMadeListsAreRefusedWithAnError)
{
    const auto stringIn = [](Bytes string, bool asKey) {
        BinaryList list;
        const std::uint32_t s = list.add(std::move(string));
        const std::uint32_t other = list.add(BinaryList::ascii("k"));
        const std::uint32_t top = list.add(asKey ? BinaryList::dict({s}, {other}) : BinaryList::dict({other}, {s}));
        return list.bytes(top);
    };
    const auto hugeCount = [] {
        BinaryList list;
        const std::uint32_t top = list.add(BinaryList::marker(0xA, 0x7FFFFFFFFFFFFFFFull));
        return list.bytes(top);
    };
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"XML arrays nested 30,000 deep", bytesOf(nestedXml(30000))},
        {"binary arrays nested 30,000 deep", deepBinary(30000)},
        {"binary arrays that contain each other", ring(2)},
        {"binary references that unfold to 2^40 values", explosion(40)},
        {"binary UTF-16 string holding NUL", stringIn(BinaryList::utf16(u"\u00e9x\0y"s), false)},
        {"binary UTF-16 key holding NUL", stringIn(BinaryList::utf16(u"\u00e9a\0b"s), true)},
        {"binary ASCII string holding NUL", stringIn(BinaryList::ascii("x\0y"s), false)},
        {"binary array claiming 2^63 items", hugeCount()},
        {"XML reference to the NUL character",
         bytesOf("<plist><dict><key>a</key><string>x&#0;y</string></dict></plist>")},
        {"XML hexadecimal reference to NUL in a key",
         bytesOf("<plist><dict><key>a&#x000;b</key><string>x</string></dict></plist>")},
        {"XML with a raw NUL byte", bytesOf("<plist><string>x\0y</string></plist>"s)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NSError error;
        EXPECT_FALSE(PropertyList::fromBytes(c.bytes, &error));
        EXPECT_FALSE(error.localizedDescription.empty());
    }
    // Just inside the limit still reads.
    EXPECT_TRUE(PropertyList::fromBytes(bytesOf(nestedXml(PropertyList::kMaxDepth - 1))));
    EXPECT_TRUE(PropertyList::fromBytes(deepBinary(PropertyList::kMaxDepth - 2)));
}

// A binary list shares an object among all references to it, and the parser and the conversion
// after it make a copy per reference: a file of one megabyte, a string of a megabyte and an array
// that referred to it a thousand times, took 12 s and 2 GB to read, and one of 40 MB at the limits
// would have unfolded to 64 TB. Strings (in UTF-8) and data are counted once per reference: a list
// that unfolds to more bytes than the reader takes of a file (so more than any list the writer
// writes holds) is refused with the reason, one that unfolds to just that many is read.
TEST(PropertyListFuzz, SharedStringsAndDataAreCountedOncePerReference)
{
    const std::size_t mebibyte = std::size_t(1) << 20;
    // An array of `count` references to one object.
    const auto sharedBy = [](Bytes object, std::size_t count) {
        BinaryList list;
        const std::uint32_t shared = list.add(std::move(object));
        return list.bytes(list.add(BinaryList::array(std::vector<std::uint32_t>(count, shared))));
    };
    const auto data = [](std::size_t size) {
        Bytes object = BinaryList::marker(0x4, size);
        object.insert(object.end(), size, 0xAB);
        return object;
    };
    // One mebibyte in UTF-8: two characters of two bytes and one of four (a surrogate pair).
    std::u16string utf16;
    for (std::size_t i = 0; i < mebibyte / 8; ++i)
        utf16 += u"\u00e9\u00e9\U0001F600";
    // A key shared by `count` dictionaries in an array.
    const auto sharedKey = [&](std::size_t count) {
        BinaryList list;
        const std::uint32_t key = list.add(BinaryList::ascii(std::string(mebibyte, 'k')));
        const std::uint32_t yes = list.add({0x09});
        std::vector<std::uint32_t> dictionaries;
        for (std::size_t i = 0; i < count; ++i)
            dictionaries.push_back(list.add(BinaryList::dict({key}, {yes})));
        return list.bytes(list.add(BinaryList::array(dictionaries)));
    };
    // Arrays that each refer twice to the one below, over a string of a kibibyte.
    const auto doubling = [](int levels) {
        BinaryList list;
        std::uint32_t level = list.add(BinaryList::ascii(std::string(1024, 's')));
        for (int i = 0; i < levels; ++i)
            level = list.add(BinaryList::array({level, level}));
        return list.bytes(level);
    };
    const struct {
        const char* what;
        Bytes bytes;
        bool reads;
    } cases[] = {
        {"a string of 1 MiB, 64 times", sharedBy(BinaryList::ascii(std::string(mebibyte, 'a')), 64), true},
        {"a string of 1 MiB, 65 times", sharedBy(BinaryList::ascii(std::string(mebibyte, 'a')), 65), false},
        {"data of 1 MiB, 65 times", sharedBy(data(mebibyte), 65), false},
        {"a UTF-16 string of 1 MiB in UTF-8, 64 times", sharedBy(BinaryList::utf16(utf16), 64), true},
        {"a UTF-16 string of 1 MiB in UTF-8, 65 times", sharedBy(BinaryList::utf16(utf16), 65), false},
        {"a key of 1 MiB in 65 dictionaries", sharedKey(65), false},
        {"a string of 1 KiB under 16 levels of doubling", doubling(16), true},
        {"a string of 1 KiB under 17 levels of doubling", doubling(17), false},
        {"a string of 32 MiB, 2,000,000 times", sharedBy(BinaryList::ascii(std::string(32 * mebibyte, 'a')), 2000000),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NSError error;
        const auto value = PropertyList::fromBytes(c.bytes, &error);
        EXPECT_EQ(value.has_value(), c.reads) << error.localizedDescription;
        if (!c.reads) {
            EXPECT_EQ(error.localizedDescription, "The data couldn’t be read because it isn’t in the correct format "
                                                  "(the property list holds more than 67108864 bytes of strings "
                                                  "and data).");
        }
    }
}

// Only regular files are read. A folder used to abort the process; a FIFO or a link to /dev/zero
// blocked the reader for ever.
TEST(PropertyListFuzz, FilesThatAreNoRegularFilesAreRefusedAtOnce)
{
    orv::test::TemporaryFolder folder;
    const auto good = folder.path() / "good.plist";
    ASSERT_TRUE(PropertyList(PropertyList::Dictionary{}).writeToFile(good));
    std::filesystem::create_directory(folder.path() / "folder.plist");
    ASSERT_EQ(::mkfifo((folder.path() / "fifo.plist").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder.path() / "zero.plist");
    std::filesystem::create_symlink(good, folder.path() / "link.plist");
    {
        std::ofstream(folder.path() / "huge.plist") << "<plist>";
        std::filesystem::resize_file(folder.path() / "huge.plist", PropertyList::kMaxBytes + 1); // sparse
    }
    const struct {
        const char* name;
        bool reads;
    } cases[] = {{"good.plist", true},  {"link.plist", true},  {"folder.plist", false},
                 {"fifo.plist", false}, {"zero.plist", false}, {"huge.plist", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reading = std::async(std::launch::async, [&] {
            NSError error;
            const bool read = PropertyList::fromFile(folder.path() / c.name, &error).has_value();
            return std::make_pair(read, error.localizedDescription);
        });
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the reader blocks";
        const auto [read, message] = reading.get();
        EXPECT_EQ(read, c.reads) << message;
        if (!c.reads) {
            EXPECT_FALSE(message.empty());
        }
    }
}

// Writing refuses what the format cannot hold instead of writing something else.
TEST(PropertyListFuzz, ValuesThatCannotBeWrittenAreRefused)
{
    PropertyList::Dictionary withNulKey;
    withNulKey.set(std::string("a\0b", 3), PropertyList(1));
    const PropertyList cases[] = {
        PropertyList(std::string("x\0y", 3)),
        PropertyList(withNulKey),
        PropertyList(PropertyList::Date{std::numeric_limits<double>::quiet_NaN()}),
        PropertyList(PropertyList::Date{1e300}),
    };
    orv::test::TemporaryFolder folder;
    for (const auto& value : cases) {
        NSError error;
        EXPECT_FALSE(value.serializedXML(&error));
        EXPECT_FALSE(error.localizedDescription.empty());
        EXPECT_FALSE(value.writeToFile(folder.path() / "x.plist"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "x.plist"));
}

// Markup the check before the parser once read otherwise than the parser: a '>' inside a quoted
// attribute value ended the tag, a processing instruction and a document type's internal subset
// ended at their first '>'. The check then took all up to the last "-->" for a comment and
// counted none of the 100,000 arrays the parser built, and the conversion recursed once per
// level: the application died at start with such a settings file. Every reader refuses it now;
// the settings store says so in its line and goes on with a new file.
TEST(PropertyListFuzz, NestingHiddenBehindMarkupIsRefusedByEveryReader)
{
    const struct {
        const char* what;
        const char* opening;
    } cases[] = {
        {"a '>' in a quoted attribute value", "<plist version=\"x><!--\">"},
        {"a '>' in a processing instruction", "<?pi > <!-- ?><plist version=\"1.0\">"},
        {"a '>' in a document type's internal subset", "<!DOCTYPE plist [ > <!-- ]><plist version=\"1.0\">"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xml = nestingBehind(c.opening);
        NSError error;
        EXPECT_FALSE(PropertyList::fromBytes(bytesOf(xml), &error));
        EXPECT_EQ(error.code, 259);
        EXPECT_NE(error.localizedDescription.find("nested deeper than 256 levels"), std::string::npos)
            << error.localizedDescription;

        orv::test::TemporaryFolder folder;
        orv::test::ScopedEnvironment config("XDG_CONFIG_HOME", folder.path().string());
        const auto file = folder.path() / "OrvZelkPro.plist";
        std::ofstream(file, std::ios::binary) << xml;
        EXPECT_FALSE(PropertyList::fromFile(file, &error));
        EXPECT_EQ(error.code, 259);
        const auto store = platform::UserDefaults::initWithSuiteName("OrvZelkPro");
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->dictionaryRepresentation().empty());
        orv::test::PrintCapture capture;
        store->setBool(true, "started");
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("UserDefaults::save() : ERROR: Could not read the settings file " + file.string() +
                                     ", keeping it as ",
                                 0),
                  0u)
            << lines[0];
        const auto written = PropertyList::fromFile(file);
        ASSERT_TRUE(written && written->asDictionary());
        EXPECT_TRUE(written->asDictionary()->contains("started"));
    }
}

// Whenever the parser builds a tree deeper than the limit, the check before it has refused the
// bytes; and it never counts a tree within the limit as deeper. Documents full of the markup XML
// readers disagree on, each read by the parser itself and by the check.
TEST(PropertyListFuzz, TheCheckCountsTheNestingTheParserBuilds)
{
    constexpr int kLimit = 5;
    TrickyDocuments documents(orv::test::fuzzSeed(20270311u));
    const std::size_t cases = orv::test::fuzzCases(20000);
    std::size_t parsed = 0, deeper = 0;
    for (std::size_t n = 0; n < cases; ++n) {
        const std::string document = documents.next();
        plist_t tree = nullptr;
        plist_from_memory(document.data(), static_cast<std::uint32_t>(document.size()), &tree);
        if (tree == nullptr)
            continue;
        const int nesting = nestingOf(tree);
        plist_free(tree);
        ++parsed;
        const auto problem = platform::propertylist::structureProblem(
            bytesOf(document), {kLimit, std::size_t(1) << 21, PropertyList::kMaxBytes});
        if (nesting > kLimit) {
            ++deeper;
            EXPECT_TRUE(problem) << "the parser nests " << nesting << " deep: " << document;
        } else if (problem) {
            EXPECT_EQ(problem->find("nested deeper"), std::string::npos) << "the parser nests " << nesting
                                                                         << " deep: " << document;
        }
    }
    std::printf("%zu of %zu documents parsed, %zu of them nested deeper than %d\n", parsed, cases, deeper, kLimit);
    EXPECT_GT(deeper, cases / 200);
    EXPECT_GT(parsed - deeper, cases / 50);
}

// Texts of strings and keys full of references, written in pieces between comments and character
// data sections: mostly references the parser takes (some in forms it reads otherwise than one
// would think), now and then one it refuses.
std::string textWithReferences(std::mt19937& random)
{
    static const char* const taken[] = {
        "a", "é", " ", ";", "#", "x", "]]>", "&amp;", "&ampere;", "&lt;", "&ltgt;", "&gt;", "&quot;", "&apos;",
        "&aposx;", "&#65;", "&#x41;", "&#X41;", "&#0000065;", "&#1114111;", "&#x10FFFF;", "&#55296;", "&#128512;",
        "&#xe9;", "&# 65;", "&#+65;", "&#\t66;", "&#x 41;", "&#x0x41;", "&#x0X41;", "<!-- c -->",
        "<![CDATA[&amp;]]>", "<![CDATA[]]>", "<![CDATA[]]]]><![CDATA[>]]>",
    };
    static const char* const refused[] = {
        "&", "&;", "&&;", "&nbsp;", "&#00000065;", "&#x110000;", "&#-65;", "&#x;", "&#;", "&#a;", "&#65", "&#x41",
    };
    std::string text;
    for (int i = int(random() % 6); i >= 0; --i)
        text += random() % 40 == 0 ? refused[random() % std::size(refused)] : taken[random() % std::size(taken)];
    return text;
}

// The parser reads what the structure check gives it in place of an XML list (dict elements as
// arrays, texts that hold references as the character data they stand for), and our own code
// builds the dictionaries: every list still reads as the parser reads it itself, or is refused
// where the parser refuses it. Documents full of markup, mutated lists and texts full of
// references, each read both ways.
TEST(PropertyListFuzz, XmlIsReadAsTheParserReadsIt)
{
    const auto compare = [](const std::string& document) {
        const Bytes bytes = bytesOf(document);
        const auto problem = platform::propertylist::structureProblem(
            bytes, {PropertyList::kMaxDepth, PropertyList::kMaxValues, PropertyList::kMaxBytes});
        if (problem && !problem->empty())
            return false; // refused for a limit or a text of its own, which the parser does not hold
        plist_t tree = nullptr;
        plist_from_memory(document.data(), static_cast<std::uint32_t>(document.size()), &tree);
        std::string ignored;
        const auto theirs = platform::propertylist::takeValueOfTree(tree, platform::propertylist::Encoding::xml,
                                                                    PropertyList::kMaxDepth, ignored);
        const auto ours = PropertyList::fromBytes(bytes);
        // (A real the text calls "nan" is no equal of itself: such values are compared as written.)
        EXPECT_TRUE(ours == theirs || (ours && theirs && ours->toXML() == theirs->toXML())) << document;
        return theirs.has_value();
    };
    for (const char* document : {
             "<plist><dict><key>a</key></dict></plist>", // a last key without a value is dropped
             "<plist><dict><key>a</key><key>b</key></dict></plist>", // a key where a value stands is a string
             "<plist><dict><key>a</key><array><true/></array><key>b</key><true/><key>a</key><dict/></dict></plist>",
             "<plist><dict><key>CF$UID</key><integer>1</integer></dict></plist>",
             "<plist><array><dict/><dict><key>x&amp;y</key><dict/></dict></array></plist>",
             "<dict><key>a</key><true/></dict>",
             "<plist><dict><key>a<!-- c -->&lt;<![CDATA[&lt;]]></key><string>]]&gt;&#x10FFFF;</string></dict></plist>",
         })
        EXPECT_TRUE(compare(document)) << document;
    const std::size_t cases = orv::test::fuzzCases(3000);
    std::size_t read = 0;
    TrickyDocuments documents(orv::test::fuzzSeed(20280107u));
    for (std::size_t n = 0; n < cases; ++n)
        read += compare(documents.next());

    std::vector<Bytes> seeds;
    for (const auto& value : seedValues())
        seeds.push_back(bytesOf(value.toXML()));
    std::mt19937 random(orv::test::fuzzSeed(20280108u));
    for (std::size_t n = 0; n < cases; ++n) {
        Bytes bytes = seeds[n % seeds.size()];
        for (int i = 1 + int(random() % 3); i > 0; --i)
            mutate(bytes, seeds, random);
        if (!(bytes.size() >= 8 && std::string_view(reinterpret_cast<const char*>(bytes.data()), 8) == "bplist00"))
            read += compare(std::string(bytes.begin(), bytes.end()));
    }
    for (std::size_t n = 0; n < cases; ++n)
        read += compare("<plist><dict><key>" + textWithReferences(random) + "</key><string>" +
                        textWithReferences(random) + "</string><key>k</key><array><key>" +
                        textWithReferences(random) + "</key></array></dict></plist>");
    std::printf("%zu of %zu lists read\n", read, 3 * cases);
    EXPECT_GT(read, cases / 2);
}

// A numeric reference is read as the parser reads it, with strtoull: "0x" may come again after
// "&#x" ("&#x0x41;" is 'A'), and a reference whose name starts with "amp" is '&' whatever follows.
// The check for references to the NUL character read the digits its own way and refused such
// texts, which the parser reads, as referring to NUL. Each text is read as a key and as a string,
// by the parser itself and by the reader; those that do refer to NUL are refused with that reason.
TEST(PropertyListFuzz, NumericReferencesAreReadAsTheParserReadsThem)
{
    const struct {
        const char* text;
        const char* read; // none: a reference to NUL
    } cases[] = {
        {"&#x0x41;", "A"},
        {"&#X0X4e9;", "\u04e9"},
        {"x&#x0X7e;y", "x~y"},
        {"&amp&#0;", "&"},
        {"&#x41;&#0;", nullptr},
        {"&#x0;", nullptr},
        {"&#x00000;", nullptr},
        {"&#x0x0;", nullptr},
        {"&# 0;", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string document =
            "<plist><dict><key>"s + c.text + "</key><string>" + c.text + "</string></dict></plist>";
        plist_t tree = nullptr;
        plist_from_memory(document.data(), static_cast<std::uint32_t>(document.size()), &tree);
        std::string ignored;
        const auto theirs = platform::propertylist::takeValueOfTree(tree, platform::propertylist::Encoding::xml,
                                                                    PropertyList::kMaxDepth, ignored);
        NSError error;
        const auto ours = PropertyList::fromBytes(bytesOf(document), &error);
        EXPECT_EQ(ours, theirs) << error.localizedDescription;
        if (c.read) {
            PropertyList::Dictionary expected;
            expected.set(c.read, PropertyList(c.read));
            EXPECT_EQ(ours, PropertyList(expected)) << error.localizedDescription;
        } else {
            EXPECT_FALSE(ours);
            EXPECT_EQ(error.localizedDescription, "The data couldn’t be read because it isn’t in the correct format "
                                                  "(the property list refers to the NUL character).");
        }
    }
}

// A random value: containers to `depth` levels, keys that may need escaping, empty ones included.
PropertyList randomValue(std::mt19937& random, int depth)
{
    static const char* const texts[] = {"", "a", "k<&>", "]]>", "Grüße", " x ", "&amp;"};
    const auto text = [&] {
        return random() % 8 == 0 ? std::string() : texts[random() % std::size(texts)] + std::to_string(random() % 3);
    };
    switch (depth > 0 ? random() % 9 : random() % 6) {
    case 0:
        return PropertyList(text());
    case 1:
        return PropertyList(std::int64_t(random()) - std::int64_t(1u << 31));
    case 2:
        return PropertyList(double(random()) / 7.0);
    case 3:
        return PropertyList(random() % 2 == 0);
    case 4:
        return PropertyList(PropertyList::Data(random() % 40, std::uint8_t(random())));
    case 5:
        return PropertyList(PropertyList::Date{double(std::int32_t(random()))});
    case 6: {
        PropertyList::Array array;
        for (int i = int(random() % 4); i > 0; --i)
            array.push_back(randomValue(random, depth - 1));
        return PropertyList(std::move(array));
    }
    default: {
        PropertyList::Dictionary dictionary;
        for (int i = int(random() % 4); i > 0; --i)
            dictionary.set(text(), randomValue(random, depth - 1));
        return PropertyList(std::move(dictionary));
    }
    }
}

// The parser's tree of a value, with its own dictionaries.
plist_t parsersTree(const PropertyList& value)
{
    if (const auto* array = value.asArray()) {
        plist_t node = plist_new_array();
        for (const auto& item : *array)
            plist_array_append_item(node, parsersTree(item));
        return node;
    }
    if (const auto* dictionary = value.asDictionary()) {
        plist_t node = plist_new_dict();
        for (const auto& [key, item] : *dictionary)
            plist_dict_set_item(node, key.c_str(), parsersTree(item));
        return node;
    }
    const PropertyList::Array one{value};
    plist_t holder = nullptr;
    const auto binary = PropertyList(one).toBinary();
    plist_from_bin(reinterpret_cast<const char*>(binary.data()), std::uint32_t(binary.size()), &holder);
    plist_t item = plist_copy(plist_array_get_item(holder, 0));
    plist_free(holder);
    return item;
}

// The writer no longer builds its XML from the parser's dictionaries (see above), but what it
// writes is what the parser writes for its own, byte for byte: the files keep their form. (But for
// a negative zero, written "-0.0" where the parser writes "0.0" and so loses its sign; the values
// here hold none.)
TEST(PropertyListFuzz, TheXmlWrittenIsWhatTheParserWritesForItsDictionaries)
{
    std::vector<PropertyList> values = seedValues();
    std::mt19937 random(orv::test::fuzzSeed(20280109u));
    for (std::size_t n = 0; n < orv::test::fuzzCases(500); ++n)
        values.push_back(randomValue(random, 4));
    for (const auto& value : values) {
        plist_t tree = parsersTree(value);
        char* xml = nullptr;
        std::uint32_t length = 0;
        plist_to_xml(tree, &xml, &length);
        const std::string theirs(xml, length);
        plist_to_xml_free(xml);
        plist_free(tree);
        EXPECT_EQ(value.toXML(), theirs);
    }
}

// The conversion from the parser's tree holds the depth limit itself, whatever the check before
// it let through: trees built here directly, deeper than any list the check passes, are refused
// with an error instead of recursing once per level, and freed without recursing either.
TEST(PropertyListFuzz, TheConversionFromTheParsersTreeHoldsTheDepthLimitItself)
{
    // `depth` containers, each holding the next (a dictionary under the key "k"), the innermost
    // an integer; every hundredth array also holds `width` integers before the next.
    auto chain = [](int depth, bool dictionaries, int width) {
        plist_t root = dictionaries ? plist_new_dict() : plist_new_array();
        plist_t current = root;
        for (int level = 1; level <= depth; ++level) {
            if (!dictionaries && level % 100 == 0)
                for (int i = 0; i < width; ++i)
                    plist_array_append_item(current, plist_new_uint(std::uint64_t(i)));
            plist_t next = level == depth ? plist_new_uint(7) : dictionaries ? plist_new_dict() : plist_new_array();
            if (dictionaries)
                plist_dict_set_item(current, "k", next);
            else
                plist_array_append_item(current, next);
            current = next;
        }
        return root;
    };
    constexpr int kLimit = PropertyList::kMaxDepth;
    const struct {
        const char* what;
        int depth;
        bool dictionaries;
        int width;
    } cases[] = {
        {"arrays nested 300,000 deep", 300000, false, 0},
        {"dictionaries nested 300,000 deep", 300000, true, 0},
        {"arrays nested 30,000 deep, every hundredth with 300 more items", 30000, false, 300},
        {"arrays one level deeper than the limit", kLimit + 1, false, 0},
        {"dictionaries one level deeper than the limit", kLimit + 1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem;
        const auto value = platform::propertylist::takeValueOfTree(chain(c.depth, c.dictionaries, c.width),
                                                                   platform::propertylist::Encoding::binary, kLimit,
                                                                   problem);
        EXPECT_FALSE(value);
        EXPECT_EQ(problem, "the property list is nested deeper than 256 levels");
    }
    // As deep as the limit: read whole.
    for (const bool dictionaries : {false, true}) {
        SCOPED_TRACE(dictionaries ? "dictionaries as deep as the limit" : "arrays as deep as the limit");
        std::string problem;
        const auto value = platform::propertylist::takeValueOfTree(
            chain(kLimit, dictionaries, 0), platform::propertylist::Encoding::binary, kLimit, problem);
        ASSERT_TRUE(value) << problem;
        PropertyList expected(std::int64_t(7));
        for (int level = 0; level < kLimit; ++level) {
            if (dictionaries) {
                PropertyList::Dictionary holder;
                holder.set("k", std::move(expected));
                expected = PropertyList(std::move(holder));
            } else {
                expected = PropertyList(PropertyList::Array{std::move(expected)});
            }
        }
        EXPECT_EQ(*value, expected);
    }
}

// Reading takes time linear in the size, whatever the list holds: a 150,000-element binary array
// took minutes once (items fetched by index from the start each time, keys searched one by one),
// and hostile lists are refused at the limits they break. The parser underneath moved the rest of
// a text once per reference (200,000 of them took 1.6 s, a 4 MB settings file 38 s) and looked
// each key of an XML dictionary up among those of its hash bucket (65,000 keys of one bucket took
// 57 s): texts are resolved and dictionaries built by our own code now, which looks keys up in
// order rather than by the standard library's hash, whose collisions can be worked out as easily
// (80,000 keys of one hash took 25 s). An absolute time limit
// failed on a busy machine; the growth of the processor time from n to 32n is compared in one run
// instead: 32 for a linear reader, 1024 for a quadratic one. Both lists are larger than the
// processor's nearer caches, whose edge alone makes the cost of an item grow several times. Speed
// figures are bench/'s. (The parser grows the list of an XML array's items a few at a time, which
// the address sanitizer's allocator copies whole each time: XML containers are timed at sizes
// where that stays small.)
TEST(PropertyListFuzz, ReadingTimeGrowsLinearlyWithTheSize)
{
    const struct {
        const char* what;
        std::function<Bytes(int)> make;
        int n;
        bool reads;
    } families[] = {
        {"binary array of n integers", binaryArray, 20000, true},
        {"binary dictionary of n keys", binaryDictionary, 8000, true},
        {"XML string of n references", xmlReferences, 5000, true},
        {"XML dictionary of n keys of one hash bucket", xmlCollidingDictionary, 250, true},
        {"binary dictionary of n keys of one hash bucket", binaryCollidingDictionary, 250, true},
        {"XML dictionary of n keys of one standard-library hash",
         [](int n) { return xmlDictionaryOf(orv::test::keysOfOneStandardHash(std::size_t(n))); }, 250, true},
        {"binary dictionary of n keys of one standard-library hash",
         [](int n) { return binaryDictionaryOf(orv::test::keysOfOneStandardHash(std::size_t(n))); }, 250, true},
        {"XML arrays nested n deep", [](int n) { return bytesOf(nestedXml(n)); }, 10000, false},
        {"binary arrays nested n deep", deepBinary, 10000, false},
        {"binary references that unfold to 2^n values", explosion, 25, false},
        {"binary arrays that contain each other in a ring of n", ring, 5, false},
    };
    constexpr int kGrowth = 32;
    for (const auto& family : families) {
        SCOPED_TRACE(family.what);
        const auto [small, smallItems] = shortestRead(family.make(family.n));
        const auto [large, largeItems] = shortestRead(family.make(kGrowth * family.n));
        EXPECT_EQ(smallItems, family.reads ? std::optional<std::size_t>(family.n) : std::nullopt);
        EXPECT_EQ(largeItems, family.reads ? std::optional<std::size_t>(kGrowth * family.n) : std::nullopt);
        // Halfway between linear and quadratic growth (32^1.5, about 181); a millisecond more covers
        // the clock's part in reads that take microseconds.
        EXPECT_LT(large, 181 * small + 1e-3) << small << " s for n, " << large << " s for 32n";
        std::printf("%s: %.6f s for n = %d, %.6f s for 32n\n", family.what, small, family.n, large);
    }
    const auto xml = PropertyList::fromBytes(xmlDictionary(8000));
    ASSERT_TRUE(xml && xml->asDictionary());
    EXPECT_EQ(xml->asDictionary()->size(), 8000u);
    EXPECT_EQ(*xml->asDictionary()->find("k7999")->asInteger(), 7999 % 256);
}

// Writing takes time linear in the size as well. The writer built its XML from the parser's own
// dictionaries, which look each new key up among those of its hash bucket: a settings file of
// 32,000 keys of one bucket read in 0.38 s, but its first change took 11.3 s. Each real that was
// -0.0 moved the rest of the text once. Timed as reading is; the settings store's first change of
// a file counts its read and its write (the disk's part is no processor time of this thread).
TEST(PropertyListFuzz, WritingTimeGrowsLinearlyWithTheSize)
{
    const auto collidingDictionary = [](int n) {
        std::vector<PropertyList::Dictionary::Entry> entries;
        for (int i = 0; i < n; ++i)
            entries.emplace_back(collidingKey(i), PropertyList(true));
        return PropertyList(PropertyList::Dictionary::fromEntries(std::move(entries)));
    };
    const struct {
        const char* what;
        std::function<PropertyList(int)> make;
        int n;
    } families[] = {
        {"dictionary of n keys of one hash bucket", collidingDictionary, 250},
        {"n negative zeros, in arrays of 100", // (arrays the parser's own growth stays small in, as above)
         [](int n) {
             return PropertyList(PropertyList::Array(std::size_t(n / 100), PropertyList::Array(100, -0.0)));
         },
         500},
    };
    constexpr int kGrowth = 32;
    for (const auto& family : families) {
        SCOPED_TRACE(family.what);
        const auto shortestWrite = [&](int n) {
            const PropertyList value = family.make(n);
            double shortest = std::numeric_limits<double>::infinity();
            std::optional<std::string> xml;
            for (int run = 0; run < 5; ++run) {
                const double start = threadSeconds();
                xml = value.serializedXML();
                shortest = std::min(shortest, threadSeconds() - start);
            }
            const auto reread = xml ? PropertyList::fromBytes(bytesOf(*xml)) : std::nullopt;
            EXPECT_TRUE(reread && reread->toXML() == *xml) << "what is written reads back as itself";
            return shortest;
        };
        const double small = shortestWrite(family.n);
        const double large = shortestWrite(kGrowth * family.n);
        EXPECT_LT(large, 181 * small + 1e-3) << small << " s for n, " << large << " s for 32n";
        std::printf("writing %s: %.6f s for n = %d, %.6f s for 32n\n", family.what, small, family.n, large);
    }

    orv::test::TemporaryFolder folder;
    orv::test::ScopedEnvironment config("XDG_CONFIG_HOME", folder.path().string());
    const auto shortestFirstChange = [&](int n) {
        const Bytes file = binaryCollidingDictionary(n);
        double shortest = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 5; ++run) {
            const std::string suite = "one bucket " + std::to_string(n) + " " + std::to_string(run);
            const auto path = platform::UserDefaults::fileForDomain(suite);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
            const auto store = platform::UserDefaults::initWithSuiteName(suite);
            const double start = threadSeconds();
            store->setBool(false, "added");
            shortest = std::min(shortest, threadSeconds() - start);
            const auto written = PropertyList::fromFile(path);
            EXPECT_TRUE(written && written->asDictionary() && written->asDictionary()->size() == std::size_t(n) + 1);
        }
        return shortest;
    };
    const int n = 250;
    const double small = shortestFirstChange(n);
    const double large = shortestFirstChange(kGrowth * n);
    EXPECT_LT(large, 181 * small + 1e-3) << small << " s for n, " << large << " s for 32n";
    std::printf("first change of a settings file of n keys of one hash bucket: %.6f s for n = %d, %.6f s for 32n\n",
                small, n, large);
}
