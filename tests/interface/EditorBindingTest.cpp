// The editor bound to its unit: the three orders in which unit and view can arrive all end bound,
// the bind's lines and its 53 panel updates in tree order, the echo rules, changes made on other
// threads, and the controller's direct parameter access.

#include "tests/interface/EditorControllerFixture.h"

#include "src/interface/OrvZelkProView.h"
#include "src/unit/Orv_Zelk_Pro_Extension_AudioUnit.h"

#include "platform/foundation/DispatchQueue.h"

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

using namespace orv::test;

namespace {

// The parameter addresses in tree order: the globals, then each band's seven.
std::vector<long long> treeOrder()
{
    // The 18 globals 0 to 17, then 1000*b+1 to 1000*b+7 for bands 1 to 5 (band 2 gives 2001 to
    // 2007): 18 + 35 = 53 addresses, one per update the bind sends.
    std::vector<long long> order;
    for (long long a = 0; a <= 17; ++a)
        order.push_back(a);
    for (long long b = 1; b <= 5; ++b)
        for (long long k = 1; k <= 7; ++k)
            order.push_back(1000 * b + k);
    return order;
}

std::vector<std::string> goldenDump()
{
    // A missing file gives no lines, which the later size check of 742 reports.
    std::ifstream file(ORV_TEST_DATA_DIR "/interface/parameter_tree_dump.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The unit is created after the view is loaded, before the posted wiring step runs, or after it
// has run with no view to bind.
enum class Course { viewFirst, viewBeforeWiring, wiringBeforeView };

struct CourseCase {
    const char* name;
    Course course;
    std::vector<std::string> warnings; // in the order printed
};

void PrintTo(const CourseCase& c, std::ostream* os) { *os << c.name; }

class WiringCourses : public EditorController, public testing::WithParamInterface<CourseCase> {};

} // namespace

TEST_P(WiringCourses, EveryCourseEndsBoundAndFollowingTheUnit)
{
    const CourseCase& c = GetParam();
    switch (c.course) {
    case Course::viewFirst:
        controller->view();
        controller->createAudioUnit(kDescription);
        break;
    case Course::viewBeforeWiring:
        controller->createAudioUnit(kDescription);
        controller->view();
        break;
    case Course::wiringBeforeView:
        controller->createAudioUnit(kDescription);
        // The wiring runs here with no view, prints the not-loaded warning and leaves the
        // controller unbound until view() is asked for.
        runMainQueue();
        EXPECT_FALSE(controller->isBound());
        controller->view();
        break;
    }
    runMainQueue();

    std::vector<std::string> warnings;
    // Every other line holding WARNING is kept in printed order and must equal the case's list
    // exactly; the unit's not-initialized warning is left out of the comparison.
    for (const auto& line : printed.lines())
        if (line.find("WARNING") != std::string::npos && line != "WARNING: The Audio unit is not initialized.")
            warnings.push_back(line);
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_TRUE(controller->isBound());
    EXPECT_EQ(controller->parameters().size(), 53u);
    EXPECT_EQ(controller->mainView()->delegate(), controller.get());
    EXPECT_EQ(controller->mainView()->viewController(), controller.get());
    // Exactly one update per address, in tree order, so no course binds twice or skips a
    // parameter.
    EXPECT_EQ(receivedAddresses(), treeOrder());
    EXPECT_EQ(controller->timer()->interval(), 40);
    EXPECT_TRUE(controller->timer()->isActive());

    // The panel follows the unit from now on.
    printed.clear();
    // After the bind, one write on the tree must give exactly one received line, for that address
    // alone.
    controller->audioUnit()->parameterTree()->parameterWithAddress(2)->setValue(1.0f);
    runMainQueue();
    EXPECT_EQ(receivedAddresses(), std::vector<long long>{2});
}

INSTANTIATE_TEST_SUITE_P(
    Controller, WiringCourses,
    testing::Values(CourseCase{"ViewFirst", Course::viewFirst,
                               {"AudioUnitViewController: WARNING: The audio unit plugin is nil (yet?)."}},
                    CourseCase{"ViewBeforeWiring", Course::viewBeforeWiring, {}},
                    CourseCase{"WiringBeforeView", Course::wiringBeforeView,
                               {"AU Diagnostics: WARNING: Plugin view is not loaded."}}),
    [](const testing::TestParamInfo<CourseCase>& info) { return info.param.name; });

TEST_F(EditorController, TheBindPrintsItsLinesTheDumpAndThen53UpdatesInTreeOrder)
{
    controller->view();
    controller->createAudioUnit(kDescription);
    printed.clear();
    // The bind runs on the main queue, so the connect, retrieve and dump lines all land after the
    // clear.
    runMainQueue();

    // The unit's own main-queue lines may come in between; the controller's are these.
    // Compared as standard output shows them: a printed block may start with a line feed.
    std::string text;
    bool inBind = false;
    // Collection starts at the retrieve line; the unit's own lines ("unit received parameter",
    // "AUExtension") that come between are dropped.
    for (const auto& line : printed.lines()) {
        if (line == "AU Diagnostics: Retriving parameters from the audio unit: ")
            inBind = true;
        if (inBind && line.rfind("unit received parameter", 0) != 0 && line.rfind("AUExtension", 0) != 0)
            text += line + "\n";
    }
    // Joining and splitting again turns a printed block with embedded line feeds into separate
    // lines, e.g. "\nX" becomes an empty line and "X".
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    const std::vector<std::string> dump = goldenDump();
    ASSERT_EQ(dump.size(), 742u);
    // 3 + 742 + 53 = 798 lines at least, checked before indexing so lines[744] is in range.
    ASSERT_GE(lines.size(), 3 + dump.size() + 53);
    EXPECT_EQ(lines[0], "AU Diagnostics: Retriving parameters from the audio unit: ");
    EXPECT_EQ(lines[1], "ExtensionViewController: Extracting at the parameter tree: ");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 2 + 742), dump);
    EXPECT_EQ(lines[2 + 742], "AU Diagnostics: Connected parameters to the plugins interface.");
    EXPECT_EQ(receivedAddresses(), treeOrder());
    // Exactly 798: after the connected line come the 53 received lines and nothing else.
    EXPECT_EQ(lines.size(), 3 + 742 + 53u);

