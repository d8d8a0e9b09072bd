#include "platform/foundation/PropertyList.h"

#include "platform/foundation/AtomicFileWrite.h"
#include "platform/foundation/PropertyListStructureCheck.h"
#include "platform/foundation/PropertyListTree.h"
#include "platform/foundation/RegularFile.h"

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace platform {

const PropertyList* PropertyListDictionary::find(std::string_view key) const
{
    for (const auto& entry : entries_)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

PropertyList* PropertyListDictionary::find(std::string_view key)
{
    return const_cast<PropertyList*>(std::as_const(*this).find(key));
}

void PropertyListDictionary::set(std::string key, PropertyList value)
{
    if (auto* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

PropertyListDictionary PropertyListDictionary::fromEntries(std::vector<Entry> entries)
{
    PropertyListDictionary dict;
    dict.entries_.reserve(entries.size());
    // Ordered, not hashed: the keys come from files, and the standard library's string hash has no
    // seed, so keys built to share one hash (80,000 of them took 25 s) would make every lookup a
    // search through all of them.
    std::map<std::string_view, std::size_t> placeOf;
    for (auto& entry : entries) {
        const auto found = placeOf.find(entry.first);
        if (found != placeOf.end()) {
            dict.entries_[found->second].second = std::move(entry.second);
            continue;
        }
        dict.entries_.push_back(std::move(entry));
        // The key lives in the entry from now on; reserve() keeps it in place.
        placeOf.emplace(dict.entries_.back().first, dict.entries_.size() - 1);
    }
    return dict;
}

bool PropertyListDictionary::remove(std::string_view key)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    return false;
}

std::optional<double> PropertyList::numberValue() const
{
    if (auto* real = asReal())
        return *real;
    if (auto* integer = asInteger())
        return static_cast<double>(*integer);
    if (auto* boolean = asBoolean())
        return *boolean ? 1.0 : 0.0;
    return std::nullopt;
}

namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

// libplist keeps dates as seconds and microseconds since 2001.
constexpr double kMicro = 1e6;

bool isWritableDate(double seconds)
{
    return std::isfinite(seconds) && seconds >= double(INT32_MIN) && seconds < double(INT32_MAX);
}

// The parser's tree of `value`. With `dictionaries`, each dictionary is built as an array of its
// keys (strings) and values in turn, and whether each container, in the order they open, is such a
// dictionary is appended there: the parser's own dictionaries hash their keys into a few thousand
// buckets and look each new key up in its bucket, so keys made to share one took time that grows
// with the square of their number (withDictionaries() writes them back as dictionaries). Without,
// dictionaries are the parser's own (for its binary writer).
plist_t toNode(const PropertyList& value, std::vector<bool>* dictionaries)
{
    switch (value.kind()) {
    case PropertyList::Kind::String:
        return plist_new_string(value.asString()->c_str());
    case PropertyList::Kind::Integer:
        return plist_new_uint(static_cast<std::uint64_t>(*value.asInteger()));
    case PropertyList::Kind::Real:
        return plist_new_real(*value.asReal());
    case PropertyList::Kind::Boolean:
        return plist_new_bool(*value.asBoolean() ? 1 : 0);
    case PropertyList::Kind::Data: {
        const auto& data = *value.asData();
        return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case PropertyList::Kind::Date: {
        // Dates outside the format's range or with a fraction of a second never get here from
        // serializedXML, which refuses them; the check keeps the casts defined whatever the
        // caller did.
        const double seconds = value.asDate()->secondsSinceReferenceDate;
        if (!isWritableDate(seconds))
            return plist_new_date(0, 0);
        const double whole = std::floor(seconds);
        const auto micro = static_cast<std::int32_t>(std::min((seconds - whole) * kMicro, kMicro - 1.0));
        return plist_new_date(static_cast<std::int32_t>(whole), micro);
    }
    case PropertyList::Kind::Array: {
        if (dictionaries)
            dictionaries->push_back(false);
        plist_t array = plist_new_array();
        for (const auto& item : *value.asArray())
            plist_array_append_item(array, toNode(item, dictionaries));
        return array;
    }
    case PropertyList::Kind::Dictionary: {
        if (dictionaries) {
            dictionaries->push_back(true);
            plist_t keysAndValues = plist_new_array();
            for (const auto& [key, item] : *value.asDictionary()) {
                plist_array_append_item(keysAndValues, plist_new_string(key.c_str()));
                plist_array_append_item(keysAndValues, toNode(item, dictionaries));
            }
            return keysAndValues;
        }
        plist_t dict = plist_new_dict();
        for (const auto& [key, item] : *value.asDictionary())
            plist_dict_set_item(dict, key.c_str(), toNode(item, nullptr));
        return dict;
    }
    }
    return nullptr;
}

// The XML the parser wrote for a tree of toNode(value, &dictionaries), with the arrays that stand
// for dictionaries written as dict elements and their keys as key elements: what it writes for
// its own dictionaries. It writes one element per value, containers around theirs; text never
// holds '<' (strings and keys have it escaped, other texts are numbers, dates and base64).
std::string withDictionaries(std::string_view xml, const std::vector<bool>& dictionaries)
{
    struct Open {
        bool dictionary;
        std::size_t children = 0;
    };
    std::vector<Open> open;
    std::size_t nextContainer = 0;
    bool inKey = false; // between a key's opening tag and its closing one
    std::string result;
    result.reserve(xml.size());
    std::size_t copied = 0;
    for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        const std::size_t end = xml.find('>', at);
        if (end == std::string_view::npos)
            break;
        const std::string_view name = xml.substr(at + 1, end - at - 1);
        std::string_view replacement;
        if (name.empty() || name.front() == '?' || name.front() == '!' || name.starts_with("plist") ||
            name == "/plist") {
            continue;
        } else if (name == "/array") {
            if (open.empty())
                break;
            if (open.back().dictionary)
                replacement = "</dict>";
            open.pop_back();
        } else if (name == "/string") {
            if (std::exchange(inKey, false))
                replacement = "</key>";
        } else if (name.front() != '/') {
            const bool key = !open.empty() && open.back().dictionary && open.back().children % 2 == 0;
            if (!open.empty())
                open.back().children += 1;
            if (key && name == "string") {
                replacement = "<key>";
                inKey = true;
            } else if (name == "array" || name == "array/") {
                const bool dictionary = nextContainer < dictionaries.size() && dictionaries[nextContainer];
                ++nextContainer;
                if (dictionary)
                    replacement = name == "array" ? "<dict>" : "<dict/>";
                if (name == "array")
                    open.push_back({dictionary});
            }
        }
        if (!replacement.empty()) {
            result += xml.substr(copied, at - copied);
            result += replacement;
            copied = end + 1;
        }
        at = end;
    }
    result += xml.substr(copied);
    return result;
}

// Why a value cannot be written, or nothing; `values` counts the values met, as the reader counts
// them (every value, keys not).
std::optional<std::string> unwritable(const PropertyList& value, int depth, std::size_t& values)
{
    if (++values > PropertyList::kMaxValues)
        return "the property list would hold more than " + std::to_string(PropertyList::kMaxValues) + " values";
    switch (value.kind()) {
    case PropertyList::Kind::String:
        if (value.asString()->find('\0') != std::string::npos)
            return "a string holds a NUL character";
        return std::nullopt;
    case PropertyList::Kind::Date: {
        const double seconds = value.asDate()->secondsSinceReferenceDate;
        if (!isWritableDate(seconds))
            return "a date lies outside the format's range";
        // The XML writer puts down whole seconds: a fraction would be written as another date.
        if (seconds != std::floor(seconds))
            return "a date holds a fraction of a second";
        return std::nullopt;
    }
    case PropertyList::Kind::Array:
    case PropertyList::Kind::Dictionary:
        if (depth >= PropertyList::kMaxDepth)
            return "the value is nested deeper than " + std::to_string(PropertyList::kMaxDepth) + " levels";
        if (const auto* array = value.asArray()) {
            for (const auto& item : *array)
                if (auto problem = unwritable(item, depth + 1, values))
                    return problem;
        } else {
            for (const auto& [key, item] : *value.asDictionary()) {
                if (key.find('\0') != std::string::npos)
                    return "a key holds a NUL character";
                if (auto problem = unwritable(item, depth + 1, values))
                    return problem;
            }
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void setError(NSError* error, std::int64_t code, std::string text)
{
    if (error)
        *error = NSError{NSCocoaErrorDomain, code, std::move(text)};
}

// A file that cannot be opened is missing, forbidden or, for any other reason (no descriptor
// left, a failing disk), unreadable for now; only the first is a file that is not there.
void setOpenError(NSError* error, const std::filesystem::path& path, int errorNumber)
{
    const std::string name = path.filename().string();
    if (errorNumber == ENOENT || errorNumber == ENOTDIR)
        setError(error, NSFileReadNoSuchFileError, "The file “" + name + "” couldn’t be opened because there is no such file.");
    else if (errorNumber == EACCES || errorNumber == EPERM)
        setError(error, NSFileReadNoPermissionError,
                 "The file “" + name + "” couldn’t be opened because you don’t have permission to view it.");
    else
        setError(error, NSFileReadUnknownError, "The file “" + name + "” couldn’t be opened.");
}

} // namespace

std::optional<PropertyList> PropertyList::fromBytes(std::span<const std::uint8_t> bytes, NSError* error)
{
    if (bytes.empty() || bytes.size() > kMaxBytes) {
        setError(error, NSFileReadCorruptFileError, "The data couldn’t be read because it isn’t in the correct format.");
        return std::nullopt;
    }
    const bool binary = plist_is_binary(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<std::uint32_t>(bytes.size())) != 0;
    // An XML list is read from what the check gives the parser instead (see XmlForParser).
    propertylist::XmlForParser forParser;
    if (auto problem =
            propertylist::structureProblem(bytes, {kMaxDepth, kMaxValues, kMaxBytes}, binary ? nullptr : &forParser)) {
        setError(error, NSFileReadCorruptFileError,
                 problem->empty() ? "The data couldn’t be read because it isn’t in the correct format."
                                  : "The data couldn’t be read because it isn’t in the correct format (" + *problem +
                                        ").");
        return std::nullopt;
    }
    plist_t raw = nullptr;
    // The parser reads nothing shorter than 8 bytes.
    if (bytes.size() >= 8) {
        if (binary)
            plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &raw);
        else
            plist_from_xml(forParser.text.data(), static_cast<std::uint32_t>(forParser.text.size()), &raw);
    }
    if (raw == nullptr) {
        setError(error, NSFileReadCorruptFileError, "The data couldn’t be read because it isn’t in the correct format.");
        return std::nullopt;
    }
    std::string problem;
    auto result = binary ? propertylist::takeValueOfTree(raw, propertylist::Encoding::binary, kMaxDepth, problem)
                         : propertylist::takeValueOfTree(raw, propertylist::Encoding::xml, kMaxDepth, problem,
                                                         &forParser.dictionaries);
    if (!result)
        setError(error, NSFileReadCorruptFileError,
                 problem.empty() ? "The data couldn’t be read because it isn’t in the correct format."
                                 : "The data couldn’t be read because it isn’t in the correct format (" + problem +
                                       ").");
    return result;
}

std::optional<PropertyList> PropertyList::fromFile(const std::filesystem::path& path, NSError* error,
                                                   FileIdentity* read)
{
    RegularFile::Failure failure{};
    int errorNumber = 0;
    const auto file = RegularFile::open(path, &failure, nullptr, &errorNumber);
    if (!file) {
        if (failure == RegularFile::Failure::cannotOpen)
            setOpenError(error, path, errorNumber);
        else
            setError(error, NSFileReadCorruptFileError,
                     "The file “" + path.filename().string() + "” couldn’t be opened because it isn’t a regular file.");
        return std::nullopt;
    }
    if (read)
        *read = file->identity();
    if (file->size() > kMaxBytes) {
        setError(error, NSFileReadCorruptFileError,
                 "The file “" + path.filename().string() + "” couldn’t be opened because it is too large.");
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->size()));
    // Shorter than it said at the end of the file: parse what is there. A failed read is no
    // shorter file, though.
    bytes.resize(file->readAt(bytes.data(), bytes.size(), 0, &errorNumber));
    if (errorNumber != 0) {
        setError(error, NSFileReadUnknownError, "The file “" + path.filename().string() + "” couldn’t be opened.");
        return std::nullopt;
    }
    return fromBytes(bytes, error);
}

std::optional<std::string> PropertyList::serializedXML(NSError* error) const
{
    std::size_t values = 0;
    if (auto problem = unwritable(*this, 0, values)) {
        setError(error, NSFileWriteUnknownError, "The data couldn’t be written because " + *problem + ".");
        return std::nullopt;
    }
    auto xml = toXML();
    // What the reader would refuse is never written (it would be lost at the next start).
    if (xml.size() > kMaxBytes) {
        setError(error, NSFileWriteUnknownError,
                 "The data couldn’t be written because the property list would be larger than " +
                     std::to_string(kMaxBytes) + " bytes.");
        return std::nullopt;
    }
    return xml;
}

namespace {

// Whether each real of `value` is -0.0, in the order the XML writer puts them down: depth first,
// arrays and dictionaries in their own order.
void collectNegativeZeros(const PropertyList& value, std::vector<bool>& negativeZeros)
{
    if (const auto* real = value.asReal())
        negativeZeros.push_back(*real == 0.0 && std::signbit(*real));
    else if (const auto* array = value.asArray())
        for (const auto& item : *array)
            collectNegativeZeros(item, negativeZeros);
    else if (const auto* dict = value.asDictionary())
        for (const auto& [key, item] : *dict)
            collectNegativeZeros(item, negativeZeros);
}

// libplist writes both zeros as "0.0"; the reader keeps a written sign, so each real that was -0.0
// gets its sign back, in one pass. Strings and keys have their '<' escaped, so every "<real>" is
// an element.
std::string restoreNegativeZeros(std::string_view xml, const std::vector<bool>& negativeZeros)
{
    constexpr std::string_view open = "<real>", close = "</real>";
    std::string result;
    result.reserve(xml.size() + negativeZeros.size());
    std::size_t copied = 0, position = 0;
    for (const bool negativeZero : negativeZeros) {
        position = xml.find(open, position);
        if (position == std::string_view::npos)
            break;
        position += open.size();
        const std::size_t end = xml.find(close, position);
        if (end == std::string_view::npos)
            break;
        if (negativeZero) {
            result += xml.substr(copied, position - copied);
            result += "-0.0";
            copied = end;
        }
        position = end + close.size();
    }
    result += xml.substr(copied);
    return result;
}

} // namespace

std::string PropertyList::toXML() const
{
    std::vector<bool> dictionaries;
    PlistHandle node(toNode(*this, &dictionaries));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(node.get()), &xml, &length);
    std::string result = withDictionaries(std::string_view(xml ? xml : "", length), dictionaries);
    plist_to_xml_free(xml);
    std::vector<bool> negativeZeros;
    collectNegativeZeros(*this, negativeZeros);
    if (std::find(negativeZeros.begin(), negativeZeros.end(), true) != negativeZeros.end())
        result = restoreNegativeZeros(result, negativeZeros);
    return result;
}

std::vector<std::uint8_t> PropertyList::toBinary() const
{
    PlistHandle node(toNode(*this, nullptr));
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(static_cast<plist_t>(node.get()), &bin, &length);
    std::vector<std::uint8_t> result(bin, bin + length);
    plist_to_bin_free(bin);
    return result;
}

bool PropertyList::writeToFile(const std::filesystem::path& path, NSError* error, FileIdentity* written) const
{
    const auto serialized = serializedXML(error);
    if (!serialized)
        return false;
    if (!writeFileAtomically(path, *serialized, nullptr, written)) {
        setError(error, NSFileWriteUnknownError, "The file “" + path.filename().string() + "” couldn’t be saved.");
        return false;
    }
    return true;
}

} // namespace platform
