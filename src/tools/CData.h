#pragma once
// Qvt::CData: a block of bytes with a class name and text renderings of its bytes (hexadecimal
// forms, a colour form and an XML element). It is the base of Qvt::CString.
//
// Threads: an object belongs to one thread at a time. The renderings hand out one scratch text
// shared by every object of the library (each call releases the previous one), so everything that
// returns the scratch text must also stay on one thread at a time; those methods say so after
// their label.

#include <atomic>
#include <cstdint>

namespace Qvt {

class CData {
public:
    CData(); // [any thread]
    // Releases the bytes; the last object of the library to go also releases the scratch texts.
    virtual ~CData(); // [any thread] One thread at a time.
    CData(const CData&) = delete;
    CData& operator=(const CData&) = delete;

    virtual const char* ClassName() const; // [any thread]
    // Live objects of the class: every CData (strings included) here, strings in CString.
    virtual std::int32_t ClassCount() const; // [any thread]
    virtual std::int32_t Length() const;     // [any thread]
    virtual bool Empty() const;              // [any thread]
    // Bytes of the block that holds the text (Padding of the length).
    virtual std::int32_t DataSize() const;   // [any thread]
    virtual std::int32_t ObjectSize() const; // [any thread]
    // Hex5() for plain data; the text itself for a string.
    virtual const char* String() const; // [any thread] One thread at a time.

    // Renderings into the scratch text; "(out of memory)" when no scratch block can be had.
    virtual const char* Hex2() const;     // "01AB"; "00" when empty   [any thread] One thread at a time.
    virtual const char* ColorRGB() const; // "#102030"; "#000000"       [any thread] One thread at a time.
    virtual const char* Hex3() const;     // "01 AB"; "00"              [any thread] One thread at a time.
    virtual const char* Hex4() const;     // "#01 #AB"; "#00"           [any thread] One thread at a time.
    virtual const char* Hex5() const;     // "0x01 0xAB"; "0x00"        [any thread] One thread at a time.
    // The bytes as an XML element indented by `indent` tabs (Hex5 form).
    virtual const char* XML(int indent) const; // [any thread] One thread at a time.

    // Gives the bytes back and returns the object to "no storage", length 0. Every operation that
    // replaces the contents calls it, so replaced storage is never lost.
    void Clear(); // [any thread]

    // Live objects, strings included.
    static inline constinit std::atomic<std::int32_t> count{0};
    // The scratch text of the renderings and CString::SubStr.
    static inline constinit char* temp = nullptr;
    // The scratch wide text of CString::Unicode.
    static inline constinit wchar_t* wtemp = nullptr;
    // A third scratch text, released with the others when the last object goes.
    static inline constinit char* err = nullptr;

protected:
    // Returned by XML for an object without bytes or when the element cannot be built.
    static constexpr const char* kUndefinedXML = "<CData>\n\tundefined</CData>";
    static constexpr const char* kOutOfMemory = "(out of memory)";

    // Makes `block` the scratch text, releasing the previous one, and returns it.
    static const char* TakeScratch(char* block);
    // A scratch copy of `text`, or "(out of memory)".
    static const char* ScratchCopy(const char* text);
    // The bytes as a scratch text: `lead` once, then each byte as `prefix` and two uppercase digits,
    // `separator` between bytes. `whenEmpty` without bytes; "(out of memory)" without a block.
    const char* HexRendering(const char* whenEmpty, const char* lead, const char* prefix,
                             const char* separator) const;
    // Builds `indent` tabs, `open`, `indent` tabs, `body`, a line feed, `indent` tabs and `close`
    // into a new scratch text; null when the block cannot be had.
    static const char* BuildXML(int indent, const char* open, const char* body, std::int32_t bodyLength,
                                const char* close);

    const char* classname;
    // The owned bytes in a zeroed block of Padding(length) bytes, or null when there is no storage
    // (then length is 0 and comparisons see the placeholder "(null*)").
    char* data;
    std::int32_t length;
};

} // namespace Qvt
