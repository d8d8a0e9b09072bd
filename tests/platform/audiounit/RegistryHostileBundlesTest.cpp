// Plug-in folders hold whatever users and installers put there. Each row builds one hostile bundle
// next to a copy of the test extension, maybe changes it after the scan, and says what the
// registry must make of it: leave it out of the search, or list it and refuse to instantiate it
// with an error, never loading code from outside the scanned folder, never blocking, never ending
// the process.

#include "platform/audiounit/AudioComponentRegistry.h"
#include "platform/foundation/PropertyList.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// A change of the folders armed to happen at the next dlopen, in the moment between the
// registry's check of a library and the loader's opening of it.
std::mutex changeBeforeLoadMutex;
std::function<void()> changeBeforeLoad;

} // namespace

extern "C" void* dlopen(const char* file, int mode)
{
    using Dlopen = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<Dlopen>(::dlsym(RTLD_NEXT, "dlopen"));
    std::function<void()> change;
    {
        std::lock_guard lock(changeBeforeLoadMutex);
        change = std::exchange(changeBeforeLoad, nullptr);
    }
    if (change)
        change();
    return next(file, mode);
}

namespace {

void armChangeBeforeLoad(std::function<void()> change)
{
    std::lock_guard lock(changeBeforeLoadMutex);
    changeBeforeLoad = std::move(change);
}

using orv::test::ScopedEnvironment;

const std::filesystem::path fixtureLibrary = std::filesystem::path(ORV_BUILD_DIR) / "fixtures" / "AudioUnits" /
                                             "TestExtension.appex" / "libau_test_extension.so";
// The same library with a static initialiser that calls the process's registry.
const std::filesystem::path callsRegistryLibrary =
    std::filesystem::path(ORV_BUILD_DIR) / "fixtures" / "libau_test_extension_calls_registry.so";
// The same library with only the classic symbol hash table.
const std::filesystem::path classicHashLibrary =
    std::filesystem::path(ORV_BUILD_DIR) / "fixtures" / "libau_test_extension_classic_hash.so";


void writeInfo(const std::filesystem::path& bundle, const std::string& entryPoint = "orvTestExtensionPrincipal")
{
    std::filesystem::create_directories(bundle);
    PropertyList::Array components;
    for (const char* subtype : {"tstA", "thrS", "thrI"}) {
        PropertyList::Dictionary entry;
        entry.set("type", PropertyList("aumf"));
        entry.set("subtype", PropertyList(subtype));
        entry.set("manufacturer", PropertyList("LMBX"));
        entry.set("name", PropertyList(std::string("LMBX: ") + subtype));
        components.push_back(PropertyList(std::move(entry)));
    }
    PropertyList::Dictionary info;
    info.set("Library", PropertyList("libext.so"));
    info.set("EntryPoint", PropertyList(entryPoint));
    info.set("AudioComponents", PropertyList(std::move(components)));
    ASSERT_TRUE(PropertyList(info).writeToFile(bundle / "Info.plist"));
}

// An Info.plist whose components list nests 100,000 arrays behind `opening`, markup whose '>' an
// earlier check took for its end (it then took all up to the final "-->" for a comment).
void writeHiddenNesting(const std::filesystem::path& bundle, const std::string& opening)
{
    std::filesystem::create_directories(bundle);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + opening +
                      "<dict><key>Library</key><string>libext.so</string><key>AudioComponents</key><array>";
    for (int i = 0; i < 100000; ++i)
        xml += "<array>";
    for (int i = 0; i < 100000; ++i)
        xml += "</array>";
    std::ofstream(bundle / "Info.plist", std::ios::binary) << xml << "</array></dict></plist>\n<!-- -->\n";
}

void copyLibrary(const std::filesystem::path& to, const std::filesystem::path& from = fixtureLibrary)
{
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// What the program headers a library names for itself claim.
enum class Lie {
    dataIsCode,      // its writable segments are executable
    tablesGoOnAndOn, // the segment holding its string table runs on for 4 GiB, and so does the table
    tableNowhere,    // the table itself lies 1 GiB past the library, where nothing of it is mapped
};

// Copies `from` to `to` with program headers that lie about the library. The loader maps a file by
// the table its header points to, which moves to the end of the file; the process reads back (as
// dl_iterate_phdr gives it) the table a PT_PHDR entry names, and that one, left at the old place,
// tells the lie. The PT_PHDR entry takes the place of the PT_NOTE one.
void copyWithLyingProgramHeaders(const std::filesystem::path& to, const std::filesystem::path& from, Lie lie)
{
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Elf64_Ehdr header{};
    ASSERT_GE(bytes.size(), sizeof header);
    std::memcpy(&header, bytes.data(), sizeof header);
    const std::size_t tableSize = std::size_t(header.e_phnum) * sizeof(Elf64_Phdr);
    ASSERT_LE(header.e_phoff + tableSize, bytes.size());
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    std::memcpy(segments.data(), bytes.data() + header.e_phoff, tableSize);

    // The loadable segment that holds a file offset, or a memory address.
    const auto loadable = [&](auto holds) -> Elf64_Phdr* {
        for (Elf64_Phdr& segment : segments)
            if (segment.p_type == PT_LOAD && holds(segment))
                return &segment;
        return nullptr;
    };
    const Elf64_Phdr* holder = loadable([&](const Elf64_Phdr& segment) {
        return segment.p_offset <= header.e_phoff && header.e_phoff + tableSize <= segment.p_offset + segment.p_filesz;
    });
    const auto note = std::find_if(segments.begin(), segments.end(),
                                   [](const Elf64_Phdr& segment) { return segment.p_type == PT_NOTE; });
    ASSERT_TRUE(holder != nullptr && note != segments.end());
    *note = Elf64_Phdr{PT_PHDR, PF_R, header.e_phoff, holder->p_vaddr + (header.e_phoff - holder->p_offset), 0,
                       tableSize, tableSize, 8};
    if (lie == Lie::tableNowhere)
        note->p_vaddr += Elf64_Addr(1) << 30;
    std::vector<Elf64_Phdr> told = segments;
    if (lie == Lie::dataIsCode) {
        for (Elf64_Phdr& segment : told)
            if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W) != 0)
                segment.p_flags |= PF_X;
    } else if (lie == Lie::tablesGoOnAndOn) {
        const auto dynamic = std::find_if(segments.begin(), segments.end(),
                                          [](const Elf64_Phdr& segment) { return segment.p_type == PT_DYNAMIC; });
        ASSERT_NE(dynamic, segments.end());
        Elf64_Dyn* strings = nullptr;
        Elf64_Dyn* stringsSize = nullptr;
        for (std::uint64_t at = dynamic->p_offset; at + sizeof(Elf64_Dyn) <= dynamic->p_offset + dynamic->p_filesz;
             at += sizeof(Elf64_Dyn)) {
            auto* entry = reinterpret_cast<Elf64_Dyn*>(bytes.data() + at);
            if (entry->d_tag == DT_STRTAB)
                strings = entry;
            if (entry->d_tag == DT_STRSZ)
                stringsSize = entry;
        }
        ASSERT_TRUE(strings != nullptr && stringsSize != nullptr);
        const Elf64_Addr tableAddress = strings->d_un.d_ptr;
        const Elf64_Phdr* tableSegment = loadable([&](const Elf64_Phdr& segment) {
            return segment.p_vaddr <= tableAddress && tableAddress < segment.p_vaddr + segment.p_memsz;
        });
        ASSERT_NE(tableSegment, nullptr);
        constexpr std::uint64_t fourGiB = std::uint64_t(1) << 32;
        told[std::size_t(tableSegment - segments.data())].p_memsz = fourGiB;
        stringsSize->d_un.d_val = fourGiB - (tableAddress - tableSegment->p_vaddr);
    }
    std::memcpy(bytes.data() + header.e_phoff, told.data(), tableSize);
    bytes.resize((bytes.size() + 7) / 8 * 8);
    header.e_phoff = bytes.size();
    bytes.insert(bytes.end(), reinterpret_cast<const char*>(segments.data()),
                 reinterpret_cast<const char*>(segments.data()) + tableSize);
    std::memcpy(bytes.data(), &header, sizeof header);
    std::filesystem::create_directories(to.parent_path());
    std::ofstream(to, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Puts a link to `target` in place of `path`, which moves aside.
void replaceWithLink(const std::filesystem::path& path, const std::filesystem::path& target)
{
    std::filesystem::rename(path, path.string() + ".moved");
    std::filesystem::create_directory_symlink(target, path);
}

// True when a file under `folder` is mapped into this process.
bool isAnythingMappedFrom(const std::filesystem::path& folder)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(folder.string() + "/") != std::string::npos)
            return true;
    return false;
}

