// The launch options as a table: what each command line turns on, and the one line for each of
// our options given in a form it cannot take. A run meant to end must never run on in silence.

#include "src/app/AppDelegate.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

std::string cannotUse(const std::string& option, const std::string& value, const std::string& expected)
{
    return "OrvZelkPro: " + option + ": cannot use '" + value + "' (" + expected + "); the option is ignored.";
}

std::string cannotUseQuitAfter(const std::string& value)
{
    return cannotUse("--quit-after", value,
                     "expected --quit-after=SECONDS, a number of seconds at least 0 and less than 1000000");
}

std::string takesNoValue(const std::string& option, const std::string& value)
{
    return cannotUse(option, value, "the option takes no value");
}

struct Row {
    QStringList arguments; // after the program's name
    bool play;
    bool showUnit;
    std::optional<double> quitAfter;
    Lines lines;
};

} // namespace

TEST(LaunchOptions, UsableOptionsAreTakenAndEveryOtherFormOfOursIsReportedOnce)
{
    const Row rows[] = {
        {{}, false, false, std::nullopt, {}},
        {{"--play", "--show-unit", "--quit-after=14"}, true, true, 14, {}},
        {{"--quit-after=0"}, false, false, 0, {}},
        {{"--quit-after=2.5"}, false, false, 2.5, {}},
        {{"--quit-after=1e3"}, false, false, 1000, {}},
        {{"--quit-after=999999.5"}, false, false, 999999.5, {}},
        // Arguments that are not ours belong to Qt or its web engine: no word about them.
        {{"--disable-gpu", "-platform", "offscreen", "--playing", "play"}, false, false, std::nullopt, {}},
        // Values a time limit cannot have: the run goes on without one, and says so.
        {{"--quit-after=abc"}, false, false, std::nullopt, {cannotUseQuitAfter("abc")}},
        {{"--quit-after=-1"}, false, false, std::nullopt, {cannotUseQuitAfter("-1")}},
        {{"--quit-after=nan"}, false, false, std::nullopt, {cannotUseQuitAfter("nan")}},
        {{"--quit-after=inf"}, false, false, std::nullopt, {cannotUseQuitAfter("inf")}},
        {{"--quit-after=-inf"}, false, false, std::nullopt, {cannotUseQuitAfter("-inf")}},
        {{"--quit-after=10s"}, false, false, std::nullopt, {cannotUseQuitAfter("10s")}},
        {{"--quit-after="}, false, false, std::nullopt, {cannotUseQuitAfter("")}},
        {{"--quit-after=1000000"}, false, false, std::nullopt, {cannotUseQuitAfter("1000000")}},
        {{"--quit-after=1e400"}, false, false, std::nullopt, {cannotUseQuitAfter("1e400")}},
        {{"--quit-after", "5"}, false, false, std::nullopt, {cannotUseQuitAfter("")}},
        // A later usable value still counts; the unusable one is reported all the same.
        {{"--quit-after=x", "--quit-after=3"}, false, false, 3, {cannotUseQuitAfter("x")}},
        // The switches take no value: given one, they press nothing.
        {{"--play=yes", "--show-unit=", "--play"}, true, false, std::nullopt,
         {takesNoValue("--play", "yes"), takesNoValue("--show-unit", "")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(QLatin1Char(' ')).toStdString());
        orv::test::PrintCapture capture;
        const LaunchOptions options = LaunchOptions::parse(QStringList{"OrvZelkPro"} + row.arguments);
        EXPECT_EQ(options.play, row.play);
        EXPECT_EQ(options.showUnit, row.showUnit);
        EXPECT_EQ(options.quitAfterSeconds, row.quitAfter);
        EXPECT_EQ(capture.lines(), row.lines);
    }
}
