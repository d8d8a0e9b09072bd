/*
 * Builds a shell command that runs a reference script under the configured interpreter, reads all
 * of its standard output through a pipe, and turns the text into numbers; float64 files carry
 * larger inputs the other way.
 */
#include "tests/support/reference.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace orv::test {

namespace {
// Single-quotes an argument for the shell; each embedded quote becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string quote(const std::string& argument)
{
    std::string quoted = "'";
    for (char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}
} // namespace

std::string runReference(const std::string& script, const std::vector<std::string>& arguments)
{
    std::string command = quote(ORV_PYTHON) + " " + quote(std::string(ORV_REFERENCE_DIR) + "/" + script);
    for (const auto& argument : arguments)
        command += " " + quote(argument);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "could not start " << command;
        return {};
    }
    std::string output;
    std::array<char, 4096> buffer{};
    // Reads in 4096-byte chunks until fread returns 0, at end of output or on a read error.
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    // A nonzero wait status, from a failing script or a shell that could not run it, fails the
    // test and discards any partial output.
    const int status = ::pclose(pipe);
    if (status != 0) {
        ADD_FAILURE() << "reference " << script << " failed with status " << status;
        return {};
    }
    return output;
}

std::vector<double> parseNumbers(const std::string& text)
{
    std::vector<double> numbers;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        numbers.push_back(std::stod(word));
    return numbers;
}

void writeFloat64File(const std::filesystem::path& path, std::span<const double> values)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size_bytes()));
}

void writeFloat64File(const std::filesystem::path& path, std::span<const float> values)
{
    // Widens each float so the file has the same float64 layout as the double overload writes.
    std::vector<double> widened(values.begin(), values.end());
    writeFloat64File(path, widened);
}

} // namespace orv::test
