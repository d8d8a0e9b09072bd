// The help page's three policies as a decision table: the printed lines and the answer for each
// kind of address, with and without an address.

#include "src/app/HelpPagePolicy.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

struct Row {
    const char* url;
    bool actionAllowed;
    bool responseAllowed;
};

} // namespace

TEST(HelpPagePolicy, DecisionTable)
{
    const Row rows[] = {
        // the site's pages: no extension, pdf and html in any letter case
        {"https://help.example.org/DYNAMICS/", true, true},
        {"https://help.example.org/", true, true},
        {"https://help.example.org", true, true},
        {"https://help.example.org/manual.pdf", true, true},
        {"https://help.example.org/manual.PDF", true, true},
        {"https://help.example.org/manual.Pdf", true, true},
        {"http://help.example.org/page.html", true, true},
        {"http://help.example.org/page.HTML?x=1.jpg#a.png", true, true}, // the path decides
        {"http://help.example.org/archive.tar.html", true, true},
        // other types are refused
        {"http://help.example.org/page.htm", true, false},
        {"http://help.example.org/index.php", true, false},
        {"http://help.example.org/image.jpg", true, false},
        {"http://help.example.org/dir.pdf/file.txt", true, false},
        // local pages and the empty page
        {"file:///opt/OrvZelkPro.app/Resources/help.html", true, true},
        {"file:///opt/OrvZelkPro.app/Resources/help.html#about", true, true},
        {"about:blank", true, true},
        // schemes that could reach programs or data outside the web are not navigated to
        {"javascript:alert(1)", false, true},
        {"ftp://files.example.org/manual.pdf", false, true},
        {"mailto:someone@example.org", false, false},
        {"data:text/html,hello", false, true},
        {"about:config", false, true},
        {"smb://server/share/manual.pdf", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        const QUrl url(QString::fromUtf8(row.url));
        const auto action = HelpPagePolicy::navigationAction(url);
        EXPECT_EQ(action.allow, row.actionAllowed);
        EXPECT_EQ(action.lines, (Lines{"navigationAction: ", url.toString().toStdString()}));
        const auto response = HelpPagePolicy::navigationResponse(url);
        EXPECT_EQ(response.allow, row.responseAllowed);
        EXPECT_EQ(response.lines, (Lines{"navigationResponse: ", url.toString().toStdString()}));
        const auto window = HelpPagePolicy::newWindow(url);
        EXPECT_FALSE(window.allow);
        EXPECT_EQ(window.lines, (Lines{"createWebViewWith:", url.toString().toStdString()}));
    }
}

TEST(HelpPagePolicy, WithoutAnAddressOnlyTheFixedTextIsPrintedAndAnAnswerIsStillGiven)
{
    const auto action = HelpPagePolicy::navigationAction(std::nullopt);
    EXPECT_TRUE(action.allow);
    EXPECT_EQ(action.lines, Lines{"navigationAction: "});
    const auto response = HelpPagePolicy::navigationResponse(std::nullopt);
    EXPECT_TRUE(response.allow);
    EXPECT_EQ(response.lines, Lines{"navigationResponse: "});
    const auto window = HelpPagePolicy::newWindow(std::nullopt);
    EXPECT_FALSE(window.allow);
    EXPECT_EQ(window.lines, Lines{"createWebViewWith:"});
}
