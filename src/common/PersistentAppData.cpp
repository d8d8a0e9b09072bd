/*
 * Implements the settings store. Each typed getter and setter picks one of three user-defaults
 * stores through store() and forwards the call; the standard store is the default. The single
 * instance is built on first use, and if the application-group suite cannot be opened, the shared
 * slot reuses the standard store. The frame helpers turn a rectangle into a four-number dictionary
 * and back; the reverse step reads from the standard store. dumpout() prints every store using a
 * text form of property-list values built here.
 */
#include "src/common/PersistentAppData.h"

#include "platform/foundation/Print.h"

#include <charconv>
#include <cstdio>
#include <ctime>

using platform::PropertyList;
using platform::UserDefaults;

namespace AppGroupDefaults {

std::shared_ptr<UserDefaults> shared()
{
    // Each call asks the platform for a new suite object. A null result means the suite could not
    // be opened, which the constructor checks.
    return UserDefaults::initWithSuiteName(std::string(sharedContainer));
}

std::shared_ptr<UserDefaults> combined()
{
    auto standard = UserDefaults::standardUserDefaults();
    // This changes the standard store for the whole process, and the pointer returned is that
    // store.
    standard->addSuiteNamed(std::string(sharedContainer));
    return standard;
}

} // namespace AppGroupDefaults

