#include "platform/audiounit/LibraryFileCheck.h"

#include "platform/foundation/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool readAt(const RegularFile& file, void* into, std::size_t size, std::uint64_t offset)
{
    return file.readAt(into, size, offset) == size;
}

bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}

// Why a library file could not be opened, in the words of the load's error.
std::string openingProblem(RegularFile::Failure failure, const std::string& reason)
{
    return failure == RegularFile::Failure::cannotOpen ? "it cannot be opened: " + reason
                                                       : std::string("it is not a regular file");
}

std::optional<std::string> elfProblem(const RegularFile& file)
{
    const std::uint64_t size = file.size();
    Elf64_Ehdr header{};
    if (size < sizeof header || !readAt(file, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "it is not a shared library";
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_type != ET_DYN)
        return "it is not a 64-bit shared library";
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
        !fits(header.e_phoff, std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr), size))
        return "its program headers are damaged or cut short";
    if (header.e_shoff != 0 &&
        (header.e_shentsize != sizeof(Elf64_Shdr) ||
         !fits(header.e_shoff, std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr), size)))
        return "its section headers are damaged or cut short";
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!readAt(file, segments.data(), segments.size() * sizeof(Elf64_Phdr), header.e_phoff))
        return "its program headers cannot be read";
    for (const auto& segment : segments)
        if (segment.p_filesz != 0 && !fits(segment.p_offset, segment.p_filesz, size))
            return "it is cut short";
    // The loader keeps, as the object's program headers, the table a PT_PHDR entry names, and reads
    // it while loading: a table that no readable part of the file is mapped to would be read where
    // nothing is, and end the process. (What such a table says is never trusted afterwards.)
    const std::uint64_t tableSize = segments.size() * sizeof(Elf64_Phdr);
    for (const auto& table : segments)
        if (table.p_type == PT_PHDR
            && std::none_of(segments.begin(), segments.end(), [&](const Elf64_Phdr& load) {
                   return load.p_type == PT_LOAD && (load.p_flags & PF_R) != 0 && table.p_vaddr >= load.p_vaddr
                       && fits(table.p_vaddr - load.p_vaddr, tableSize, load.p_filesz);
               }))
            return "its program headers are damaged or cut short";
    return std::nullopt;
}

std::filesystem::path descriptorPath(int descriptor)
{
    return std::filesystem::path("/proc/self/fd") / std::to_string(descriptor);
}

// Every file mapping the system lists for this process, in address order.
std::vector<FileMapping> fileMappings()
{
    std::vector<FileMapping> found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        FileMapping mapping;
        char permissions[5] = {};
        const int fields = std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s %*s %lx:%lx %lu", &mapping.start,
                                       &mapping.end, permissions, &mapping.file.major, &mapping.file.minor,
                                       &mapping.file.inode);
        if (fields != 6 || mapping.file.inode == 0)
            continue; // memory of no file
        mapping.readable = permissions[0] == 'r';
        mapping.executable = permissions[2] == 'x';
        found.push_back(mapping);
    }
    return found;
}

} // namespace

std::vector<FileMapping> mappingsOf(const MappedFileIdentity& file)
{
    auto mappings = fileMappings();
    std::erase_if(mappings, [&](const FileMapping& mapping) { return mapping.file != file; });
    return mappings;
}

std::optional<std::string> libraryFileProblem(const std::filesystem::path& file)
{
    RegularFile::Failure failure{};
    std::string reason;
    const auto opened = RegularFile::open(file, &failure, &reason);
    if (!opened)
        return openingProblem(failure, reason);
    return elfProblem(*opened);
}

bool isMappedFrom(const MappedFileIdentity& file, const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const auto mappings = mappingsOf(file);
    return std::any_of(mappings.begin(), mappings.end(),
                       [at](const FileMapping& mapping) { return at >= mapping.start && at < mapping.end; });
}

bool isInsideFolder(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    auto in = inner.begin();
    for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
        if (out->empty())
            continue; // a trailing separator
        if (in == inner.end() || *in != *out)
            return false;
    }
    return true;
}

std::optional<CheckedLibraryFile> CheckedLibraryFile::open(const std::filesystem::path& file, std::string* problem)
{
    // Not following a link: `file` is a real path, so a link there now was put in its place.
    RegularFile::Failure failure{};
    std::string reason;
    auto opened = RegularFile::open(file, RegularFile::Options{.followLink = false}, &failure, &reason);
    if (!opened) {
        *problem = openingProblem(failure, reason);
        return std::nullopt;
    }
    const int descriptor = opened->descriptor();
    CheckedLibraryFile checked(std::move(*opened));
    // Where the file opened lies now, as the system knows it: a folder on the way that became a
    // link since the real path was taken shows here.
    std::error_code error;
    if (std::filesystem::read_symlink(descriptorPath(descriptor), error) != file || error) {
        *problem = "it is no longer where it was found";
        return std::nullopt;
    }
    // The checks read the very file held open.
    if (auto found = elfProblem(checked.file_)) {
        *problem = std::move(*found);
        return std::nullopt;
    }
    return checked;
}

bool CheckedLibraryFile::isMappedAt(const void* address) const
{
    const auto file = mappedIdentity();
    return file && isMappedFrom(*file, address);
}

std::optional<MappedFileIdentity> CheckedLibraryFile::mappedIdentity() const
{
    // The file held open is named as the list names mappings, by a page of it mapped here for the
    // question (see MappedFileIdentity).
    const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* const page = ::mmap(nullptr, pageSize, PROT_READ, MAP_PRIVATE, file_.descriptor(), 0);
    if (page == MAP_FAILED)
        return std::nullopt;
    const auto at = reinterpret_cast<std::uintptr_t>(page);
    std::optional<MappedFileIdentity> identity;
    for (const FileMapping& mapping : fileMappings())
        if (at >= mapping.start && at < mapping.end)
            identity = mapping.file;
    ::munmap(page, pageSize);
    return identity;
}

} // namespace platform
