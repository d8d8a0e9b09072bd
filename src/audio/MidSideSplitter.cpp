/*
 * Holds two work buffers that start zeroed; the constructor and every reset clear them through
 * init.
 */
#include "src/audio/MidSideSplitter.h"

#include <cstring>

MidSideSplitter::MidSideSplitter()
    : buffer{}
{
    reset();
}

void MidSideSplitter::reset()
{
    init();
}

void MidSideSplitter::init()
{
    clear();
}

void MidSideSplitter::clear()
{
    std::memset(buffer, 0, sizeof buffer);
}