    const auto head = printed.lines();
    // std::find gives end() when a line is missing, so a missing connect line is never less than
    // the retrieve line and the check fails.
    const auto connect =
        std::find(head.begin(), head.end(), "AU Diagnostics: We are about to connect the audio unit to its view controller.");
    const auto retrieve = std::find(head.begin(), head.end(), "AU Diagnostics: Retriving parameters from the audio unit: ");
    EXPECT_LT(connect, retrieve);
}

TEST_F(EditorController, APanelEditEchoesOnlyWhenTheValueChangedAndOnlyFromTheMainQueue)
{
    makeBoundEditor();
    auto& unit = *controller->audioUnit();
    struct Case {
        float value;
        std::size_t echoes;
    };
    const float stored = unit.getParameter(1003);
    // The stored value and a repeat of 0.25 change nothing and echo nothing; 0.25 and 0.75 are
    // changes and echo once each.
    for (const Case c : {Case{stored, 0}, Case{0.25f, 1}, Case{0.25f, 0}, Case{0.75f, 1}}) {
        printed.clear();
        controller->onOrvZelkProViewParameter(1003, c.value);
        // The unit takes the value at once, but the echo is only posted, so nothing arrives before
        // the queue runs.
        EXPECT_TRUE(receivedAddresses().empty()) << c.value;
        EXPECT_EQ(unit.getParameter(1003), c.value);
        runMainQueue();
        EXPECT_EQ(receivedAddresses().size(), c.echoes) << c.value;
    }
}

TEST_F(EditorController, AChangeOnAnotherThreadReachesThePanelOnTheMainThreadOnly)
{
    makeBoundEditor();
    printed.clear();
    std::thread host([unit = controller->audioUnit()] {
        unit->parameterTree()->parameterWithAddress(5)->setValue(0.3f);
        unit->parameterTree()->parameterWithAddress(2004)->setValue(0.6f);
    });
    host.join();
    // The observer only posts, so the host thread's writes print no received line until the main
    // queue runs; then both appear in write order, printed on the main thread.
    EXPECT_TRUE(receivedAddresses().empty());
    runMainQueue();
    const auto received = printed.linesStartingWith("editor received parameter : address: ");
    ASSERT_EQ(received.size(), 2u);
    for (const auto& [line, onMain] : received)
        EXPECT_TRUE(onMain) << line;
    EXPECT_EQ(receivedAddresses(), (std::vector<long long>{5, 2004}));
}

TEST_F(EditorController, TheObserverOfAControllerThatIsGoneTouchesNothing)
{
    makeBoundEditor();
    const auto unit = controller->audioUnit();
    // The update is posted here, then the controller is destroyed before the queue runs it.
    unit->parameterTree()->parameterWithAddress(1)->setValue(1.0f); // posted, not yet run
    controller.reset();
    printed.clear();
    runMainQueue(); // the posted update finds no controller
    unit->parameterTree()->parameterWithAddress(1)->setValue(0.0f);
    // Across the stale posted update and the later write, exactly one nil-controller line is
    // printed and the surface receives nothing.
    EXPECT_EQ(printed.linesStartingWith("AU Diagnostics: The strong self shit is nil.").size(), 1u);
    EXPECT_TRUE(receivedAddresses().empty());
}

TEST_F(EditorController, DirectParameterAccess)
{
    controller->createAudioUnit(kDescription);
    EXPECT_EQ(controller->getParameter(3), 0.0f); // not bound yet
    controller->view();
    runMainQueue();
    printed.clear();
    // Out-of-range reads return 0 and print an error each; the failed write prints the same line
    // as the read of 99, giving three lines in call order.
    EXPECT_EQ(controller->getParameter(99), 0.0f);
    EXPECT_EQ(controller->getParameter(-1), 0.0f);
    controller->setParameter(99, 1.0f);
    const std::string line99 = "AudioUnitViewController: ERROR: The parameter address 99 is not available.";
    EXPECT_EQ(printed.lines(), (std::vector<std::string>{
                                   line99, "AudioUnitViewController: ERROR: The parameter address -1 is not available.",
                                   line99}));
}

// The factory stores the unit on its own thread while the editor's timer already reads it.
TEST_F(EditorController, EditorControllerConcurrency)
{
    controller->view()->show();
    // With the timer stopped, only the explicit onTimer calls tick, all on this thread while the
    // factory thread stores the unit.
    controller->timer()->stop();
    std::atomic<bool> made{false};
    std::thread factory([&] {
        controller->createAudioUnit(kDescription);
        made = true;
    });
    while (!made.load())
        controller->onTimer();
    factory.join();
    controller->onTimer();
    // Ticks before the unit was stored count nothing; a tick between the store and the flag may
    // already count, so at least the last tick did.
    EXPECT_GE(controller->modulo(), 1);
    runMainQueue();
    // The posted bind still delivers all 53 updates, each printed on the main thread, even with
    // ticks racing the factory.
    EXPECT_TRUE(controller->isBound());
    const auto received = printed.linesStartingWith("editor received parameter : address: ");
    ASSERT_EQ(received.size(), 53u);
    for (const auto& [line, onMain] : received)
        EXPECT_TRUE(onMain) << line;
}
