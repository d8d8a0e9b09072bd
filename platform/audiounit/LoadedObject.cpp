#include "platform/audiounit/LoadedObject.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>

namespace platform {

namespace {

struct Search {
    const link_map* map;
    const ElfW(Phdr)* segments = nullptr;
    ElfW(Half) segmentCount = 0;
};

int findSegments(dl_phdr_info* info, std::size_t, void* data)
{
    auto* search = static_cast<Search*>(data);
    if (info->dlpi_addr != search->map->l_addr || info->dlpi_name == nullptr || search->map->l_name == nullptr
        || std::strcmp(info->dlpi_name, search->map->l_name) != 0)
        return 0;
    search->segments = info->dlpi_phdr;
    search->segmentCount = info->dlpi_phnum;
    return 1;
}

// The same in either class of ELF file (ELF32_ST_TYPE and ELF64_ST_TYPE alike).
unsigned typeOf(const ElfW(Sym)& symbol) { return symbol.st_info & 0xf; }
unsigned bindingOf(const ElfW(Sym)& symbol) { return symbol.st_info >> 4; }

std::uint32_t gnuHash(const std::string& name)
{
    std::uint32_t hash = 5381;
    for (const unsigned char c : name)
        hash = hash * 33 + c;
    return hash;
}

std::uint32_t classicHash(const std::string& name)
{
    std::uint32_t hash = 0;
    for (const unsigned char c : name) {
        hash = (hash << 4) + c;
        const std::uint32_t high = hash & 0xf0000000u;
        hash ^= high >> 24;
        hash &= ~high;
    }
    return hash;
}

// True when the `size` bytes at `address` lie where `mapped` (in address order) may be read: in one
// readable mapping, or in readable mappings that follow each other without a gap (a segment whose
// first part the loader made read-only after relocating it is two mappings).
bool isReadable(const void* address, std::size_t size, const std::vector<FileMapping>& mapped)
{
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
    if (size > UINTPTR_MAX - at)
        return false;
    const std::uintptr_t end = at + size;
    for (const FileMapping& mapping : mapped) {
        if (mapping.end <= at)
            continue;
        if (mapping.start > at || !mapping.readable)
            return false;
        if (mapping.end >= end)
            return true;
        at = mapping.end;
    }
    return false;
}

// True when `address` lies in a mapping of `mapped` the kernel lets run.
bool isExecutable(const void* address, const std::vector<FileMapping>& mapped)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    return std::any_of(mapped.begin(), mapped.end(), [at](const FileMapping& mapping) {
        return mapping.executable && at >= mapping.start && at < mapping.end;
    });
}

} // namespace

std::optional<LoadedObject> LoadedObject::of(void* handle)
{
    link_map* map = nullptr;
    if (handle == nullptr || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_ld == nullptr)
        return std::nullopt;
    Search search{map};
    ::dl_iterate_phdr(findSegments, &search);
    if (search.segments == nullptr)
        return std::nullopt;
    return LoadedObject(map->l_addr, search.segments, search.segmentCount, map->l_ld);
}

const void* LoadedObject::firstMappedByte() const
{
    for (ElfW(Half) i = 0; i < segmentCount_; ++i)
        if (segments_[i].p_type == PT_LOAD)
            return reinterpret_cast<const void*>(base_ + segments_[i].p_vaddr);
    return nullptr;
}

