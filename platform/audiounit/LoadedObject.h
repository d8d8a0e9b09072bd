#pragma once
// A shared object the loader has mapped, seen through the loader's own records of it (its link
// map, its program headers and its dynamic symbol table) rather than through any path: where its
// code lies and what a name of its symbol table is. A bundle's Info.plist names its entry point;
// what that name is, and whether the address dlsym gives for it is code of the bundle's own
// library, is read here.
//
// The program headers the process reads back are the ones the file names for itself (its PT_PHDR
// entry), not necessarily those the loader mapped it by. So what may be read or run is judged
// from what the kernel has mapped of the library's file, never from the headers.
//
// Threads: any thread but the render thread (the loader's lists are read under its lock); the
// object must stay loaded while it is looked at.

#include "platform/audiounit/LibraryFileCheck.h"

#include <link.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

class LoadedObject {
public:
    // The object `handle` (from dlopen) stands for; none when the loader does not say.
    // [any thread but the render thread]
    static std::optional<LoadedObject> of(void* handle);

    // An address in the object's first segment, as the program headers the process reads back
    // say; what is mapped there is for the caller to check. [any thread]
    const void* firstMappedByte() const;
    // True when `name` is a function the object itself defines and `address` (what dlsym found
    // for the name) is where it starts: every definition of the name in the object's dynamic
    // symbol table is a function (STT_FUNC), one of them starts at `address`, and `address` lies
    // in a mapping of `file`, the object's library file, that the kernel lets run. An indirect
    // function (STT_GNU_IFUNC) counts when `address`, the function its resolver chose, is the
    // start of an exported function there. The object's tables are read only where `file` is
    // mapped readable. [any thread but the render thread]
    bool definesFunctionAt(const std::string& name, const void* address, const MappedFileIdentity& file) const;

private:
    LoadedObject(ElfW(Addr) base, const ElfW(Phdr)* segments, ElfW(Half) segmentCount, const ElfW(Dyn)* dynamic)
        : base_(base), segments_(segments), segmentCount_(segmentCount), dynamic_(dynamic)
    {
    }

    // Every definition of `name` in the object's dynamic symbol table, found through its hash
    // table as the loader finds it (GNU hash when there is one, else the classic one), reading
    // only inside `mapped`, the readable mappings of the object's file.
    std::vector<const ElfW(Sym)*> definitionsOf(const std::string& name, const std::vector<FileMapping>& mapped) const;

    ElfW(Addr) base_;
    const ElfW(Phdr)* segments_;
    ElfW(Half) segmentCount_;
    const ElfW(Dyn)* dynamic_;
};

} // namespace platform
