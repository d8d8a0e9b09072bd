#pragma once
// A small settings store over the user defaults. It reaches three stores: the process's standard
// store, the application-group suite that the plug-in and the container application both name, and
// the standard store with that suite in its search list (which is the standard store itself).
//
// Safe to use from any thread except the render thread: the stores lock and write files.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <QRectF>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#ifndef ORV_SHARED_CONTAINER
#define ORV_SHARED_CONTAINER "group.lmbx.orvzelkpro"
#endif

// The application-group suite both deliverables share; a setting of the build.
inline constexpr std::string_view sharedContainer = ORV_SHARED_CONTAINER;

// The two accessors the settings store adds to the user defaults.
namespace AppGroupDefaults {
// A new store object for the suite named by `sharedContainer`, each time. [any thread]
std::shared_ptr<platform::UserDefaults> shared();
// The standard store after adding the suite to its search list (for the whole process). [any thread]
std::shared_ptr<platform::UserDefaults> combined();
} // namespace AppGroupDefaults

class PersistentAppData {
public:
    enum class Storage : std::int64_t { defaults = 0, shared = 1, combined = 2 };
    // The selector of a raw value, or none outside 0 to 2. [any thread]
    static std::optional<Storage> makeStorage(std::int64_t rawValue);

    // [any thread] for construction and every member below.
    PersistentAppData();
    virtual ~PersistentAppData() = default;

    // The one instance of the process, made on first use.
    static PersistentAppData& sharedInstance();

    // "left", "top", "width" and "height" of the standardised rectangle, in single precision.
    static platform::PropertyList::Dictionary frameToDictionary(const QRectF& frame);
    // The rectangle stored under `key` in the standard store; none unless the value is a dictionary
    // of numbers. Missing entries keep the origin (0, 0) and the size 100 x 100.
    static std::optional<QRectF> dictionaryToFrame(const std::string& key);

    virtual void setString(const std::string& key, const std::string& value, Storage _for = Storage::defaults);
    virtual std::optional<std::string> getString(const std::string& key, Storage from = Storage::defaults);
    virtual void setInteger(const std::string& key, std::int64_t value, Storage _for = Storage::defaults);
    virtual std::int64_t getInteger(const std::string& key, Storage from = Storage::defaults);
    virtual void setFloat(const std::string& key, float value, Storage _for = Storage::defaults);
    virtual float getFloat(const std::string& key, Storage from = Storage::defaults);
    virtual void setBool(const std::string& key, bool value, Storage _for = Storage::defaults);
    virtual bool getBool(const std::string& key, Storage from = Storage::defaults);
    // An absent value removes the key.
    virtual void setURL(const std::string& key, std::optional<QUrl> value, Storage _for = Storage::defaults);
    virtual std::optional<QUrl> getUrl(const std::string& key, Storage from = Storage::defaults);
    // An absent value removes the key.
    virtual void setObject(const std::string& key, std::optional<platform::PropertyList> value,
                           Storage _for = Storage::defaults);
    virtual std::optional<platform::PropertyList> getObject(const std::string& key, Storage from = Storage::defaults);
    // Writes every entry of the three stores to standard output.
    virtual void dumpout();

private:
    platform::UserDefaults& store(Storage selector) const;

    std::shared_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<platform::UserDefaults> shared;
    std::shared_ptr<platform::UserDefaults> combined;
};
