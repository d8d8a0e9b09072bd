#include "src/tools/CStringList.h"

#include <cstdlib>

namespace Qvt {

CStringList::~CStringList() { Clear(); }

void CStringList::Clear()
{
    for (char* piece : pieces)
        std::free(piece);
    pieces.clear();
}

void CStringList::Append(char* piece)
{
    if (piece == nullptr)
        return;
    try {
        pieces.push_back(piece);
    } catch (...) {
        // A list that cannot grow releases the piece instead of leaking it.
        std::free(piece);
    }
}

std::int32_t CStringList::Count() const { return static_cast<std::int32_t>(pieces.size()); }

const char* CStringList::At(std::int32_t i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    return pieces[static_cast<std::size_t>(i)];
}

} // namespace Qvt
