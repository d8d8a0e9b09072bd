/*
 * Checks CString file loading, saving and printing. << with a file name loads the file and answers
 * the number of bytes read; >> with a file name saves the string and answers 0; >> with a count
 * prints the text that many times. Each failure prints an error line, a failed load leaves the
 * string empty, and the helpers compare contents byte for byte, zero bytes included.
 */
#include "src/tools/CString.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using Qvt::CString;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {
std::string bytesOf(const CString& s)
{
    std::string bytes;
    for (int i = 0; i < s.Length(); ++i)
        bytes += s.At(i);
    return bytes;
}

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

TEST(QvtStringFile, SaveAndLoadRoundTrip)
{
    orv::test::TemporaryFolder folder;
    const std::string path = (folder.path() / "all bytes.bin").string();

    // Every byte value, zero included, three times.
    CString original;
    // Each round appends the bytes 1 to 255 and then a zero byte written through operator[], which
    // makes 256 bytes per round and 768 in all.
    for (int round = 0; round < 3; ++round) {
        for (int byte = 1; byte < 256; ++byte)
            original += static_cast<char>(byte);
        original += 'z';
        original[original.Length() - 1] = 0;
    }
    ASSERT_EQ(original.Length(), 768);

    CaptureStdout();
    // Saving answers 0 on success, while loading answers the byte count.
    EXPECT_EQ(original >> path.c_str(), 0);
    CString loaded("replaced by the load");
    EXPECT_EQ(loaded << path.c_str(), 768);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(bytesOf(loaded), bytesOf(original));
    EXPECT_EQ(fileBytes(path), bytesOf(original));
    // 768 bytes pad to 772, the next multiple of four that leaves a spare byte.
    EXPECT_EQ(loaded.DataSize(), 772);

    // An empty file loads as an empty string.
    const std::string emptyPath = (folder.path() / "empty").string();
    std::ofstream(emptyPath).close();
    EXPECT_EQ(loaded << emptyPath.c_str(), 0);
    EXPECT_TRUE(loaded.Empty());

    // Null names do nothing.
    CString kept("kept");
    EXPECT_EQ(kept << static_cast<const char*>(nullptr), 0);
    EXPECT_EQ(kept >> static_cast<const char*>(nullptr), 0);
    EXPECT_EQ(bytesOf(kept), "kept");
}

TEST(QvtStringFile, FailureMessages)
{
    orv::test::TemporaryFolder folder;
    const std::string missing = (folder.path() / "no such folder" / "file").string();

    CString s("old contents");
    CaptureStdout();
    EXPECT_EQ(s << missing.c_str(), 0);
    EXPECT_EQ(GetCapturedStdout(), "\nERROR: File '" + missing + "' could not be opened for loading.");
    // A load whose open fails still empties the string.
    EXPECT_TRUE(s.Empty());

    s = "text";
    CaptureStdout();
    EXPECT_EQ(s >> missing.c_str(), 0);
    EXPECT_EQ(GetCapturedStdout(), "\nERROR: File '" + missing + "' could not be opened for saving.");
    // A save whose open fails leaves the string as it was.
    EXPECT_EQ(bytesOf(s), "text");

    const std::string path = (folder.path() / "untouched").string();
    CString empty;
    CaptureStdout();
    // An empty string refuses to save and never creates the file.
    EXPECT_EQ(empty >> path.c_str(), 0);
    EXPECT_EQ(GetCapturedStdout(), "\nError: String object is empty.");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(QvtStringFile, WriteErrorOnAFullDevice)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CString s("bytes that cannot be stored");
    CaptureStdout();
    // /dev/full accepts the open but fails every write, which reaches the write-error message.
    EXPECT_EQ(s >> "/dev/full", 0);
    EXPECT_EQ(GetCapturedStdout(), "\nERROR: While writing file.");
}

TEST(QvtStringFile, ShortReadFailsTheLoad)
{
    // Attribute files report a size of a full page but deliver only their short text.
    const char* path = "/sys/devices/system/cpu/online";
    std::error_code error;
    // The test runs only when the reported size is larger than the bytes actually delivered, so
    // the load sees a short read.
    if (std::filesystem::file_size(path, error) <= fileBytes(path).size() || error)
        GTEST_SKIP() << "no attribute file whose size overstates its contents";
    CString s("old");
    CaptureStdout();
    EXPECT_EQ(s << path, 0);
    EXPECT_EQ(GetCapturedStdout(), "\nERROR: While reading file.");
    EXPECT_TRUE(s.Empty());
}

TEST(QvtStringFile, PrintTextRepeatedly)
{
    CString s("ab");
    CaptureStdout();
    EXPECT_EQ(s >> 3, 0);
    // An empty string prints nothing and so does a count of zero; both calls still answer 0.
    EXPECT_EQ(CString() >> 2, 0);
    EXPECT_EQ(s >> 0, 0);
    EXPECT_EQ(GetCapturedStdout(), "ababab");
}

TEST(QvtStringMemory, ReplacedStorageIsGivenBack)
{
#if defined(__SANITIZE_ADDRESS__)
    {
        CString s;
        // Each turn runs every member that replaces storage; the leak check afterwards fails if
        // any replaced block was not given back.
        for (int i = 0; i < 100; ++i) {
            s = "a text that replaces the one before";
            s += i;
            s.Replace("e", "E", 0, true);
            s.Insert(1, "--");
            s.Trim();
            s -= 3;
            s.Encode();
            CString copy(s.Data());
            copy = s;
            copy = i;
            s.Hex5();
            s.XML(1);
            s.SubStr(1, 2);
            s.Unicode();
            (s + "x") * 2;
            s - "E";
        }
    }
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    GTEST_SKIP() << "leak check needs the AddressSanitizer build";
#endif
}
