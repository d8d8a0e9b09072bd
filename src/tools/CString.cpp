/*
 * Implements CString on zeroed blocks: every edit builds a new block with joinBlock from byte
 * ranges that may lie in the old text, and only then releases the old one and installs the new
 * one. The +, * and - operators write their result into the one function-local tempstr string, and
 * SubStr and Unicode keep their results in scratch storage that the next call replaces. The
 * live-string counter and nirvana are static and shared by every string. File loading and saving
 * go through stdio, and the numeric conversions go through the strto functions.
 */
#include "src/tools/CString.h"

#include "src/tools/CStringList.h"
#include "src/tools/Storage.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace Qvt {
namespace {

// Stands in for a null text in comparisons, so a string without storage equals a null text and
// orders against others as this text under strcmp.
constexpr const char* kPlaceholder = "(null*)";
// What Data returns for a string without storage.
constexpr const char* kNone = "null";

// Unicode stores one wchar_t per byte, so the width is fixed at four bytes.
static_assert(sizeof(wchar_t) == 4, "Unicode() hands out 32-bit units");

// A new zeroed block holding the three byte ranges one after another; null when the result is
// empty, too large or the block cannot be had.
char* joinBlock(const char* a, std::int64_t aSize, const char* b, std::int64_t bSize, const char* c,
                std::int64_t cSize, std::int32_t& size)
{
    // Summed in 64 bits so that three 32-bit sizes cannot overflow before the range check; for
    // example, INT32_MAX plus 1 is refused rather than wrapping.
    const std::int64_t total = aSize + bSize + cSize;
    size = 0;
    if (total < 1 || total > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    // The block comes zeroed, so the byte after the copied ranges is 0 and ends the text.
    auto* block = static_cast<char*>(CAlloc(Padding(static_cast<std::int32_t>(total)), 1));
    if (block == nullptr)
        return nullptr;
    // Ranges of size 0 are skipped, so a null pointer paired with size 0 never reaches memcpy.
    if (aSize > 0)
        std::memcpy(block, a, static_cast<std::size_t>(aSize));
    if (bSize > 0)
        std::memcpy(block + aSize, b, static_cast<std::size_t>(bSize));
    if (cSize > 0)
        std::memcpy(block + aSize + bSize, c, static_cast<std::size_t>(cSize));
    size = static_cast<std::int32_t>(total);
    return block;
}

// The four bytes the Trim functions remove.
bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Clamps strtoll's result; "3000000000" gives INT_MAX.
int saturateToInt(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// A number as printf prints it: "%d" for int, "%f" for double (512 bytes hold any double in "%f").
struct PrintedNumber {
    char text[512];
    explicit PrintedNumber(int value) { std::snprintf(text, sizeof text, "%d", value); }
    explicit PrintedNumber(double value) { std::snprintf(text, sizeof text, "%f", value); }
};

void writeOut(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

} // namespace

// ---- life

CString::CString() : CData() { init(); }

// A null or empty text leaves the string without storage.
CString::CString(const char* text) : CData()
{
    init();
    if (text != nullptr)
        Take(text, StrLen(text));
}

CString::~CString()
{
    // Drops the storage, then the live-string count that init raised.
    Clear();
    count.fetch_sub(1);
}

void CString::init()
{
    classname = "CString";
    count.fetch_add(1);
}

CString& CString::tempstr()
{
    // Built on the first call, so using it from another static's constructor is safe from start-up
    // order.
    static CString shared;
    return shared;
}

void CString::Take(const char* bytes, std::int32_t size)
{
    // The new block is built before Clear because bytes may point into the current storage.
    std::int32_t taken = 0;
    char* block = joinBlock(bytes, size, nullptr, 0, nullptr, 0, taken);
    // Copied before the old storage goes: `bytes` may point into it.
    Clear();
    data = block;
    length = taken;
}

void CString::TakeJoined(const char* a, std::int32_t aSize, const char* b, std::int32_t bSize)
{
    std::int32_t taken = 0;
    // Either range may be this string's own text (as in +=), which the copy-before-Clear order
    // allows.
    char* block = joinBlock(a, aSize, b, bSize, nullptr, 0, taken);
    Clear();
    data = block;
    length = taken;
}

// ---- queries

std::int32_t CString::ClassCount() const { return count.load(); }

const char* CString::Data() const { return data != nullptr ? data : kNone; }

const char* CString::c_str() const { return Data(); }

const char* CString::String() const { return Data(); }

const char* CString::XML(int indent) const
{
    // An empty string, or a failed BuildXML, yields kUndefinedXML.
    if (length == 0)
        return kUndefinedXML;
    const char* element = BuildXML(indent, "<CString encoding='UTF8'>\n\t", data, length, "</CString>\n");
    return element ? element : kUndefinedXML;
}

// ---- assignment

int CString::operator=(const CString& other)
{
    // An empty other is cleared directly rather than copied from its null data.
    if (other.length > 0)
        Take(other.data, other.length);
    else
        Clear();
    return 0;
}

int CString::operator=(char* text)
{
    Take(text, StrLen(text));
    return 0;
}

int CString::operator=(const char* text)
{
    Take(text, StrLen(text));
    // Unlike the other assignments, this form reports the new length, which is 0 when the copy
    // failed.
    return length;
}

int CString::operator=(int value)
{
    const PrintedNumber printed(value);
    Take(printed.text, StrLen(printed.text));
    return 0;
}

int CString::operator=(double value)
{
    const PrintedNumber printed(value);
    Take(printed.text, StrLen(printed.text));
    return 0;
}

// ---- access and comparison

char& CString::operator[](int i)
{
    if (i < 0 || i >= length) {
        // Reset on every bad index, so a value written through an earlier bad index never shows
        // up.
        nirvana = 0;
        return nirvana;
    }
    return data[i];
}

namespace {
int compareTexts(const char* a, const char* b)
{
    // Null texts become the placeholder, so strcmp never sees a null pointer.
    return std::strcmp(a != nullptr ? a : kPlaceholder, b != nullptr ? b : kPlaceholder);
}
} // namespace

bool CString::operator==(const char* text) const { return compareTexts(data, text) == 0; }
bool CString::operator==(const CString& other) const { return compareTexts(data, other.data) == 0; }
bool CString::operator!=(const CString& other) const { return compareTexts(data, other.data) != 0; }
bool CString::operator!=(const char* text) const { return compareTexts(data, text) != 0; }
bool CString::operator<(const CString& other) const { return compareTexts(data, other.data) < 0; }
bool CString::operator>(const CString& other) const { return compareTexts(data, other.data) > 0; }
bool CString::operator<=(const CString& other) const { return compareTexts(data, other.data) <= 0; }
bool CString::operator>=(const CString& other) const { return compareTexts(data, other.data) >= 0; }

// ---- appending and removing

int CString::operator+=(const CString& other)
{
    // Appending a string to itself works, because TakeJoined copies both ranges before releasing
    // the old block.
    if (other.length > 0)
        TakeJoined(data, length, other.data, other.length);
    return 0;
}

int CString::operator+=(const char* text)
{
    const std::int32_t size = StrLen(text);
    if (size > 0)
        TakeJoined(data, length, text, size);
    return 0;
}

int CString::operator+=(char c)
{
    // A zero character makes an empty text, so nothing is appended.
    const char text[2] = {c, 0};
    return *this += text;
}

int CString::operator+=(int value)
{
    const PrintedNumber printed(value);
    return *this += printed.text;
}

int CString::operator+=(double value)
{
    const PrintedNumber printed(value);
    return *this += printed.text;
}

int CString::operator-=(const char* text)
{
    // Passing a null replacement, start 0 and all removes each occurrence, but a result of zero
    // bytes stops the removal: "ab" minus "ab" stays "ab".
    Replace(text, nullptr, 0, true);
    return 0;
}

int CString::operator-=(int n)
{
    if (n <= 0)
        return 0;
    // For "hello" with n = 2, the Take of its own first 3 bytes leaves "hel".
    if (n >= length)
        Clear();
    else
        Take(data, length - n);
    return 0;
}

// ---- operators that build tempstr

CString& CString::operator+(const CString& other)
{
    // An empty other returns this string itself, not tempstr, so the result is not always the
    // shared string.
    if (other.length == 0)
        return *this;
    // Also correct when this string is tempstr itself, because the join copies before clearing.
    tempstr().TakeJoined(data, length, other.data, other.length);
    return tempstr();
}

CString& CString::operator+(const char* text)
{
    const std::int32_t size = StrLen(text);
    if (size == 0)
        return *this;
    tempstr().TakeJoined(data, length, text, size);
    return tempstr();
}

CString& CString::operator+(int value)
{
    const PrintedNumber printed(value);
    // The cast selects the const char* overload instead of this one.
    return *this + static_cast<const char*>(printed.text);
}

CString& CString::operator+(double value)
{
    const PrintedNumber printed(value);
    return *this + static_cast<const char*>(printed.text);
}

CString& CString::operator*(int n)
{
    if (n <= 1)
        return *this;
    CString& result = tempstr();
    // A 64-bit product: length 3 and n = 4 gives 12 bytes. A product beyond int32, or a refused
    // block, leaves tempstr empty.
    const std::int64_t total = std::int64_t(length) * n;
    char* block = nullptr;
    if (total > 0 && total <= std::numeric_limits<std::int32_t>::max())
        block = static_cast<char*>(CAlloc(Padding(static_cast<std::int32_t>(total)), 1));
    if (block != nullptr) {
        for (int i = 0; i < n; ++i)
            std::memcpy(block + std::int64_t(i) * length, data, static_cast<std::size_t>(length));
    }
    // Cleared only after copying, since this string may itself be tempstr and its data is read
    // above.
    result.Clear();
    result.data = block;
    result.length = block != nullptr ? static_cast<std::int32_t>(total) : 0;
    return result;
}

CString& CString::operator-(int n)
{
    if (n <= 0)
        return *this;
    CString& result = tempstr();
    // Dropping at least the whole length leaves tempstr empty.
    if (n >= length)
        result.Clear();
    else
        result.Take(data, length - n);
    return result;
}

CString& CString::operator-(const char* text)
{
    if (text == nullptr)
        return *this;
    CString& result = tempstr();
    // The copy comes first, then every occurrence is removed from the copy, which keeps this
    // string unchanged.
    result = *this;
    result -= text;
    return result;
}

// ---- printing and files

int CString::operator>>(int n)
{
    if (length > 0) {
        // fputs stops at the first zero byte, so a text holding zeros prints only up to there.
        for (int i = 0; i < n; ++i)
            std::fputs(data, stdout);
        std::fflush(stdout);
    }
    return 0;
}

int CString::operator<<(const char* name)
{
    if (name == nullptr)
        return 0;
    // Cleared first, so every failure path leaves the string empty and returns 0.
    Clear();
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) {
        std::printf("\nERROR: File '%s' could not be opened for loading.", name);
        std::fflush(stdout);
        return 0;
    }
    // The size comes from seeking to the end and reading ftell. If the seek fails, nothing is
    // read.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        std::rewind(file);
        // A size that fits no block is treated like a refused allocation.
        const std::int32_t wanted = (size > 0 && size <= std::numeric_limits<std::int32_t>::max())
                                        ? static_cast<std::int32_t>(size)
                                        : 0;
        auto* block = static_cast<char*>(CAlloc(Padding(wanted), 1));
        if (block != nullptr) {
            // A short read frees the block, so a partial text is never installed.
            const std::size_t arrived = std::fread(block, 1, static_cast<std::size_t>(wanted), file);
            if (arrived < static_cast<std::size_t>(wanted)) {
                writeOut("\nERROR: While reading file.");
                // A partial text would pass for the file's contents: the load fails instead.
                std::free(block);
            } else {
                data = block;
                length = wanted;
            }
        }
    }
    std::fclose(file);
    return length;
}

int CString::operator>>(const char* name)
{
    if (name == nullptr)
        return 0;
    // An empty string reports an error without creating or truncating the file.
    if (length == 0) {
        writeOut("\nError: String object is empty.");
        return 0;
    }
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        std::printf("\nERROR: File '%s' could not be opened for saving.", name);
        std::fflush(stdout);
        return 0;
    }
    const std::size_t written = std::fwrite(data, 1, static_cast<std::size_t>(length), file);
    // Buffered bytes only reach the file on the flush, so a full disk shows there.
    if (written < static_cast<std::size_t>(length) || std::fflush(file) != 0)
        writeOut("\nERROR: While writing file.");
    std::fclose(file);
    return 0;
}