// Builds "b.appex" in the scanned folder: an Info.plist naming `entryPoint` and a copy of `library`.
auto plainBundle(std::string entryPoint = "orvTestExtensionPrincipal",
                 std::filesystem::path library = fixtureLibrary)
{
    return [entryPoint, library](const std::filesystem::path& folder, const std::filesystem::path&) {
        writeInfo(folder / "b.appex", entryPoint);
        copyLibrary(folder / "b.appex" / "libext.so", library);
    };
}

enum class Outcome {
    notListed, // the registry leaves the bundle out
    refused,   // listed, but instantiation fails with our error
    works,     // a harmless variation: instantiates
};

struct HostileBundle {
    const char* what;
    // Builds the bundle "b.appex" in `folder` (the scanned folder); `outside` is not scanned.
    std::function<void(const std::filesystem::path& folder, const std::filesystem::path& outside)> build;
    const char* subtype;
    Outcome outcome;
    const char* errorSays = nullptr; // a part of the refusal's text, where it matters
    // Changes the folders between the scan and the instantiation.
    std::function<void(const std::filesystem::path& folder, const std::filesystem::path& outside)> afterScan = nullptr;
    // The loader mapped the library from outside, and ran its initialisers, before the registry
    // could tell it from the file it had checked: it is refused, but it is in the process.
    bool mappedBeforeRefusal = false;
};

