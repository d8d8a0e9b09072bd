#pragma once
// Qvt::CString: a growable byte string with operators, search and edit operations, conversions and
// file load and save. The text is held in a zeroed block (Storage.h), so it is always followed by a
// zero byte; a string without storage has length 0.
//
// The operators +, * and - hand back the one shared string tempstr() (or the string itself), and
// SubStr, Unicode, XML and the renderings hand back shared scratch texts: like the renderings of
// CData, they must stay on one thread at a time.

#include "src/tools/CData.h"

#include <cstdint>

namespace Qvt {

class CStringList;

class CString : public CData {
public:
    CString(); // [any thread]
    // A copy of `text` (none for null or empty text).
    explicit CString(const char* text); // [any thread]
    ~CString() override;               // [any thread] One thread at a time.
    CString(const CString&) = delete;

    std::int32_t ClassCount() const override; // [any thread]
    const char* String() const override;      // the text, or "null"   [any thread]
    // The text as an XML element indented by `indent` tabs.
    const char* XML(int indent) const override; // [any thread] One thread at a time.

    // The text, or "null" when there is none. [any thread]
    const char* Data() const;

    // Assignments: Clear(), then a copy of the other text or of the number printed with "%d" or
    // "%f"; an empty or null text leaves the string without storage. Result 0, except the
    // const char* form, which returns the new length. [any thread]
    int operator=(const CString& other);
    int operator=(char* text);
    int operator=(const char* text);
    int operator=(int value);
    int operator=(double value);

    // Byte i; for i outside 0 … Length() − 1 the shared byte `nirvana`, set to 0 first. [any thread]
    char& operator[](int i);

    // strcmp order of the two texts; a string without storage, like a null text, compares as
    // "(null*)". [any thread]
    bool operator==(const char* text) const;
    bool operator==(const CString& other) const;
    bool operator!=(const CString& other) const;
    bool operator!=(const char* text) const;
    bool operator<(const CString& other) const;
    bool operator>(const CString& other) const;
    bool operator<=(const CString& other) const;
    bool operator>=(const CString& other) const;

    // Append the other text, the character or the printed number; nothing for an empty or null
    // text. Result 0. [any thread]
    int operator+=(const CString& other);
    int operator+=(const char* text);
    int operator+=(char c);
    int operator+=(int value);
    int operator+=(double value);
    // Removes every occurrence of `text`. Result 0. [any thread]
    int operator-=(const char* text);
    // Drops the last n bytes (n > 0); all of them for n ≥ Length(). Result 0. [any thread]
    int operator-=(int n);

    // tempstr() = this text followed by the other; this string itself when the other is empty or
    // null. [any thread] One thread at a time.
    CString& operator+(const CString& other);
    CString& operator+(const char* text);
    CString& operator+(int value);
    CString& operator+(double value);
    // tempstr() = the text n times (n > 1); otherwise this string. [any thread] One thread at a time.
    CString& operator*(int n);
    // tempstr() = the text without its last n bytes (n > 0); otherwise this string.
    // [any thread] One thread at a time.
    CString& operator-(int n);
    // tempstr() = the text with every occurrence of `text` removed; this string for null.
    // [any thread] One thread at a time.
    CString& operator-(const char* text);

    // Prints the text n times to standard output. Result 0. [any thread]
    int operator>>(int n);
    // Loads the file `name` (the caller vouches for the path). Result: the new length, 0 on failure.
    // [any thread]
    int operator<<(const char* name);
    // Saves the text to the file `name` (the caller vouches for the path). Result 0. [any thread]
    int operator>>(const char* name);

    // Byte i, the first, the last byte; 0 when empty or out of range. [any thread]
    char At(int i) const;
    char First() const;
    char Last() const;
    // First position ≥ start (negative counts as 0) where `text` occurs, or −1. [any thread]
    int Find(const char* text, int start) const;
    // Replaces the first occurrence of `find` at or after `start` by `with` (null: nothing), and
    // with `all` every later one as well; true when a replacement was made. A result of zero bytes
    // cannot be stored and ends the replacing. [any thread]
    bool Replace(const char* find, const char* with, int start, bool all);
    // Inserts a non-empty text before byte i, for 0 ≤ i < Length(). [any thread]
    void Insert(int i, const char* text);
    // The count bytes from start (fewer at the end) as the scratch text; null when empty, when
    // start is outside the text or count < 1. [any thread] One thread at a time.
    const char* SubStr(int start, int count);
    // Remove spaces, tabs, carriage returns and line feeds at either end, at the start, at the end.
    // [any thread]
    void Trim();
    void TrimLeft();
    void TrimRight();
    // Adds the non-empty pieces between `delimiter`s to `list` (emptied first when start is 0),
    // stopping once max > 0 pieces are held; returns the list's count, −1 for a null delimiter or
    // list or an empty string. [any thread]
    int Split(const char* delimiter, CStringList* list, int max, int start);
    // Per byte, by the standard character classes. [any thread]
    void Uppercase();
    void Lowercase();
    void Revertcase();
    // The text read as a number; 0 when empty. Integers saturate at the int range. [any thread]
    int Integer() const;
    int HexToInt() const;
    float Float() const;
    double Double() const;
    // True for a non-empty string. [any thread]
    bool ToBool() const;
    // One 32-bit unit per byte (the byte's signed value) and a terminating 0, in the scratch wide
    // text; null when empty. [any thread] One thread at a time.
    const wchar_t* Unicode();
    void Decode(); // [any thread]
    // Assigns the string its own text, which cuts it at the first zero byte. [any thread]
    void Encode();
    // No byte with the top bit set. [any thread]
    bool IsASCII() const;
    // Only letters A–Z, a–z and digits, not starting with a digit (true when empty). [any thread]
    bool IsKeyword() const;
    const char* c_str() const; // the text, or "null" [any thread]

    // Live strings.
    static inline constinit std::atomic<std::int32_t> count{0};
    // The byte operator[] hands out for an index out of range.
    static inline constinit char nirvana = 0;
    // The string that the operators +, * and - return; made on first use, so no other static
    // object depends on the order of start-up.
    static CString& tempstr(); // [any thread] One thread at a time.

private:
    void init();
    // Replaces the contents by `size` bytes from `bytes`, which may lie inside this string's own
    // storage; size 0 (or a block that cannot be had) leaves the string without storage.
    void Take(const char* bytes, std::int32_t size);
    // Replaces the contents by the concatenation of two byte ranges (either may be this string's).
    void TakeJoined(const char* a, std::int32_t aSize, const char* b, std::int32_t bSize);
};

} // namespace Qvt