// ---- bytes, search and edits

char CString::At(int i) const { return (i >= 0 && i < length) ? data[i] : 0; }

char CString::First() const { return At(0); }

// An empty string asks At for index −1, which gives 0.
char CString::Last() const { return At(length - 1); }

int CString::Find(const char* text, int start) const
{
    if (length == 0 || text == nullptr || text[0] == 0)
        return -1;
    if (start < 0)
        start = 0;
    if (start >= length)
        return -1;
    // The search covers all `length` bytes, including any bytes after an embedded zero.
    const std::string_view bytes(data, static_cast<std::size_t>(length));
    const std::size_t found = bytes.find(text, static_cast<std::size_t>(start));
    return found == std::string_view::npos ? -1 : static_cast<int>(found);
}

bool CString::Replace(const char* find, const char* with, int start, bool all)
{
    // A null find, or replacing a text with the identical text, returns false and changes nothing.
    // A null with means removal.
    if (find == nullptr || (with != nullptr && std::strcmp(with, find) == 0))
        return false;
    const std::int32_t findLength = StrLen(find);
    const std::int32_t withLength = StrLen(with);
    bool replaced = false;
    for (;;) {
        if (length == 0)
            break;
        const int position = Find(find, start);
        if (position < 0)
            break;
        // For "a-b-c", replacing "-" with "+" at position 1 keeps the length at 5; the join below
        // builds "a" + "+" + "b-c".
        const std::int64_t newLength = std::int64_t(length) - findLength + withLength;
        if (newLength == 0)
            break; // a text of zero bytes cannot be stored: this one stays as it is
        std::int32_t taken = 0;
        char* block = joinBlock(data, position, with, withLength, data + position + findLength,
                                length - position - findLength, taken);
        Clear();
        data = block;
        length = taken;
        // A refused block leaves the string empty and ends the loop.
        if (block == nullptr)
            break;
        replaced = true;
        if (!all)
            break;
        // Searching resumes after the inserted text, so a replacement containing find is not
        // replaced again: "a"→"aa" on "a" gives "aa", not an endless loop.
        start = position + withLength;
    }
    return replaced;
}