const HostileBundle kHostileBundles[] = {
    {"bundle folder is a link to a bundle outside the scanned folder",
     [](auto& folder, auto& outside) {
         writeInfo(outside / "real.appex");
         copyLibrary(outside / "real.appex" / "libext.so");
         std::filesystem::create_directory_symlink(outside / "real.appex", folder / "b.appex");
     },
     "tstA", Outcome::notListed},
    {"library is a link to a library outside the bundle",
     [](auto& folder, auto& outside) {
         writeInfo(folder / "b.appex");
         copyLibrary(outside / "libext.so");
         std::filesystem::create_symlink(outside / "libext.so", folder / "b.appex" / "libext.so");
     },
     "tstA", Outcome::refused},
    {"library is a link to another file inside the bundle",
     [](auto& folder, auto&) {
         writeInfo(folder / "b.appex");
         copyLibrary(folder / "b.appex" / "real.so");
         std::filesystem::create_symlink("real.so", folder / "b.appex" / "libext.so");
     },
     "tstA", Outcome::works},
    {"library is a FIFO",
     [](auto& folder, auto&) {
         writeInfo(folder / "b.appex");
         ASSERT_EQ(::mkfifo((folder / "b.appex" / "libext.so").c_str(), 0600), 0);
     },
     "tstA", Outcome::refused},
    {"library is a link to /dev/zero",
     [](auto& folder, auto&) {
         writeInfo(folder / "b.appex");
         std::filesystem::create_symlink("/dev/zero", folder / "b.appex" / "libext.so");
     },
     "tstA", Outcome::refused},
    {"library is cut short",
     [](auto& folder, auto&) {
         writeInfo(folder / "b.appex");
         copyLibrary(folder / "b.appex" / "libext.so");
         std::filesystem::resize_file(folder / "b.appex" / "libext.so",
                                      std::filesystem::file_size(fixtureLibrary) / 2);
     },
     "tstA", Outcome::refused},
    {"library is not a shared object",
     [](auto& folder, auto&) {
         writeInfo(folder / "b.appex");
         std::ofstream(folder / "b.appex" / "libext.so") << "#!/bin/sh\necho hello\n";
     },
     "tstA", Outcome::refused},
    {"entry point names a function of another library (abort)",
     plainBundle("abort"),
     "tstA", Outcome::refused, "has no entry point abort."},
    {"entry point names a function of another library (getpid)",
     plainBundle("getpid"),
     "tstA", Outcome::refused, "has no entry point getpid."},
    // Called, data would be run as code: a fault, or whatever its bytes happen to mean.
    {"entry point names writable data of the bundle's own library",
     plainBundle("orvTestExtensionData"),
     "tstA", Outcome::refused, "has no entry point orvTestExtensionData."},
    {"entry point names read-only data of the bundle's own library",
     plainBundle("orvTestExtensionConstantData"),
     "tstA", Outcome::refused, "has no entry point orvTestExtensionConstantData."},
    {"entry point names data that function-typed names share",
     plainBundle("orvTestExtensionAliasedData"),
     "tstA", Outcome::refused, "has no entry point orvTestExtensionAliasedData."},
    {"entry point is a function-typed name of data",
     plainBundle("orvTestExtensionDataAsRun"),
     "tstA", Outcome::refused, "has no entry point orvTestExtensionDataAsRun."},
    // The symbol table is found through the classic hash table where the GNU one is missing.
    {"library has only the classic symbol hash table",
     plainBundle("orvTestExtensionPrincipal", classicHashLibrary),
     "tstA", Outcome::works},
    {"entry point names data of a library with only the classic symbol hash table",
     plainBundle("orvTestExtensionAliasedData", classicHashLibrary),
     "tstA", Outcome::refused, "has no entry point orvTestExtensionAliasedData."},
    {"entry point is an indirect function whose resolver chooses an exported function",
     plainBundle("orvTestExtensionChosenPrincipal"),
     "tstA", Outcome::works},
    // What was scanned is not what a later instantiation finds: the scan's rule holds again then.
    {"bundle is replaced by a link to a bundle outside after the scan",
     [](auto& folder, auto& outside) {
         writeInfo(folder / "b.appex");
         copyLibrary(folder / "b.appex" / "libext.so");
         writeInfo(outside / "b.appex");
         copyLibrary(outside / "b.appex" / "libext.so");
     },
     "tstA", Outcome::refused, "is no longer inside the folder",
     [](auto& folder, auto& outside) { replaceWithLink(folder / "b.appex", outside / "b.appex"); }},
    {"scanned folder is replaced by a link to a folder outside after the scan",
     [](auto& folder, auto& outside) {
         writeInfo(folder / "b.appex");
         copyLibrary(folder / "b.appex" / "libext.so");
         writeInfo(outside / "b.appex");
         copyLibrary(outside / "b.appex" / "libext.so");
     },
     "tstA", Outcome::refused, "is no longer inside the folder",
     [](auto& folder, auto& outside) { replaceWithLink(folder, outside); }},
    {"bundle is replaced by a link to a bundle outside just before the loader opens its library",
     [](auto& folder, auto& outside) {
         writeInfo(folder / "b.appex");
         copyLibrary(folder / "b.appex" / "libext.so");
         writeInfo(outside / "b.appex");
         copyLibrary(outside / "b.appex" / "libext.so");
     },
     "tstA", Outcome::refused, "it was replaced while it was loaded",
     [](auto& folder, auto& outside) {
         armChangeBeforeLoad([=] { replaceWithLink(folder / "b.appex", outside / "b.appex"); });
     },
     true},
    {"Info.plist is a folder",
     [](auto& folder, auto&) {
         std::filesystem::create_directories(folder / "b.appex" / "Info.plist");
         copyLibrary(folder / "b.appex" / "libext.so");
     },
     "tstA", Outcome::notListed},
    {"Info.plist is a FIFO",
     [](auto& folder, auto&) {
         std::filesystem::create_directories(folder / "b.appex");
         ASSERT_EQ(::mkfifo((folder / "b.appex" / "Info.plist").c_str(), 0600), 0);
         copyLibrary(folder / "b.appex" / "libext.so");
     },
     "tstA", Outcome::notListed},
    {"Info.plist is a link to /dev/zero",
     [](auto& folder, auto&) {
         std::filesystem::create_directories(folder / "b.appex");
         std::filesystem::create_symlink("/dev/zero", folder / "b.appex" / "Info.plist");
         copyLibrary(folder / "b.appex" / "libext.so");
     },
     "tstA", Outcome::notListed},
    {"Info.plist nests 100,000 arrays behind a '>' in a quoted attribute value",
     [](auto& folder, auto&) {
         writeHiddenNesting(folder / "b.appex", "<plist version=\"x><!--\">");
         copyLibrary(folder / "b.appex" / "libext.so");
     },
     "tstA", Outcome::notListed},
    {"Info.plist nests 100,000 arrays behind a '>' in a processing instruction",
     [](auto& folder, auto&) {
         writeHiddenNesting(folder / "b.appex", "<?pi > <!-- ?><plist version=\"1.0\">");
         copyLibrary(folder / "b.appex" / "libext.so");
     },
     "tstA", Outcome::notListed},
    {"Info.plist nests 100,000 arrays behind a '>' in a document type's internal subset",
     [](auto& folder, auto&) {
         writeHiddenNesting(folder / "b.appex", "<!DOCTYPE plist [ > <!-- ]><plist version=\"1.0\">");
         copyLibrary(folder / "b.appex" / "libext.so");
     },
     "tstA", Outcome::notListed},
    {"factory throws a standard exception",
     plainBundle(),
     "thrS", Outcome::refused},
    {"factory throws something that is no exception class",
     plainBundle(),
     "thrI", Outcome::refused},
};

} // namespace

