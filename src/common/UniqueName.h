#pragma once
// Names that never repeat, within a run or across runs.

#include <optional>
#include <string>

namespace String {
// `prefix` + "-" + a process-wide unique string; the unique string alone without a prefix.
// [any thread]
std::string uniqueName(std::optional<std::string> withPrefix = std::nullopt);
} // namespace String
