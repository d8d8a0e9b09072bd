/*
 * Renders the owned bytes as text in one scratch block shared by all objects. HexRendering either
 * copies the empty-case text or has renderHex size a block, fill it from a digit table and hand it
 * to TakeScratch, which frees the previous scratch text. XML first renders Hex5 into the scratch
 * text, then BuildXML copies it into a new block before TakeScratch frees the old one, so that
 * order must hold. The constructor and destructor keep the live-object count, and the last object
 * to go frees the static scratch texts.
 */
#include "src/tools/CData.h"

#include "src/tools/Storage.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Qvt {
namespace {

// The two uppercase hexadecimal digits of every byte value, in order: "00", "01", … "FF".
constexpr std::array<char, 512> kHexDigits = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<char, 512> table{};
    // Byte b fills entries 2b and 2b+1; for 0xAB (171) that is table[342] = 'A' and table[343] =
    // 'B'.
    for (int byte = 0; byte < 256; ++byte) {
        table[2 * byte] = digits[byte >> 4];
        table[2 * byte + 1] = digits[byte & 0xF];
    }
    return table;
}();

// Renders `count` bytes, each as `prefix` and two digits, with `separator` between the groups and
// `lead` once in front.
const char* renderHex(const char* bytes, std::int32_t count, const char* lead, const char* prefix,
                      const char* separator, const char* (*take)(char*))
{
    const std::int64_t leadLength = StrLen(lead);
    const std::int64_t group = StrLen(prefix) + 2;
    const std::int64_t separatorLength = StrLen(separator);
    // The sum is taken in 64 bits so it cannot overflow before the check. For two bytes in Hex5
    // form: 0 + 2·4 + 1·1 = 9, which is "0x01 0xAB".
    const std::int64_t total = leadLength + count * group + (count - 1) * separatorLength;
    if (total > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    auto* block = static_cast<char*>(CAlloc(Padding(static_cast<std::int32_t>(total)), 1));
    if (block == nullptr)
        return nullptr;
    char* out = block;
    // strcpy returns its destination, so adding the length moves onto the copied terminator, which
    // the next copy overwrites.
    out = std::strcpy(out, lead) + leadLength;
    for (std::int32_t i = 0; i < count; ++i) {
        if (i > 0)
            out = std::strcpy(out, separator) + separatorLength;
        // group − 2 is the prefix length.
        out = std::strcpy(out, prefix) + (group - 2);
        const unsigned byte = static_cast<unsigned char>(bytes[i]);
        *out++ = kHexDigits[2 * byte];
        *out++ = kHexDigits[2 * byte + 1];
    }
    return take(block);
}

} // namespace

CData::CData() : classname("CData"), data(nullptr), length(0) { count.fetch_add(1); }

CData::~CData()
{
    Clear();
    // fetch_sub returns the count before the decrement, so 1 means this was the last live object.
    if (count.fetch_sub(1) == 1) {
        std::free(temp);
        temp = nullptr;
        std::free(wtemp);
        wtemp = nullptr;
        std::free(err);
        err = nullptr;
    }
}

const char* CData::ClassName() const { return classname; }

std::int32_t CData::ClassCount() const { return count.load(); }

std::int32_t CData::Length() const { return length; }

bool CData::Empty() const { return length == 0; }

std::int32_t CData::DataSize() const { return Padding(length); }

std::int32_t CData::ObjectSize() const { return static_cast<std::int32_t>(sizeof(CData)); }

const char* CData::String() const { return Hex5(); }

void CData::Clear()
{
    std::free(data);
    data = nullptr;
    length = 0;
}

// The returned text stays valid only until the next call that takes the scratch text, on any
// object.
const char* CData::TakeScratch(char* block)
{
    std::free(temp);
    temp = block;
    return block;
}

const char* CData::ScratchCopy(const char* text)
{
    const std::int32_t size = StrLen(text);
    auto* block = static_cast<char*>(CAlloc(Padding(size), 1));
    // The constant text is returned instead of null, and it is never made the scratch text.
    if (block == nullptr)
        return kOutOfMemory;
    std::memcpy(block, text, static_cast<std::size_t>(size));
    return TakeScratch(block);
}

const char* CData::HexRendering(const char* whenEmpty, const char* lead, const char* prefix,
                                const char* separator) const
{
    if (length == 0)
        return ScratchCopy(whenEmpty);
    // TakeScratch runs only after the whole block is filled, so a failed rendering leaves the
    // previous scratch text in place.
    const char* text = renderHex(data, length, lead, prefix, separator, TakeScratch);
    return text ? text : kOutOfMemory;
}

const char* CData::Hex2() const { return HexRendering("00", "", "", ""); }

const char* CData::ColorRGB() const { return HexRendering("#000000", "#", "", ""); }

const char* CData::Hex3() const { return HexRendering("00", "", "", " "); }

const char* CData::Hex4() const { return HexRendering("#00", "", "#", " "); }

const char* CData::Hex5() const { return HexRendering("0x00", "", "0x", " "); }

const char* CData::BuildXML(int indent, const char* open, const char* body, std::int32_t bodyLength,
                            const char* close)
{
    // A negative indent writes no tabs.
    const std::int64_t tabs = indent > 0 ? indent : 0;
    const std::int64_t openLength = StrLen(open);
    const std::int64_t closeLength = StrLen(close);
    // Three runs of tabs, plus the one line feed written after the body.
    const std::int64_t total = 3 * tabs + openLength + bodyLength + 1 + closeLength;
    if (total > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    auto* block = static_cast<char*>(CAlloc(Padding(static_cast<std::int32_t>(total)), 1));
    if (block == nullptr)
        return nullptr;
    char* out = block;
    auto putTabs = [&] { out = static_cast<char*>(std::memset(out, '\t', static_cast<std::size_t>(tabs))) + tabs; };
    putTabs();
    out = static_cast<char*>(std::memcpy(out, open, static_cast<std::size_t>(openLength))) + openLength;
    putTabs();
    out = static_cast<char*>(std::memcpy(out, body, static_cast<std::size_t>(bodyLength))) + bodyLength;
    *out++ = '\n';
    putTabs();
    std::memcpy(out, close, static_cast<std::size_t>(closeLength));
    // The body may be the current scratch text, so it is released only now.
    return TakeScratch(block);
}

const char* CData::XML(int indent) const
{
    if (length == 0)
        return kUndefinedXML;
    // `hex` is the current scratch text. It stays alive only because BuildXML copies it before
    // TakeScratch frees it. Any scratch call between these two lines would free it.
    const char* hex = Hex5();
    const char* element = BuildXML(indent, "<CData encoding='HEX5'>\n\t", hex, StrLen(hex), "</CData>\n");
    return element ? element : kUndefinedXML;
}

} // namespace Qvt
