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
#include <memory>
#include <unordered_map>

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
    std::unordered_map<std::string_view, std::size_t> placeOf;
    placeOf.reserve(entries.size());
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

plist_t toNode(const PropertyList& value)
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
        plist_t array = plist_new_array();
        for (const auto& item : *value.asArray())
            plist_array_append_item(array, toNode(item));
        return array;
    }
    case PropertyList::Kind::Dictionary: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, item] : *value.asDictionary())
            plist_dict_set_item(dict, key.c_str(), toNode(item));
        return dict;
    }
    }
    return nullptr;
}

// Why a value cannot be written, or nothing.
std::optional<std::string> unwritable(const PropertyList& value, int depth)
{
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
                if (auto problem = unwritable(item, depth + 1))
                    return problem;
        } else {
            for (const auto& [key, item] : *value.asDictionary()) {
                if (key.find('\0') != std::string::npos)
                    return "a key holds a NUL character";
                if (auto problem = unwritable(item, depth + 1))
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
    if (auto problem = propertylist::structureProblem(bytes, {kMaxDepth, kMaxValues})) {
        setError(error, NSFileReadCorruptFileError,
                 problem->empty() ? "The data couldn’t be read because it isn’t in the correct format."
                                  : "The data couldn’t be read because it isn’t in the correct format (" + *problem +
                                        ").");
        return std::nullopt;
    }
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &raw);
    if (raw == nullptr) {
        setError(error, NSFileReadCorruptFileError, "The data couldn’t be read because it isn’t in the correct format.");
        return std::nullopt;
    }
    const bool binary = plist_is_binary(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<std::uint32_t>(bytes.size())) != 0;
    std::string problem;
    auto result = propertylist::takeValueOfTree(raw, binary ? propertylist::Encoding::binary : propertylist::Encoding::xml,
                                                kMaxDepth, problem);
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
    if (auto problem = unwritable(*this, 0)) {
        setError(error, NSFileWriteUnknownError, "The data couldn’t be written because " + *problem + ".");
        return std::nullopt;
    }
    return toXML();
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
// gets its sign back. Strings and keys have their '<' escaped, so every "<real>" is an element.
void restoreNegativeZeros(std::string& xml, const std::vector<bool>& negativeZeros)
{
    constexpr std::string_view open = "<real>", close = "</real>";
    std::size_t position = 0;
    for (const bool negativeZero : negativeZeros) {
        position = xml.find(open, position);
        if (position == std::string::npos)
            return;
        position += open.size();
        const std::size_t end = xml.find(close, position);
        if (end == std::string::npos)
            return;
        if (negativeZero)
            xml.replace(position, end - position, "-0.0");
        position = xml.find(close, position) + close.size();
    }
}

} // namespace

std::string PropertyList::toXML() const
{
    PlistHandle node(toNode(*this));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(node.get()), &xml, &length);
    std::string result(xml ? xml : "", length);
    plist_to_xml_free(xml);
    std::vector<bool> negativeZeros;
    collectNegativeZeros(*this, negativeZeros);
    if (std::find(negativeZeros.begin(), negativeZeros.end(), true) != negativeZeros.end())
        restoreNegativeZeros(result, negativeZeros);
    return result;
}

std::vector<std::uint8_t> PropertyList::toBinary() const
{
    PlistHandle node(toNode(*this));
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
