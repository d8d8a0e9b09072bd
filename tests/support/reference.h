#pragma once
// Runs the independent numpy/scipy references in tests/reference/ with /usr/bin/python3.
//
// A reference script reads its inputs from files or arguments and prints its results as
// whitespace-separated numbers on standard output.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace orv::test {

// Runs tests/reference/<script> with `arguments`; returns its standard output. A failed run fails
// the calling test (ADD_FAILURE) and returns an empty string.
std::string runReference(const std::string& script, const std::vector<std::string>& arguments = {});

// The numbers of a whitespace-separated text (nan and inf included).
std::vector<double> parseNumbers(const std::string& text);

// Writes samples as raw little-endian float64, for numpy.fromfile(path, dtype='<f8').
void writeFloat64File(const std::filesystem::path& path, std::span<const double> values);
void writeFloat64File(const std::filesystem::path& path, std::span<const float> values);

} // namespace orv::test