void CString::Insert(int i, const char* text)
{
    const std::int32_t size = StrLen(text);
    // Only positions inside the text are accepted, so i == Length() is refused; appending goes
    // through +=.
    if (size == 0 || i < 0 || i >= length)
        return;
    std::int32_t taken = 0;
    char* block = joinBlock(data, i, text, size, data + i, length - i, taken);
    Clear();
    data = block;
    length = taken;
}

const char* CString::SubStr(int start, int count)
{
    if (length == 0 || start < 0 || start >= length || count < 1)
        return nullptr;
    // Clipped at the end: with length 5, start 3 and count 10, 2 bytes are taken.
    const std::int32_t size = count < length - start ? count : length - start;
    std::int32_t taken = 0;
    char* block = joinBlock(data + start, size, nullptr, 0, nullptr, 0, taken);
    if (block == nullptr)
        return nullptr;
    return TakeScratch(block);
}

void CString::TrimLeft()
{
    std::int32_t begin = 0;
    while (begin < length && isTrimmed(data[begin]))
        ++begin;
    // A text made only of trimmed bytes is cleared.
    if (begin == length)
        Clear();
    else if (begin > 0)
        Take(data + begin, length - begin);
}

void CString::TrimRight()
{
    std::int32_t end = length;
    while (end > 0 && isTrimmed(data[end - 1]))
        --end;
    if (end == 0)
        Clear();
    else if (end < length)
        Take(data, end);
}

