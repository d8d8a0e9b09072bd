#pragma once
// The logging functions: each queues one line for the main thread and returns at once, so lines
// appear in the order they were queued, whatever thread queued them.

#include <string>

// Queues `message` and a line feed for standard output on the main queue. [any thread]
void safeprint(std::string message);
// The same as safeprint; the file and image helpers report through it. [any thread]
void debugprint(std::string message);
