#pragma once
// The standard print: one line of text and a line feed on standard output.
// Every log line of the system ends up here, so tests can watch it through PrintCapture.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Writes `text` and "\n" to standard output and flushes. [any thread]
void print(std::string_view text);

// Test hook: while an observer is installed every printed line is handed to it as well
// (without the line feed). Returns the previous observer. [any thread]
using PrintObserver = std::function<void(std::string_view)>;
PrintObserver setPrintObserver(PrintObserver observer);

} // namespace platform
