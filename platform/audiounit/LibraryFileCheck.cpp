#include "platform/audiounit/LibraryFileCheck.h"

#include "platform/foundation/RegularFile.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <vector>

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
    return std::nullopt;
}

} // namespace

std::optional<std::string> libraryFileProblem(const std::filesystem::path& file)
{
    RegularFile::Failure failure{};
    std::string reason;
    const auto opened = RegularFile::open(file, &failure, &reason);
    if (!opened)
        return failure == RegularFile::Failure::cannotOpen ? "it cannot be opened: " + reason
                                                           : std::string("it is not a regular file");
    return elfProblem(*opened);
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

} // namespace platform
