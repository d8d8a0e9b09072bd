/*
 * Converts a preset between a three-level tree of objects (patch, groups, parameters) and nested
 * property-list dictionaries, and reads it from and writes it to property-list files. Writing
 * walks down the tree, and each level writes its own fields, a "count" and numbered child
 * dictionaries. Reading walks down the same way: each level clears its children, makes a child for
 * every matching dictionary entry, and reads into the child only after adding it. Each parameter
 * is passed to the delegate as soon as it is read. A malformed entry logs one line and leaves the
 * field as it was, so reading never fails halfway.
 */
#include "src/unit/PresetPatch.h"

#include "platform/foundation/Print.h"

#include <charconv>
#include <cmath>
#include <limits>

using platform::PropertyList;
using Dictionary = PropertyList::Dictionary;

namespace {

// Only logs the key; callers return or continue afterwards, so the field keeps the value it had
// before this entry.
void reportSkipped(const std::string& key)
{
    platform::print("PresetPatch::ERROR: The entry \"" + key + "\" is malformed and was skipped.");
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// Integer entries; a real that holds a whole number is accepted as the platform's number reader would.
std::optional<std::int64_t> integerOf(const PropertyList& value)
{
    if (auto* integer = value.asInteger())
        return *integer;
    if (auto* real = value.asReal()) {
        // Range first: converting NaN, an infinity or 1.8e19 to an integer is undefined.
        const double r = *real;
        if (std::isfinite(r) && r >= -9.2e18 && r <= 9.2e18 && r == std::trunc(r))
            return static_cast<std::int64_t>(r);
    }
    return std::nullopt;
}

template <typename Field>
void readInteger(const std::string& key, const PropertyList& value, Field& field)
{
    const auto integer = integerOf(value);
    if (!integer || *integer < static_cast<std::int64_t>(std::numeric_limits<Field>::min()) ||
        (std::numeric_limits<Field>::max() < std::numeric_limits<std::int64_t>::max() &&
         *integer > static_cast<std::int64_t>(std::numeric_limits<Field>::max()))) {
        reportSkipped(key);
        return;
    }
    field = static_cast<Field>(*integer);
}

void readString(const std::string& key, const PropertyList& value, std::string& field)
{
    if (auto* text = value.asString())
        field = *text;
    else
        reportSkipped(key);
}

// Keys follow "prefix" plus the index, for example ("param ", 2) gives "param 2". Readers match
// only the word in the key, never the number.
std::string indexedKey(const char* prefix, std::size_t index) { return std::string(prefix) + std::to_string(index); }

} // namespace

// MARK: - PresetParam

Dictionary PresetParam::toDictionary() const
{
    Dictionary dict;
    dict.set("address", PropertyList(static_cast<std::int64_t>(address)));
    dict.set("identifier", PropertyList(identifier));
    dict.set("value", PropertyList(static_cast<double>(value)));
    return dict;
}

// Keys other than the three are ignored. Missing keys keep the defaults, or the values from an
// earlier read of this object.
void PresetParam::fromDictionary(const Dictionary& dict, OrvPresetDelegate* delegate)
{
    bool addressMalformed = false;
    for (const auto& [key, entry] : dict) {
        if (key == "identifier") {
            readString(key, entry, identifier);
        } else if (key == "address") {
            // Addresses are unsigned; a negative or non-integer one names no parameter, and the
            // parameter is not applied at all rather than landing on address 0.
            const auto integer = integerOf(entry);
            if (integer && *integer >= 0) {
                address = static_cast<std::uint64_t>(*integer);
            } else {
                reportSkipped(key);
                addressMalformed = true;
            }
        } else if (key == "value") {
            // A boolean entry is skipped even when numberValue would give a number for it, so true
            // never becomes 1.0.
            if (const auto number = entry.numberValue(); number && entry.asBoolean() == nullptr)
                value = static_cast<float>(*number);
            else
                reportSkipped(key);
        }
    }
    // A parameter not owned by a group reports group 0.
    if (delegate && !addressMalformed)
        delegate->onFoundParameter(group ? group->id : 0, identifier, address, value);
}

// MARK: - PresetGroup

Dictionary PresetGroup::toDictionary() const
{
    Dictionary dict;
    dict.set("identifier", PropertyList(identifier));
    dict.set("count", PropertyList(static_cast<std::int64_t>(params.size())));
    for (std::size_t i = 0; i < params.size(); ++i)
        dict.set(indexedKey("param ", i), PropertyList(params[i]->toDictionary()));
    return dict;
}

// Entries follow the dictionary's own iteration order, not the numbers in the keys, so params
// takes that order. The "count" entry is not read, and any key containing "param" counts as a
// parameter. Parameters read before the "identifier" entry report the id the group held at that
// moment.
void PresetGroup::fromDictionary(const Dictionary& dict, OrvPresetDelegate* delegate)
{
    params.clear();
    for (const auto& [key, entry] : dict) {
        if (key == "identifier") {
            if (entry.asString()) {
                identifier = *entry.asString();
                findGroupNumber();
            } else {
                reportSkipped(key);
            }
        } else if (contains(key, "param")) {
            const auto* paramDict = entry.asDictionary();
            if (paramDict == nullptr) {
                reportSkipped(key);
                continue;
            }
            auto param = std::make_unique<PresetParam>();
            // The group is set before the parameter is read, because PresetParam::fromDictionary
            // reads group->id when it reports.
            param->group = this;
            params.push_back(std::move(param));
            params.back()->fromDictionary(*paramDict, delegate);
        }
    }
}

// Worked examples: "group 12" gives 12, "group -3" gives -3, "group" (no blank, whole text tried)
// gives 0, "group " (empty piece) gives 0, "x +-5" gives 0, and a value too large for uint64 gives
// 0 because of from_chars' range error.
void PresetGroup::findGroupNumber()
{
    // The last blank-separated piece must be an optional sign followed by decimal digits only.
    const auto blank = identifier.rfind(' ');
    std::string_view piece = std::string_view(identifier).substr(blank == std::string::npos ? 0 : blank + 1);
    const bool negative = !piece.empty() && piece.front() == '-';
    if (!piece.empty() && (piece.front() == '+' || negative))
        piece.remove_prefix(1);
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), magnitude);
    // The check that the piece does not start with '-' rejects a second sign left after the first
    // one is removed.
    const bool whole = !piece.empty() && piece.front() != '-' && error == std::errc() &&
                       end == piece.data() + piece.size();
    // A negative value may reach 2^63, so "-9223372036854775808" gives INT64_MIN. Here 0 -
    // magnitude wraps in unsigned arithmetic before the cast.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (!whole || magnitude > limit) {
        id = 0;
        return;
    }
    id = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// MARK: - PresetPatch