void CString::Trim()
{
    // Each step re-takes its own remaining bytes through Take, which copies before clearing.
    TrimRight();
    TrimLeft();
}

int CString::Split(const char* delimiter, CStringList* list, int max, int start)
{
    if (delimiter == nullptr || list == nullptr || length == 0)
        return -1;
    if (start < 0)
        start = 0;
    // A later start keeps the list's pieces, so a split can continue where it left off.
    if (start == 0)
        list->Clear();
    const std::int32_t delimiterLength = StrLen(delimiter);
    // Returns true once max > 0 pieces are held, which stops the loop.
    auto addPiece = [&](std::int32_t from, std::int32_t to) {
        std::int32_t taken = 0;
        list->Append(joinBlock(data + from, to - from, nullptr, 0, nullptr, 0, taken));
        return max > 0 && list->Count() >= max;
    };
    while (start < length) {
        // An empty delimiter is never found, so the remaining text becomes one piece.
        const int position = Find(delimiter, start);
        if (position < 0) {
            addPiece(start, length);
            break;
        }
        // A delimiter right at start would make an empty piece, so it is skipped: "a,,b" split on
        // "," gives "a" and "b".
        if (position > start && addPiece(start, position))
            break;
        start = position + delimiterLength;
    }
    return list->Count();
}

