// The library file a bundle names is checked, held open, and compared with what the loader then
// mapped: the path may name another file by the time the loader opens it.

#include "platform/audiounit/LibraryFileCheck.h"
#include "platform/audiounit/LoadedObject.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <functional>
#include <sys/stat.h>

using namespace platform;

namespace {

// This is the built fixture each case copies, so every test works on files of its own in a
// temporary folder.
const std::filesystem::path fixtureLibrary = std::filesystem::path(ORV_BUILD_DIR) / "fixtures" / "AudioUnits" /
                                             "TestExtension.appex" / "libau_test_extension.so";

// Creates the target's folder first, and replaces any file already at the target.
void copyLibrary(const std::filesystem::path& to)
{
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(fixtureLibrary, to, std::filesystem::copy_options::overwrite_existing);
}

// Turns a refused open into an exception carrying the path and the reason. A setup failure then
// ends the test with that text rather than passing on an empty result.
CheckedLibraryFile openChecked(const std::filesystem::path& file)
{
    std::string problem;
    auto checked = CheckedLibraryFile::open(file, &problem);
    if (!checked)
        throw std::runtime_error(file.string() + ": " + problem);
    return std::move(*checked);
}

// Loads `file` (kept loaded: the process may still run its code) and gives where its object starts.
const void* loadedAt(const std::filesystem::path& file)
{
    // RTLD_NOW resolves every symbol during the load, and RTLD_LOCAL keeps the library's symbols
    // out of later lookups. The handle is never closed.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw std::runtime_error(::dlerror());
    const auto object = LoadedObject::of(handle);
    // A missing object and an object with no first mapped byte both throw, so callers never
    // compare against a null address.
    if (!object || object->firstMappedByte() == nullptr)
        throw std::runtime_error("the loader does not say where " + file.string() + " lies");
    return object->firstMappedByte();
}

} // namespace

TEST(CheckedLibraryFile, TellsTheFileTheLoaderMappedFromAnyOther)
{
    orv::test::TemporaryFolder temporary;
    // Folder a holds the original and b an independent copy of the same bytes. Folder c holds a
    // hard link to a's file, and d a copy that is replaced later.
    const auto library = temporary.path() / "a" / "lib.so";
    const auto copy = temporary.path() / "b" / "lib.so";
    const auto hardLink = temporary.path() / "c" / "lib.so";
    const auto swapped = temporary.path() / "d" / "lib.so";
    copyLibrary(library);
    copyLibrary(copy);
    std::filesystem::create_directories(hardLink.parent_path());
    std::filesystem::create_hard_link(library, hardLink);
    copyLibrary(swapped);

    // All four are opened before anything changes, so each checked file is the one its path named
    // at that moment.
    const auto checkedLibrary = openChecked(library);
    const auto checkedCopy = openChecked(copy);
    const auto checkedHardLink = openChecked(hardLink);
    const auto checkedSwapped = openChecked(swapped);
    // Between the check and the load, another file is renamed over the one checked.
    copyLibrary(swapped.string() + ".new");
    // The rename replaces the directory entry at `swapped` with a new file. checkedSwapped still
    // refers to the old file, while loadedAt(swapped) maps the new one.
    std::filesystem::rename(swapped.string() + ".new", swapped);

    const void* const loaded = loadedAt(library);
    // The loader mapped a's file, and both the original name and the hard link name that file. The
    // copy has equal bytes but is a different file.
    EXPECT_TRUE(checkedLibrary.isMappedAt(loaded));
    EXPECT_TRUE(checkedHardLink.isMappedAt(loaded)) << "another name of the same file";
    EXPECT_FALSE(checkedCopy.isMappedAt(loaded)) << "the same bytes in another file";
    EXPECT_FALSE(checkedSwapped.isMappedAt(loadedAt(swapped))) << "the file that took the checked one's name";
    // This address is inside a stack object, which lies in memory that no file was mapped into.
    EXPECT_FALSE(checkedLibrary.isMappedAt(&temporary)) << "memory mapped from no file";
}

TEST(CheckedLibraryFile, RefusesAFileNoLongerAtTheRealPathItWasFoundAt)
{
    // Each row gives the change, the way it is made, and a substring that the refusal's reason
    // must contain.
    struct Case {
        const char* what;
        // Changes the folder after `file` (its real path) was taken.
        std::function<void(const std::filesystem::path& file, const std::filesystem::path& elsewhere)> change;
        const char* problem; // a part of the reason given
    };
    const Case cases[] = {
        {"a link in place of the file",
         [](auto& file, auto& elsewhere) {
             // The file moves aside and a symbolic link to an equal copy takes its name. The row
             // expects open to refuse that link.
             std::filesystem::rename(file, file.string() + ".moved");
             std::filesystem::create_symlink(elsewhere / "lib.so", file);
         },
         "it cannot be opened"},
        {"a link in place of its folder",
         [](auto& file, auto& elsewhere) {
             // The last path component is still a plain file name. Its folder, however, is now a
             // link, so the path resolves under `elsewhere` and no longer matches the real path
             // taken before.
             std::filesystem::rename(file.parent_path(), file.parent_path().string() + ".moved");
             std::filesystem::create_directory_symlink(elsewhere, file.parent_path());
         },
         "it is no longer where it was found"},
        {"a FIFO in place of the file",
         [](auto& file, auto&) {
             std::filesystem::remove(file);
             // A FIFO with no writer sits at the path. The row expects open to return a reason
             // naming the file type.
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         "it is not a regular file"},
        {"a file cut short",
         [](auto& file, auto&) {
             // Halving the size keeps the copy's start intact but drops the rest of the library.
             std::filesystem::resize_file(file, std::filesystem::file_size(fixtureLibrary) / 2);
         },
         "cut short"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // A fresh temporary folder per row keeps one row's links and renames from affecting the
        // next row.
        orv::test::TemporaryFolder temporary;
        const auto file = temporary.path() / "bundle" / "lib.so";
        const auto elsewhere = temporary.path() / "elsewhere";
        copyLibrary(file);
        copyLibrary(elsewhere / "lib.so");
        row.change(file, elsewhere);
        std::string problem;
        // On refusal, open gives an empty result and fills `problem`. Only a substring of the
        // reason is checked.
        EXPECT_FALSE(CheckedLibraryFile::open(file, &problem));
        EXPECT_NE(problem.find(row.problem), std::string::npos) << problem;
    }
}
