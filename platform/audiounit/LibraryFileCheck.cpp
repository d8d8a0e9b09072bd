#include "platform/audiounit/LibraryFileCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

bool readAt(int fd, void* into, std::size_t size, std::uint64_t offset)
{
    auto* bytes = static_cast<char*>(into);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::pread(fd, bytes + filled, size - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}

std::optional<std::string> elfProblem(int fd, std::uint64_t size)
{
    Elf64_Ehdr header{};
    if (size < sizeof header || !readAt(fd, &header, sizeof header, 0) ||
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
    if (!readAt(fd, segments.data(), segments.size() * sizeof(Elf64_Phdr), header.e_phoff))
        return "its program headers cannot be read";
    for (const auto& segment : segments)
        if (segment.p_filesz != 0 && !fits(segment.p_offset, segment.p_filesz, size))
            return "it is cut short";
    return std::nullopt;
}

} // namespace

std::optional<std::string> libraryFileProblem(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::string("it cannot be opened: ") + std::strerror(errno);
    struct stat info {};
    std::optional<std::string> problem;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        problem = "it is not a regular file";
    else
        problem = elfProblem(fd, static_cast<std::uint64_t>(info.st_size));
    ::close(fd);
    return problem;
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