void CString::Uppercase()
{
    for (std::int32_t i = 0; i < length; ++i)
        data[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(data[i])));
}

void CString::Lowercase()
{
    for (std::int32_t i = 0; i < length; ++i)
        data[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(data[i])));
}

void CString::Revertcase()
{
    for (std::int32_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (std::islower(c))
            data[i] = static_cast<char>(std::toupper(c));
        else if (std::isupper(c))
            data[i] = static_cast<char>(std::tolower(c));
    }
}

// ---- conversions

int CString::Integer() const { return length == 0 ? 0 : saturateToInt(std::strtoll(data, nullptr, 10)); }

// Base 16 also accepts an optional "0x" prefix: "0x1F" gives 31.
int CString::HexToInt() const { return length == 0 ? 0 : saturateToInt(std::strtoll(data, nullptr, 16)); }

float CString::Float() const { return length == 0 ? 0.0f : std::strtof(data, nullptr); }

double CString::Double() const { return length == 0 ? 0.0 : std::strtod(data, nullptr); }

bool CString::ToBool() const { return length > 0; }

const wchar_t* CString::Unicode()
{
    if (length == 0)
        return nullptr;
    // length + 1 zeroed units leave the terminating 0.
    auto* wide = static_cast<wchar_t*>(CAlloc(std::size_t(length) + 1, sizeof(wchar_t)));
    if (wide == nullptr)
        return nullptr;
    for (std::int32_t i = 0; i < length; ++i)
        wide[i] = static_cast<wchar_t>(static_cast<signed char>(data[i]));
    // The previous wide text is released, so a pointer from an earlier call is no longer valid.
    std::free(wtemp);
    wtemp = wide;
    return wide;
}

void CString::Decode() {}

void CString::Encode()
{
    if (length > 0)
        *this = static_cast<const char*>(data);
}

bool CString::IsASCII() const
{
    // Stops at the first zero byte rather than at length. Without storage, the string counts as
    // ASCII.
    for (const char* p = data; p != nullptr && *p != 0; ++p) {
        if (static_cast<unsigned char>(*p) & 0x80)
            return false;
    }
    return true;
}

bool CString::IsKeyword() const
{
    for (std::int32_t i = 0; i < length; ++i) {
        const char c = data[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        // A digit passes only after the first byte: "a1" is accepted, "1a" is not.
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

} // namespace Qvt
