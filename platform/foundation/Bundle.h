#pragma once
// Bundles: a folder holding an executable or a shared library, an Info.plist and a Resources folder.
//
//   OrvZelkPro.app/                  the main bundle: the folder of the running executable
//     Resources/  PlugIns/
//   OrvZelkProExtension.appex/       a plug-in bundle: the folder of its shared library
//     Info.plist  Resources/

#include "platform/foundation/PropertyList.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

class Bundle {
public:
    explicit Bundle(std::filesystem::path bundlePath);

    // The bundle of the running executable. [any thread]
    static Bundle main();
    // The bundle of the shared library (or executable) that holds `address`; found with dladdr, so
    // a plug-in finds its own folder whatever program loaded it. [any thread]
    static std::optional<Bundle> containing(const void* address);

    // Full path of the running executable (/proc/self/exe). [any thread]
    static std::filesystem::path executablePath();
    // Full path of the shared library or executable that holds `address`. [any thread]
    static std::optional<std::filesystem::path> imagePathContaining(const void* address);

    const std::filesystem::path& bundlePath() const { return bundlePath_; }
    std::filesystem::path resourcePath() const { return bundlePath_ / "Resources"; }
    std::filesystem::path builtInPlugInsPath() const { return bundlePath_ / "PlugIns"; }
    std::filesystem::path infoPlistPath() const { return bundlePath_ / "Info.plist"; }

    // Resources/<subdirectory>/<name>.<extension> when that file exists. [any thread]
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view extension,
                                                         std::string_view subdirectory = {}) const;
    // The parsed Info.plist, or nullopt when it is missing or malformed. [any thread]
    std::optional<PropertyList> infoDictionary() const;

private:
    std::filesystem::path bundlePath_;
};

} // namespace platform
