#pragma once
// A property-list value: string, integer, real, boolean, data, date, array or dictionary.
// Dictionaries keep their keys in insertion order, as the files we read and write do.
// Read from XML or binary property lists, written as XML.

#include "platform/foundation/FileIdentity.h"
#include "platform/foundation/NSError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class PropertyList;

// Seconds since 2001-01-01 00:00:00 UTC, the property-list epoch.
struct PropertyListDate {
    double secondsSinceReferenceDate = 0;
    friend bool operator==(const PropertyListDate&, const PropertyListDate&) = default;
};

class PropertyListDictionary {
public:
    using Entry = std::pair<std::string, PropertyList>;

    // [any thread] for all members; the type has no shared state.
    const PropertyList* find(std::string_view key) const;
    PropertyList* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place, or appends a new entry.
    void set(std::string key, PropertyList value);
    // The dictionary of these entries, in this order; a key that comes again replaces the earlier
    // value in its place, as set() would. Takes time n log n in the entries, whatever their keys.
    static PropertyListDictionary fromEntries(std::vector<Entry> entries);
    bool remove(std::string_view key);
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

    friend bool operator==(const PropertyListDictionary&, const PropertyListDictionary&);

private:
    std::vector<Entry> entries_;
};

// A property-list value: plain data with no shared state. [any thread] for all members, one
// thread per value at a time.
class PropertyList {
public:
    enum class Kind { String, Integer, Real, Boolean, Data, Date, Array, Dictionary };
    using Array = std::vector<PropertyList>;
    using Dictionary = PropertyListDictionary;
    using Data = std::vector<std::uint8_t>;
    using Date = PropertyListDate;

    PropertyList() : value_(Dictionary{}) {}
    PropertyList(std::string v) : value_(std::move(v)) {}
    PropertyList(const char* v) : value_(std::string(v)) {}
    PropertyList(std::int64_t v) : value_(v) {}
    PropertyList(int v) : value_(std::int64_t{v}) {}
    PropertyList(double v) : value_(v) {}
    PropertyList(bool v) : value_(v) {}
    PropertyList(Data v) : value_(std::move(v)) {}
    PropertyList(Date v) : value_(v) {}
    PropertyList(Array v) : value_(std::move(v)) {}
    PropertyList(Dictionary v) : value_(std::move(v)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }

    // Typed access: nullptr when the value is of another kind.
    const std::string* asString() const { return std::get_if<std::string>(&value_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&value_); }
    const double* asReal() const { return std::get_if<double>(&value_); }
    const bool* asBoolean() const { return std::get_if<bool>(&value_); }
    const Data* asData() const { return std::get_if<Data>(&value_); }
    const Date* asDate() const { return std::get_if<Date>(&value_); }
    const Array* asArray() const { return std::get_if<Array>(&value_); }
    Array* asArray() { return std::get_if<Array>(&value_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&value_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&value_); }

    // A number of either kind as double (integers converted), as the platform's NSNumber reads.
    std::optional<double> numberValue() const;

    // Files and dictionaries come from hosts, sessions and plug-in folders, so reading has limits:
    // at most kMaxBytes, containers nested at most kMaxDepth deep, at most kMaxValues values and
    // kMaxBytes of strings and data once shared references are unfolded, and strings or keys
    // without NUL characters. Anything beyond them is refused with an error, in time linear in the
    // size.
    static constexpr std::size_t kMaxBytes = std::size_t(64) << 20;
    static constexpr int kMaxDepth = 256;
    static constexpr std::size_t kMaxValues = std::size_t(1) << 21;

    // Parses an XML or binary property list; nullopt (and `error` filled) when it is not one,
    // breaks a limit, has bytes or a second value after its end, or holds an integer or a date
    // its kind cannot hold exactly (integers of 64 bits; dates in the whole seconds the format's
    // 32 bits hold, 1932-12-13T20:45:52Z up to 2069-01-19T03:14:07Z exclusive), or a number,
    // date or data whose XML text the parser would read as something other than it says.
    static std::optional<PropertyList> fromBytes(std::span<const std::uint8_t> bytes, NSError* error = nullptr);
    // The same for a file: only a regular file (a link to one is followed) is read; a folder, a
    // FIFO, a device or a file over kMaxBytes is refused without blocking. The error tells a
    // missing file (code 260) and a file that is no property list (259) from one that could not
    // be read (257 without permission, 256 otherwise: no descriptor left, a failing disk).
    // `read` (when given) is filled with the identity of the file once it opened as a regular
    // file, taken from the open file (not from whatever the path names later).
    static std::optional<PropertyList> fromFile(const std::filesystem::path& path, NSError* error = nullptr,
                                                FileIdentity* read = nullptr);

    // The XML rendering, or nullopt (and `error` filled) when the value cannot be written: a
    // string or key holding a NUL character, a date outside the format's range or with a
    // fraction of a second (the XML form holds whole seconds), nesting deeper than kMaxDepth,
    // more than kMaxValues values or more than kMaxBytes of XML (what the reader refuses is never
    // written).
    std::optional<std::string> serializedXML(NSError* error = nullptr) const;
    // XML rendering; reals keep every bit; in time linear in the size. Meant for values that
    // serialise (serializedXML).
    std::string toXML() const;
    // Binary rendering through the parser's own dictionaries, whose time grows with the square of
    // the keys that share a bucket of its key hash: for small values (tests make binary lists
    // with it).
    std::vector<std::uint8_t> toBinary() const;
    // Writes the XML rendering through a temporary file of its own, flushed and renamed into place
    // (writeFileAtomically), so readers never see half a file and a failure leaves the old file
    // whole. False (and `error` filled) on failure; on success `written` (when given) is the
    // identity of the file written.
    bool writeToFile(const std::filesystem::path& path, NSError* error = nullptr, FileIdentity* written = nullptr) const;

    friend bool operator==(const PropertyList&, const PropertyList&) = default;

private:
    std::variant<std::string, std::int64_t, double, bool, Data, Date, Array, Dictionary> value_;
};

inline bool operator==(const PropertyListDictionary& a, const PropertyListDictionary& b)
{
    return a.entries_ == b.entries_;
}

} // namespace platform
