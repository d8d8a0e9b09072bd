/*
 * Finds bundles on the file system. The executable's path comes from the /proc/self/exe link, and
 * a code address is mapped to its loaded image with dladdr; the bundle is that image's folder.
 * Resource and Info.plist lookups build paths under the bundle folder and answer only for a file
 * that exists, or for a plist whose root is a dictionary.
 */
#include "platform/foundation/Bundle.h"

#include <dlfcn.h>

namespace platform {

Bundle::Bundle(std::filesystem::path bundlePath) : bundlePath_(std::move(bundlePath)) {}

std::filesystem::path Bundle::executablePath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty path on failure, so main() then yields a bundle whose path is empty and whose
    // resource paths are relative to the current folder.
    return ec ? std::filesystem::path{} : path;
}

std::optional<std::filesystem::path> Bundle::imagePathContaining(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return std::nullopt;
    std::error_code ec;
    auto path = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) // the main program may be reported by its bare name
        return executablePath();
    return path;
}

Bundle Bundle::main()
{
    return Bundle(executablePath().parent_path());
}

std::optional<Bundle> Bundle::containing(const void* address)
{
    auto image = imagePathContaining(address);
    if (!image)
        return std::nullopt;
    return Bundle(image->parent_path());
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view extension,
                                                             std::string_view subdirectory) const
{
    auto path = resourcePath();
    if (!subdirectory.empty())
        path /= std::filesystem::path(subdirectory);
    std::string file(name);
    if (!extension.empty()) {
        file += '.';
        file += extension;
    }
    path /= file;
    std::error_code ec;
    // A folder, a missing file or an error while looking, swallowed into ec, all give nullopt.
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    return path;
}

std::optional<PropertyList> Bundle::infoDictionary() const
{
    auto info = PropertyList::fromFile(infoPlistPath());
    if (!info || info->asDictionary() == nullptr)
        return std::nullopt;
    return info;
}

} // namespace platform