std::vector<const ElfW(Sym)*> LoadedObject::definitionsOf(const std::string& name,
                                                          const std::vector<FileMapping>& mapped) const
{
    // glibc rewrites the table addresses of a writable dynamic section to run-time addresses while
    // loading; other loaders, and glibc for a read-only one, leave them relative to the base.
    const auto address = [this](ElfW(Addr) value) { return value < base_ ? base_ + value : value; };
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    std::size_t stringsSize = 0;
    const std::uint32_t* gnuTable = nullptr;
    const ElfW(Word)* classicTable = nullptr;
    for (const ElfW(Dyn)* entry = dynamic_; isReadable(entry, sizeof *entry, mapped) && entry->d_tag != DT_NULL;
         ++entry) {
        switch (entry->d_tag) {
        case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(address(entry->d_un.d_ptr)); break;
        case DT_STRTAB: strings = reinterpret_cast<const char*>(address(entry->d_un.d_ptr)); break;
        case DT_STRSZ: stringsSize = entry->d_un.d_val; break;
        case DT_GNU_HASH: gnuTable = reinterpret_cast<const std::uint32_t*>(address(entry->d_un.d_ptr)); break;
        case DT_HASH: classicTable = reinterpret_cast<const ElfW(Word)*>(address(entry->d_un.d_ptr)); break;
        default: break;
        }
    }
    std::vector<const ElfW(Sym)*> found;
    if (symbols == nullptr || strings == nullptr || !isReadable(strings, stringsSize, mapped))
        return found;
    // A definition: named `name`, defined here (not merely used), visible outside the object.
    const auto consider = [&](std::size_t index) {
        const ElfW(Sym)* symbol = symbols + index;
        if (!isReadable(symbol, sizeof *symbol, mapped))
            return false;
        const std::size_t room = symbol->st_name < stringsSize ? stringsSize - symbol->st_name : 0;
        const char* text = strings + symbol->st_name;
        if (name.size() < room && std::memcmp(text, name.data(), name.size()) == 0 && text[name.size()] == '\0'
            && symbol->st_shndx != SHN_UNDEF && bindingOf(*symbol) != STB_LOCAL
            && (symbol->st_value != 0 || typeOf(*symbol) == STT_TLS))
            found.push_back(symbol);
        return true;
    };
    if (gnuTable != nullptr) {
        if (!isReadable(gnuTable, 4 * sizeof(std::uint32_t), mapped))
            return found;
        const std::uint32_t bucketCount = gnuTable[0], symbolOffset = gnuTable[1];
        const std::uint32_t maskWords = gnuTable[2], shift = gnuTable[3];
        const auto* mask = reinterpret_cast<const ElfW(Addr)*>(gnuTable + 4);
        const auto* buckets = reinterpret_cast<const std::uint32_t*>(mask + maskWords);
        const auto* chain = buckets + bucketCount;
        if (bucketCount == 0 || maskWords == 0 || !isReadable(mask, maskWords * sizeof *mask, mapped)
            || !isReadable(buckets, bucketCount * sizeof *buckets, mapped))
            return found;
        // The loader's filter first: a name it rules out, it never looks up here either.
        constexpr std::uint32_t bits = sizeof(ElfW(Addr)) * 8;
        const std::uint32_t hash = gnuHash(name);
        const ElfW(Addr) word = mask[(hash / bits) & (maskWords - 1)];
        if (((word >> (hash % bits)) & (word >> ((hash >> shift) % bits)) & 1) == 0)
            return found;
        for (std::uint32_t index = buckets[hash % bucketCount]; index >= symbolOffset && index != 0; ++index) {
            const std::uint32_t* link = chain + (index - symbolOffset);
            if (!isReadable(link, sizeof *link, mapped))
                break;
            if (((*link ^ hash) >> 1) == 0 && !consider(index))
                break;
            if ((*link & 1) != 0)
                break; // the end of the chain
        }
    } else if (classicTable != nullptr) {
        if (!isReadable(classicTable, 2 * sizeof(ElfW(Word)), mapped))
            return found;
        const ElfW(Word) bucketCount = classicTable[0], chainLength = classicTable[1];
        const ElfW(Word)* buckets = classicTable + 2;
        const ElfW(Word)* chain = buckets + bucketCount;
        if (bucketCount == 0 || !isReadable(buckets, std::size_t(bucketCount) * sizeof *buckets, mapped)
            || !isReadable(chain, std::size_t(chainLength) * sizeof *chain, mapped))
            return found;
        ElfW(Word) steps = 0;
        for (ElfW(Word) index = buckets[classicHash(name) % bucketCount];
             index != STN_UNDEF && index < chainLength && steps < chainLength; index = chain[index], ++steps)
            if (!consider(index))
                break;
    }
    return found;
}

bool LoadedObject::definesFunctionAt(const std::string& name, const void* address,
                                     const MappedFileIdentity& file) const
{
    // What the kernel has mapped of the file, read once: the program headers the process reads
    // back are the file's own word about itself, and may mark data executable.
    const auto mapped = mappingsOf(file);
    bool startsHere = false;
    bool indirect = false;
    const auto definitions = definitionsOf(name, mapped);
    for (const ElfW(Sym)* symbol : definitions) {
        switch (typeOf(*symbol)) {
        case STT_FUNC:
            if (symbol->st_shndx != SHN_ABS && base_ + symbol->st_value == reinterpret_cast<ElfW(Addr)>(address))
                startsHere = true;
            break;
        case STT_GNU_IFUNC:
            indirect = true;
            break;
        default: // data, thread-local storage or a label without a type, under the name asked for
            return false;
        }
    }
    if (definitions.empty() || !isExecutable(address, mapped))
        return false;
    if (startsHere)
        return true;
    // dlsym hands out the function an indirect function's resolver chose; the loader's own symbol
    // for that address says whether an exported function starts there.
    Dl_info origin{};
    void* entry = nullptr;
    if (!indirect || ::dladdr1(address, &origin, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr)
        return false;
    return typeOf(*static_cast<const ElfW(Sym)*>(entry)) == STT_FUNC && origin.dli_saddr == address;
}

} // namespace platform