Dictionary PresetPatch::toDictionary() const
{
    Dictionary dict;
    dict.set("version", PropertyList(version));
    dict.set("type", PropertyList(static_cast<std::int64_t>(type)));
    dict.set("manufacturer", PropertyList(manufacturer));
    dict.set("subtype", PropertyList(subtype));
    dict.set("number", PropertyList(number));
    dict.set("name", PropertyList(name));
    dict.set("count", PropertyList(static_cast<std::int64_t>(groups.size())));
    for (std::size_t i = 0; i < groups.size(); ++i)
        dict.set(indexedKey("group ", i), PropertyList(groups[i]->toDictionary()));
    return dict;
}

// Groups are rebuilt from scratch. A key that is not one of the named fields and contains "group"
// starts a new group, in iteration order.
void PresetPatch::fromDictionary(const Dictionary& dict, OrvPresetDelegate* delegate)
{
    groups.clear();
    for (const auto& [key, entry] : dict) {
        if (key == "version")
            readInteger(key, entry, version);
        else if (key == "type")
            readInteger(key, entry, type);
        else if (key == "manufacturer")
            readInteger(key, entry, manufacturer);
        else if (key == "subtype")
            readInteger(key, entry, subtype);
        else if (key == "number")
            readInteger(key, entry, number);
        else if (key == "name")
            readString(key, entry, name);
        else if (contains(key, "group")) {
            const auto* groupDict = entry.asDictionary();
            if (groupDict == nullptr) {
                reportSkipped(key);
                continue;
            }
            // The group is appended before it is read, so each of its parameters reaches the
            // delegate while the group is already in groups.
            groups.push_back(std::make_unique<PresetGroup>());
            groups.back()->fromDictionary(*groupDict, delegate);
        }
    }
}

bool PresetPatch::saveToFile(const std::filesystem::path& path, platform::NSError* error) const
{
    const PropertyList root(toDictionary());
    platform::NSError failure;
    // Serializing first means that a dictionary which cannot be encoded stops here, before
    // writeToFile touches the file.
    if (!root.serializedXML(&failure)) {
        platform::print("PresetPatch::FEHLER: Die Daten konnten nicht serialisiert werden.");
        if (error)
            *error = failure;
        return false;
    }
    if (!root.writeToFile(path, &failure)) {
        platform::print("PresetPatch::FEHLER: Die Daten konnten nicht gespeichert werden. (" + failure.description() + ")");
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

// The error_code overload of exists keeps a filesystem failure from throwing; that case is
// reported like a missing path.
std::optional<Dictionary> PresetPatch::readFile(const std::filesystem::path& path, platform::NSError* error)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        platform::print("AUPresetFile::ERROR: The path " + path.string() + " does not exist.");
        if (error)
            *error = platform::NSError{platform::NSCocoaErrorDomain, 260, "The path " + path.string() + " does not exist."};
        return std::nullopt;
    }
    // The reader reports the format it found; XML is assumed until it has read one.
    constexpr int kXMLFormat = 100;
    platform::NSError readError;
    auto root = PropertyList::fromFile(path, &readError);
    if (!root) {
        platform::print("AUPresetFile::FEHLER: Die Datei konnte nicht eingelesen werden: " + readError.description() +
                        ", Format: " + std::to_string(kXMLFormat));
        if (error)
            *error = readError;
        return std::nullopt;
    }
    auto* dict = root->asDictionary();
    if (dict == nullptr) {
        platform::print("AUPresetFile::FEHLER: Die Datei konnte nicht eingelesen werden: " + path.filename().string() +
                        " holds no dictionary, Format: " + std::to_string(kXMLFormat));
        if (error)
            *error = platform::NSError{platform::NSCocoaErrorDomain, 259,
                                       "The file “" + path.filename().string() + "” holds no dictionary."};
        return std::nullopt;
    }
    // The dictionary is moved out of the local root, which is dropped on return.
    return std::move(*dict);
}

// Errors are not collected. When reading fails nothing is applied, and fields, groups and the
// delegate are left untouched.
void PresetPatch::loadFromFile(const std::filesystem::path& path, OrvPresetDelegate* delegate)
{
    if (const auto root = readFile(path))
        fromDictionary(*root, delegate);
}
