#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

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
        const double seconds = value.asDate()->secondsSinceReferenceDate;
        const double whole = std::floor(seconds);
        return plist_new_date(static_cast<std::int32_t>(whole),
                              static_cast<std::int32_t>(std::lround((seconds - whole) * kMicro)));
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

std::optional<PropertyList> fromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        std::string result = text ? text : "";
        std::free(text);
        return PropertyList(std::move(result));
    }
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return PropertyList(static_cast<std::int64_t>(v));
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
        char* bytes = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        PropertyList::Data data(bytes, bytes + length);
        std::free(bytes);
        return PropertyList(std::move(data));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return PropertyList(PropertyListDate{sec + usec / kMicro});
    }
    case PLIST_ARRAY: {
        PropertyList::Array array;
        const auto count = plist_array_get_size(node);
        array.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            auto item = fromNode(plist_array_get_item(node, i));
            if (!item)
                return std::nullopt;
            array.push_back(std::move(*item));
        }
        return PropertyList(std::move(array));
    }
    case PLIST_DICT: {
        PropertyList::Dictionary dict;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (item == nullptr) {
                std::free(key);
                break;
            }
            auto value = fromNode(item);
            std::string keyText = key ? key : "";
            std::free(key);
            if (!value) {
                std::free(iter);
                return std::nullopt;
            }
            dict.set(std::move(keyText), std::move(*value));
        }
        std::free(iter);
        return PropertyList(std::move(dict));
    }
    default:
        return std::nullopt; // keys, UIDs and unknown nodes are not property-list values
    }
}

void setError(NSError* error, std::int64_t code, std::string text)
{
    if (error)
        *error = NSError{NSCocoaErrorDomain, code, std::move(text)};
}

// The platform's codes for "file not found", "corrupt file" and "could not write".
constexpr std::int64_t kFileReadNoSuchFile = 260;
constexpr std::int64_t kFileReadCorrupt = 259;
constexpr std::int64_t kFileWriteUnknown = 512;

} // namespace

std::optional<PropertyList> PropertyList::fromBytes(std::span<const std::uint8_t> bytes, NSError* error)
{
    if (bytes.empty() || bytes.size() > UINT32_MAX) {
        setError(error, kFileReadCorrupt, "The data couldn’t be read because it isn’t in the correct format.");
        return std::nullopt;
    }
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &raw);
    PlistHandle node(raw);
    std::optional<PropertyList> result = node ? fromNode(raw) : std::nullopt;
    if (!result)
        setError(error, kFileReadCorrupt, "The data couldn’t be read because it isn’t in the correct format.");
    return result;
}

std::optional<PropertyList> PropertyList::fromFile(const std::filesystem::path& path, NSError* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, kFileReadNoSuchFile,
                 "The file “" + path.filename().string() + "” couldn’t be opened because there is no such file.");
        return std::nullopt;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromBytes(bytes, error);
}

std::string PropertyList::toXML() const
{
    PlistHandle node(toNode(*this));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(static_cast<plist_t>(node.get()), &xml, &length);
    std::string result(xml ? xml : "", length);
    plist_to_xml_free(xml);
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

bool PropertyList::writeToFile(const std::filesystem::path& path, NSError* error) const
{
    const std::string xml = toXML();
    auto temporary = path;
    temporary += ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(xml.data(), static_cast<std::streamsize>(xml.size()));
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            setError(error, kFileWriteUnknown, "The file “" + path.filename().string() + "” couldn’t be saved.");
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        setError(error, kFileWriteUnknown, "The file “" + path.filename().string() + "” couldn’t be saved.");
        return false;
    }
    return true;
}

} // namespace platform