namespace {

std::string describe(const PropertyList& value, const std::string& indent = {});

std::string describeNumber(double value)
{
    char buffer[64];
    // With no format given, to_chars writes the shortest text that reads back to the same double:
    // 0.1 gives "0.1" and 100.0 gives "100".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The textual description the platform gives property-list values.
std::string describe(const PropertyList& value, const std::string& indent)
{
    switch (value.kind()) {
    case PropertyList::Kind::String:
        return *value.asString();
    case PropertyList::Kind::Integer:
        return std::to_string(*value.asInteger());
    case PropertyList::Kind::Real:
        return describeNumber(*value.asReal());
    case PropertyList::Kind::Boolean:
        return *value.asBoolean() ? "1" : "0";
    case PropertyList::Kind::Data: {
        std::string text = "<";
        char byte[3];
        for (std::uint8_t b : *value.asData()) {
            // Each byte becomes two lower-case hex digits, and the 3-byte buffer holds them plus
            // the terminator. For example, bytes 0x0a, 0xff give "<0aff>".
            std::snprintf(byte, sizeof byte, "%02x", b);
            text += byte;
        }
        return text + ">";
    }
    case PropertyList::Kind::Date: {
        // Seconds since 2001-01-01 00:00:00 UTC.
        const auto seconds = static_cast<std::time_t>(value.asDate()->secondsSinceReferenceDate + 978307200.0);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char text[40];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
        return text;
    }
    case PropertyList::Kind::Array: {
        std::string text = "(\n";
        const auto& items = *value.asArray();
        for (std::size_t i = 0; i < items.size(); ++i)
            text += indent + "    " + describe(items[i], indent + "    ") + (i + 1 < items.size() ? ",\n" : "\n");
        return text + indent + ")";
    }
    case PropertyList::Kind::Dictionary: {
        std::string text = "{\n";
        for (const auto& [key, item] : *value.asDictionary())
            text += indent + "    " + key + " = " + describe(item, indent + "    ") + ";\n";
        return text + indent + "}";
    }
    }
    return {};
}

void dumpEntries(const UserDefaults& store)
{
    for (const auto& [key, value] : store.dictionaryRepresentation())
        platform::print(key + " = " + describe(value) + " \n");
}

} // namespace

std::optional<PersistentAppData::Storage> PersistentAppData::makeStorage(std::int64_t rawValue)
{
    // Out-of-range values are refused rather than cast: 3 gives none, and 1 gives Storage::shared.
    if (rawValue < 0 || rawValue > 2)
        return std::nullopt;
    return static_cast<Storage>(rawValue);
}

PersistentAppData::PersistentAppData()
    : defaults(UserDefaults::standardUserDefaults()),
      shared(AppGroupDefaults::shared()),
      combined(AppGroupDefaults::combined())
{
    // The suite name is a constant of the build; should it ever name no file, the standard store
    // stands in for the suite.
    if (!shared) {
        platform::print("PersistentAppData::init() : ERROR: Could not open the suite " + std::string(sharedContainer) +
                        ", using the standard store.");
        // From here on, Storage::shared reads and writes the standard store.
        shared = defaults;
    }
}

PersistentAppData& PersistentAppData::sharedInstance()
{
    static PersistentAppData instance;
    return instance;
}

UserDefaults& PersistentAppData::store(Storage selector) const
{
    switch (selector) {
    case Storage::defaults:
        return *defaults;
    case Storage::shared:
        return *shared;
    // Storage::combined, and any other value cast into the enum, reach the combined store.
    default:
        return *combined;
    }
}

PropertyList::Dictionary PersistentAppData::frameToDictionary(const QRectF& frame)
{
    // normalized() flips a negative size so the stored origin is the top-left corner: (10, 10, -4,
    // 6) is stored as left 6, top 10, width 4, height 6.
    const QRectF standard = frame.normalized();
    PropertyList::Dictionary dictionary;
    // Rounding through float means 0.1 is stored as the float nearest 0.1, widened back to double.
    dictionary.set("left", static_cast<double>(static_cast<float>(standard.x())));
    dictionary.set("top", static_cast<double>(static_cast<float>(standard.y())));
    dictionary.set("width", static_cast<double>(static_cast<float>(standard.width())));
    dictionary.set("height", static_cast<double>(static_cast<float>(standard.height())));
    return dictionary;
}

std::optional<QRectF> PersistentAppData::dictionaryToFrame(const std::string& key)
{
    const auto value = sharedInstance().getObject(key);
    const auto* dictionary = value ? value->asDictionary() : nullptr;
    if (!dictionary)
        return std::nullopt;
    // A single non-numeric entry, under any key, rejects the whole dictionary.
    for (const auto& [name, item] : *dictionary)
        if (!item.asInteger() && !item.asReal())
            return std::nullopt;
    QRectF frame(0.0, 0.0, 100.0, 100.0);
    for (const auto& [name, item] : *dictionary) {
        const auto number = static_cast<double>(static_cast<float>(*item.numberValue()));
        if (name == "left")
            frame.moveLeft(number);
        else if (name == "top")
            frame.moveTop(number);
        else if (name == "width")
            frame.setWidth(number);
        else if (name == "height")
            frame.setHeight(number);
    }
    return frame;
}

void PersistentAppData::setString(const std::string& key, const std::string& value, Storage _for)
{
    store(_for).setValue(value, key);
}

std::optional<std::string> PersistentAppData::getString(const std::string& key, Storage from)
{
    return store(from).stringForKey(key);
}

void PersistentAppData::setInteger(const std::string& key, std::int64_t value, Storage _for)
{
    store(_for).setInteger(value, key);
}

std::int64_t PersistentAppData::getInteger(const std::string& key, Storage from)
{
    return store(from).integerForKey(key);
}

void PersistentAppData::setFloat(const std::string& key, float value, Storage _for)
{
    store(_for).setFloat(value, key);
}

float PersistentAppData::getFloat(const std::string& key, Storage from)
{
    return store(from).floatForKey(key);
}

void PersistentAppData::setBool(const std::string& key, bool value, Storage _for)
{
    store(_for).setBool(value, key);
}

bool PersistentAppData::getBool(const std::string& key, Storage from)
{
    return store(from).boolForKey(key);
}

void PersistentAppData::setURL(const std::string& key, std::optional<QUrl> value, Storage _for)
{
    store(_for).setURL(std::move(value), key);
}

std::optional<QUrl> PersistentAppData::getUrl(const std::string& key, Storage from)
{
    return store(from).URLForKey(key);
}

void PersistentAppData::setObject(const std::string& key, std::optional<PropertyList> value, Storage _for)
{
    store(_for).setObject(std::move(value), key);
}

std::optional<PropertyList> PersistentAppData::getObject(const std::string& key, Storage from)
{
    return store(from).objectForKey(key);
}

void PersistentAppData::dumpout()
{
    platform::print("PersistentAppData::dumpout() : UserDefaults.standard : ");
    dumpEntries(*UserDefaults::standardUserDefaults());
    platform::print("PersistentAppData::dumpout() : UserDefaults.shared : ");
    // The suite is opened afresh here, and skipped if that fails, instead of using the instance's
    // fallback.
    if (auto suite = AppGroupDefaults::shared())
        dumpEntries(*suite);
    platform::print("PersistentAppData::dumpout() : UserDefaults.combined : ");
    dumpEntries(*AppGroupDefaults::combined());
}
