#pragma once
// Qvt::CStringList: the pieces that CString::Split cuts a text into. The list owns each piece, a
// zero-terminated text in a block from CAlloc.

#include <cstdint>
#include <vector>

namespace Qvt {

class CStringList {
public:
    CStringList() = default; // [any thread]
    ~CStringList();          // [any thread]
    CStringList(const CStringList&) = delete;
    CStringList& operator=(const CStringList&) = delete;

    // Releases every piece. [any thread]
    void Clear();
    // Appends `piece` and takes it over (nothing for null). [any thread]
    void Append(char* piece);
    std::int32_t Count() const; // [any thread]
    // Piece i, or null outside 0 … Count() − 1. [any thread]
    const char* At(std::int32_t i) const;

private:
    std::vector<char*> pieces;
};

} // namespace Qvt