namespace {

// Builds the row's bundle in a fresh scanned folder and checks what the registry makes of it.
void checkHostileBundle(const HostileBundle& row)
{
    orv::test::TemporaryFolder temporary;
    const auto folder = temporary.path() / "scanned";
    const auto outside = temporary.path() / "outside";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(outside);
    row.build(folder, outside);
    armChangeBeforeLoad(nullptr); // whatever an earlier row armed and never reached
    ScopedEnvironment path("ORV_AUDIO_UNIT_PATH", folder.string());
    ScopedEnvironment user("XDG_DATA_HOME", (temporary.path() / "user").string());

    AudioComponentRegistry registry;
    std::uint32_t subtype = 0;
    ASSERT_TRUE(parseFourCC(row.subtype, subtype));
    const AudioComponentDescription description{fourCC("aumf"), subtype, fourCC("LMBX"), 0, 0};
    // Scanning must come back even when a file would block a reader.
    auto scan = std::async(std::launch::async, [&] { return registry.components(description); });
    ASSERT_EQ(scan.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the scan hangs";
    const auto found = scan.get();
    if (row.outcome == Outcome::notListed) {
        EXPECT_TRUE(found.empty());
        return;
    }
    ASSERT_EQ(found.size(), 1u);
    if (row.afterScan)
        row.afterScan(folder, outside);
    auto attempt = std::async(std::launch::async, [&]() -> std::optional<std::string> {
        try {
            return registry.instantiate(found.front()) ? std::optional<std::string>() : "no unit";
        } catch (const NSErrorException& error) {
            return error.error().localizedDescription;
        }
    });
    ASSERT_EQ(attempt.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "instantiation hangs";
    const auto error = attempt.get();
    if (row.outcome == Outcome::works) {
        EXPECT_FALSE(error) << *error;
        orv::test::drainMainQueue(); // the unit and its principal are released there
        return;
    }
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->empty());
    if (row.errorSays != nullptr) {
        EXPECT_NE(error->find(row.errorSays), std::string::npos) << *error;
    }

    // The asynchronous form reports the same failure to its completion.
    std::promise<std::optional<NSError>> done;
    registry.instantiate(description, kAudioComponentInstantiation_None,
                         [&done](std::shared_ptr<AUAudioUnit>, std::optional<NSError> failure) {
                             done.set_value(std::move(failure));
                         });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(future.get().has_value());
    if (!row.mappedBeforeRefusal) {
        EXPECT_FALSE(isAnythingMappedFrom(outside)) << "a library from outside the scanned folder was loaded";
    }
}

// Builds "b.appex" in the scanned folder: an Info.plist naming `entryPoint` and a copy of the test
// extension whose program headers lie (see copyWithLyingProgramHeaders).
auto lyingHeadersBundle(std::string entryPoint, Lie lie)
{
    return [entryPoint, lie](const std::filesystem::path& folder, const std::filesystem::path&) {
        writeInfo(folder / "b.appex", entryPoint);
        copyWithLyingProgramHeaders(folder / "b.appex" / "libext.so", fixtureLibrary, lie);
    };
}

// A library may name its own program headers: what the process reads back as its segments is then
// whatever the file says. Data called as code, or tables read past what is mapped, would end the
// process, so each row runs in a child process of its own, which must end normally.
const HostileBundle kLyingHeaderBundles[] = {
    {"program headers the library names mark its data executable; the entry point names that data",
     lyingHeadersBundle("orvTestExtensionDataAsRun", Lie::dataIsCode),
     "tstA", Outcome::refused, "has no entry point orvTestExtensionDataAsRun."},
    {"program headers the library names mark its data executable; the entry point is a function",
     lyingHeadersBundle("orvTestExtensionPrincipal", Lie::dataIsCode),
     "tstA", Outcome::works},
    // Read as the headers say, the table would be read where nothing is mapped.
    {"program headers the library names stretch its string table's segment to the table's stated size",
     lyingHeadersBundle("orvTestExtensionPrincipal", Lie::tablesGoOnAndOn),
     "tstA", Outcome::refused, "has no entry point orvTestExtensionPrincipal."},
    // The loader itself would read that table while loading the library.
    {"the program headers the library names lie where nothing of it is mapped",
     lyingHeadersBundle("orvTestExtensionPrincipal", Lie::tableNowhere),
     "tstA", Outcome::refused, "its program headers are damaged"},
};

} // namespace

TEST(ComponentRegistryHostileBundles, AreLeftOutOrRefusedWithAnError)
{
    for (const HostileBundle& row : kHostileBundles) {
        SCOPED_TRACE(row.what);
        checkHostileBundle(row);
    }
}

TEST(ComponentRegistryHostileBundles, LibrariesWhoseProgramHeadersLieAreJudgedByWhatIsMapped)
{
    // The failures the test has seen so far (a child process starts with its parent's).
    const auto failures = [] {
        const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
        int count = 0;
        for (int i = 0; i < result.total_part_count(); ++i)
            count += result.GetTestPartResult(i).failed() ? 1 : 0;
        return count;
    };
    for (const HostileBundle& row : kLyingHeaderBundles) {
        const int before = failures();
        EXPECT_EXIT(
            {
                checkHostileBundle(row);
                std::fflush(stdout);
                std::_Exit(failures() == before ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << row.what;
    }
}

// A hard link is the same file under another name, and the loader gives back the object it holds
// for the file, whichever name it first came by: the second bundle's library is its own all the
// same.
TEST(ComponentRegistryHostileBundles, ABundleWhoseLibraryIsAHardLinkOfAnotherBundlesLoadedLibraryWorks)
{
    orv::test::TemporaryFolder temporary;
    const auto folder = temporary.path() / "scanned";
    writeInfo(folder / "a.appex");
    copyLibrary(folder / "a.appex" / "libext.so");
    writeInfo(folder / "b.appex");
    std::filesystem::create_hard_link(folder / "a.appex" / "libext.so", folder / "b.appex" / "libext.so");
    ScopedEnvironment path("ORV_AUDIO_UNIT_PATH", folder.string());
    ScopedEnvironment user("XDG_DATA_HOME", (temporary.path() / "user").string());

    AudioComponentRegistry registry;
    const auto found = registry.components({fourCC("aumf"), fourCC("tstA"), fourCC("LMBX"), 0, 0});
    ASSERT_EQ(found.size(), 2u);
    for (AudioComponent component : found) {
        SCOPED_TRACE(component->bundlePath.string());
        try {
            EXPECT_TRUE(registry.instantiate(component));
        } catch (const NSErrorException& error) {
            ADD_FAILURE() << error.error().localizedDescription;
        }
    }
    orv::test::drainMainQueue(); // the units and their principals are released there
}

namespace {

// Runs `work` on a thread of its own. A call that never returns holds for good whatever it waits
// on: the registry's lock, and the loader's, which even the program's exit takes. So a test that
// finds one ends the test program at once, failed, rather than hang it.
class ThreadThatMustReturn {
public:
    explicit ThreadThatMustReturn(std::function<void()> work)
    {
        auto done = std::make_shared<std::promise<void>>();
        returned_ = done->get_future();
        std::thread([work = std::move(work), done] {
            work();
            done->set_value();
        }).detach();
    }

    void waitFor(const std::string& what)
    {
        if (returned_.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
            return;
        ADD_FAILURE() << what << " has not returned after 20 s";
        std::fflush(stdout);
        std::_Exit(1);
    }

private:
    std::future<void> returned_;
};

} // namespace

// A plug-in's static initialisers run while the registry loads it, and may call the registry, as
// any code may: the call works, the loading ends, and other threads' searches are not held up.
TEST(ComponentRegistryConcurrency, APlugInsInitialiserMayCallTheRegistry)
{
    const struct {
        const char* call;
        std::function<void(int result)> check; // what the initialiser's call gave
    } cases[] = {
        {"components", [](int result) { EXPECT_GE(result, 2) << "the limiter and the bundle's own unit"; }},
        {"registerBuiltInComponent",
         [](int result) {
             EXPECT_EQ(result, 1);
             EXPECT_FALSE(AudioComponentRegistry::shared()
                              .components({fourCC("aumf"), fourCC("init"), fourCC("LMBX"), 0, 0})
                              .empty());
         }},
        // The bundle being loaded: the loader gives back the library it is loading.
        {"instantiate", [](int result) { EXPECT_EQ(result, 1) << "a unit of its own bundle"; }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.call);
        orv::test::TemporaryFolder temporary;
        const auto folder = temporary.path() / "scanned";
        writeInfo(folder / "b.appex");
        copyLibrary(folder / "b.appex" / "libext.so", callsRegistryLibrary); // a new file: loaded anew
        ScopedEnvironment path("ORV_AUDIO_UNIT_PATH", folder.string());
        ScopedEnvironment user("XDG_DATA_HOME", (temporary.path() / "user").string());
        ScopedEnvironment calls("ORV_TEST_INITIALISER_CALLS", row.call);

        // The initialiser calls the process's registry, so that is the one that loads it.
        AudioComponentRegistry& registry = AudioComponentRegistry::shared();
        registry.rescan();
        const AudioComponentDescription description{fourCC("aumf"), fourCC("tstA"), fourCC("LMBX"), 0, 0};
        const auto found = registry.components(description);
        ASSERT_EQ(found.size(), 1u);

        std::shared_ptr<AUAudioUnit> unit;
        std::optional<std::string> error;
        ThreadThatMustReturn instantiation([&] {
            try {
                unit = registry.instantiate(found.front());
            } catch (const NSErrorException& failure) {
                error = failure.error().localizedDescription;
            }
        });
        std::size_t foundElsewhere = 0;
        ThreadThatMustReturn search([&] { foundElsewhere = registry.components(description).size(); });
        instantiation.waitFor("the instantiation");
        search.waitFor("a search on another thread");
        EXPECT_TRUE(unit) << error.value_or("");
        EXPECT_EQ(foundElsewhere, 1u);

        void* library = ::dlopen((folder / "b.appex" / "libext.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr);
        const auto result = reinterpret_cast<int (*)()>(::dlsym(library, "orvTestExtensionInitialiserResult"));
        ASSERT_NE(result, nullptr);
        row.check(result());
        unit.reset();
        orv::test::drainMainQueue(); // the units and their principals are released there
    }
}

// A library's initialisers may load another bundle's library while another thread is about to load
// that one too and waits inside the loader, which the first load holds: neither waits for the other.
TEST(ComponentRegistryConcurrency, AnInitialiserMayLoadALibraryAnotherThreadIsWaitingToLoad)
{
    orv::test::TemporaryFolder temporary;
    const auto folder = temporary.path() / "scanned";
    for (const char* bundle : {"a.appex", "b.appex"}) {
        writeInfo(folder / bundle);
        copyLibrary(folder / bundle / "libext.so", callsRegistryLibrary); // new files: loaded anew
    }
    ScopedEnvironment path("ORV_AUDIO_UNIT_PATH", folder.string());
    ScopedEnvironment user("XDG_DATA_HOME", (temporary.path() / "user").string());
    ScopedEnvironment calls("ORV_TEST_INITIALISER_CALLS", "instantiate"); // a.appex's unit, after a pause
    AudioComponentRegistry& registry = AudioComponentRegistry::shared();
    registry.rescan();
    const auto found = registry.components({fourCC("aumf"), fourCC("tstA"), fourCC("LMBX"), 0, 0});
    ASSERT_EQ(found.size(), 2u);
    ASSERT_EQ(found[0]->bundlePath.filename(), "a.appex");

    std::shared_ptr<AUAudioUnit> units[2];
    std::string errors[2];
    const auto instantiate = [&](int i) {
        try {
            units[i] = registry.instantiate(found[i]);
        } catch (const NSErrorException& error) {
            errors[i] = error.error().localizedDescription;
        }
    };
    ThreadThatMustReturn loadsB([&] { instantiate(1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // while b.appex's initialiser pauses
    ThreadThatMustReturn loadsA([&] { instantiate(0); });
    loadsB.waitFor("the instantiation whose library's initialiser loads another bundle");
    loadsA.waitFor("the instantiation of that other bundle");
    EXPECT_TRUE(units[0]) << errors[0];
    EXPECT_TRUE(units[1]) << errors[1];
    units[0].reset();
    units[1].reset();
    orv::test::drainMainQueue(); // the units and their principals are released there
}

// An indirect entry point's resolver runs inside the loader, which holds its own lock meanwhile,
// and may load another bundle's library that another thread has begun to load (and waits inside
// the loader for): the resolver's thread does not wait for that load, which could never end.
TEST(ComponentRegistryConcurrency, AnEntryPointsResolverMayLoadALibraryAnotherThreadIsLoading)
{
    orv::test::TemporaryFolder temporary;
    const auto folder = temporary.path() / "scanned";
    writeInfo(folder / "a.appex");
    writeInfo(folder / "r.appex", "orvTestExtensionPrincipalChosenCallingTheRegistry");
    for (const char* bundle : {"a.appex", "r.appex"})
        copyLibrary(folder / bundle / "libext.so", callsRegistryLibrary); // new files: loaded anew
    ScopedEnvironment path("ORV_AUDIO_UNIT_PATH", folder.string());
    ScopedEnvironment user("XDG_DATA_HOME", (temporary.path() / "user").string());
    ScopedEnvironment calls("ORV_TEST_RESOLVER_INSTANTIATES", "1"); // a.appex's unit, after a pause
    AudioComponentRegistry& registry = AudioComponentRegistry::shared();
    registry.rescan();
    const auto found = registry.components({fourCC("aumf"), fourCC("tstA"), fourCC("LMBX"), 0, 0});
    ASSERT_EQ(found.size(), 2u);
    ASSERT_EQ(found[0]->bundlePath.filename(), "a.appex");

    std::shared_ptr<AUAudioUnit> units[2];
    std::string errors[2];
    const auto instantiate = [&](int i) {
        try {
            units[i] = registry.instantiate(found[i]);
        } catch (const NSErrorException& error) {
            errors[i] = error.error().localizedDescription;
        }
    };
    ThreadThatMustReturn resolves([&] { instantiate(1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // while r.appex's resolver pauses
    ThreadThatMustReturn loadsA([&] { instantiate(0); });
    resolves.waitFor("the instantiation whose entry point's resolver loads another bundle");
    loadsA.waitFor("the instantiation of that other bundle");
    EXPECT_TRUE(units[0]) << errors[0];
    EXPECT_TRUE(units[1]) << errors[1];
    void* library = ::dlopen((folder / "r.appex" / "libext.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    const auto result = reinterpret_cast<int (*)()>(::dlsym(library, "orvTestExtensionInitialiserResult"));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result(), 1) << "the resolver's unit";
    units[0].reset();
    units[1].reset();
    orv::test::drainMainQueue(); // the units and their principals are released there
}

// Instantiations of one bundle on several threads at once load its library while none holds the
// registry's lock: the library is recorded once, and every one of them gets a unit of it.
TEST(ComponentRegistryConcurrency, OneBundleInstantiatedOnManyThreadsAtOnceIsLoadedOnce)
{
    orv::test::TemporaryFolder temporary;
    const auto folder = temporary.path() / "scanned";
    writeInfo(folder / "b.appex");
    copyLibrary(folder / "b.appex" / "libext.so"); // a new file: loaded anew
    ScopedEnvironment path("ORV_AUDIO_UNIT_PATH", folder.string());
    ScopedEnvironment user("XDG_DATA_HOME", (temporary.path() / "user").string());
    AudioComponentRegistry registry;
    const auto found = registry.components({fourCC("aumf"), fourCC("tstA"), fourCC("LMBX"), 0, 0});
    ASSERT_EQ(found.size(), 1u);

    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::vector<std::shared_ptr<AUAudioUnit>> units(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield(); // all start together
            try {
                units[i] = registry.instantiate(found.front());
            } catch (const NSErrorException& error) {
                errors[i] = error.error().localizedDescription;
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_TRUE(units[i]) << errors[i];
    EXPECT_EQ(registry.loadedLibraryCount(), 1u);
    units.clear();
    orv::test::drainMainQueue(); // the units and their principals are released there
}
