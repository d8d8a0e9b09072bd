/*
 * These tests check the editor's path helpers and its dialogs. setPaths logs either the documents
 * and resources folders or a missing-unit error. decideFileName sorts a typed name into free,
 * taken or refused, asking an injected existence predicate about at most one path. The Dialogs
 * fixture shows an editor widget, points the dialogs at a temporary folder that already holds
 * taken.plist, and drives the opened dialogs by finding them among the visible top-level widgets
 * and clicking their buttons by text. Dialogs still open when a test ends are closed.
 */
#include "src/interface/EditorDialogs.h"
#include "src/interface/EditorPaths.h"

#include "platform/foundation/Bundle.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

#include <fstream>
#include <set>

using EditorPaths::FileNameDecision;
using Kind = FileNameDecision::Kind;

namespace {

// With false, setPaths prints only the error line; with true, it prints the documents line and
// then the resources line.
TEST(EditorPaths, SetPathsLogsBothFoldersOrTheMissingUnit)
{
    {
        orv::test::PrintCapture capture;
        EditorPaths::setPaths(false);
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"Error: could not set paths, audio unit is nil."});
    }
    orv::test::PrintCapture capture;
    EditorPaths::setPaths(true);
    // The resources are those of the image that holds the editor's code, not of whatever program
    // runs it; here both are this test program.
    static const int here = 0;
    // The bundle is looked up from the address of a static in this program, which matches the
    // lookup the editor makes from its own code.
    const auto ownBundle = platform::Bundle::containing(&here);
    ASSERT_TRUE(ownBundle);
    const std::string documents =
        QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0).toStdString();
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"Audio Unit's documents path is: " + documents,
                                                         "Audio Unit's resources path is: " +
                                                             ownBundle->resourcePath().string()}));
}

// The predicate records every path it is asked about. A refused name is never probed. Every other
// name is probed exactly once, inside the documents folder, and the decision's path is that probe.
// An empty field falls back to the default name, which is refused when it is empty or climbs out
// with "..". A name with an embedded NUL is refused too.
TEST(EditorPaths, FileNameDecisions)
{
    const std::filesystem::path documents = "/home/user/Documents";
    std::vector<std::filesystem::path> probed;
    const std::set<std::filesystem::path> existing = {documents / "Song.plist", documents / "taken"};
    const auto exists = [&](const std::filesystem::path& p) {
        probed.push_back(p);
        return existing.count(p) != 0;
    };
    struct Case {
        std::string typed, defaultName;
        Kind kind;
        std::string proposed;
    };
    const Case cases[] = {
        {"", "Song.plist", Kind::taken, "Song.plist"}, // empty field: the default name
        {"New.plist", "Song.plist", Kind::free, ""},
        {"taken", "x", Kind::taken, "taken"},
        {"a/b", "x", Kind::refused, ""},
        {"../../etc/passwd", "x", Kind::refused, ""},
        {"..", "x", Kind::refused, ""},
        {".", "x", Kind::refused, ""},
        {std::string("a\0b", 3), "x", Kind::refused, ""},
        {"", "", Kind::refused, ""},
        {"", "../x", Kind::refused, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed + " | " + c.defaultName);
        probed.clear();
        const auto decision = EditorPaths::decideFileName(c.typed, c.defaultName, documents, exists);
        EXPECT_EQ(decision.kind, c.kind);
        EXPECT_EQ(decision.proposedName, c.proposed);
        if (c.kind == Kind::refused) {
            EXPECT_TRUE(probed.empty());
        } else {
            ASSERT_EQ(probed.size(), 1u);
            EXPECT_EQ(probed[0].parent_path(), documents);
            EXPECT_EQ(decision.path, probed[0]);
        }
    }
}

// The dialog the test is looking at: the newest visible top-level widget of that type.
template <class T>
T* visibleDialog()
{
    // Keeps the last visible match in topLevelWidgets order and returns null when none is visible.
    T* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            found = t;
    return found;
}

// Returns the first button whose text matches exactly, or null; callers that click the result
// directly assume the button exists.
QPushButton* button(QWidget* dialog, const QString& text)
{
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

class Dialogs : public testing::Test {
protected:
    // The editor is shown so the dialogs have a shown parent. taken.plist is written so that the
    // name counts as existing.
    Dialogs()
    {
        editor.resize(400, 300);
        editor.show();
        dialogs.documentsFolder = folder.path();
        std::ofstream(folder.path() / "taken.plist") << "x";
    }
    // Closing leftover dialogs keeps them from being found by the next test's visibleDialog.
    ~Dialogs() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w))
                w->close();
    }
    orv::test::TemporaryFolder folder;
    QWidget editor;
    // Declared after editor, so it is built with the editor already present and destroyed before
    // it.
    EditorDialogs dialogs{&editor};
};

TEST_F(Dialogs, FileNameDialogAsksAgainForATakenNameAndCancels)
{
    orv::test::PrintCapture capture;
    dialogs.alertFileName("preset", "taken.plist");
    auto* first = visibleDialog<QInputDialog>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), "File name");
    EXPECT_EQ(first->labelText(), "Please enter the file name for the current file: ");
    EXPECT_EQ(first->textValue(), "taken.plist");
    ASSERT_TRUE(first->findChild<QLineEdit*>());
    EXPECT_EQ(first->findChild<QLineEdit*>()->placeholderText(), "file name");
    ASSERT_TRUE(button(first, "OK") && button(first, "Cancel"));
    first->setTextValue("");
    // An empty entry falls back to the default taken.plist, which exists, so a second dialog must
    // open prefilled with that name.
    button(first, "OK")->click(); // empty: the default name, which is taken
    auto* second = visibleDialog<QInputDialog>();
    ASSERT_TRUE(second);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->labelText(), "The file already exists. Please type in another file name: ");
    EXPECT_EQ(second->textValue(), "taken.plist");
    second->setTextValue("free.plist");
    button(second, "OK")->click();
    EXPECT_FALSE(visibleDialog<QInputDialog>());
    EXPECT_TRUE(capture.lines().empty());

    // Cancelling prints one line, and no free.plist exists afterwards, either from this cancel or
    // from the earlier accepted name.
    dialogs.alertFileName2("preset", "free.plist");
    button(visibleDialog<QInputDialog>(), "Cancel")->click();
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"Save action was canceled."});
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "free.plist"));
}

// The completion runs as soon as each box is presented, before any button is clicked, so the count
// rises at once. A question may also be asked without a completion.
TEST_F(Dialogs, MessageAndQuestionRunTheirCompletionOnPresentation)
{
    orv::test::PrintCapture capture;
    int completions = 0;
    dialogs.alert("Caption", "Message", [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    auto* box = visibleDialog<QMessageBox>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "Caption");
    EXPECT_EQ(box->text(), "Message");
    EXPECT_EQ(box->buttons().size(), 1);
    button(box, "OK")->click();

    dialogs.alertQuestion("Load", "Really?", [&] { ++completions; });
    EXPECT_EQ(completions, 2);
    box = visibleDialog<QMessageBox>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->buttons().size(), 2);
    button(box, "Yes")->click();
    dialogs.alertQuestion("Load", "Really?");
    button(visibleDialog<QMessageBox>(), "No")->click();
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"Alert: Caption : Message", "Alert was accepted.",
                                                         "Alert: Load : Really?", "Answer was YES.",
                                                         "Alert: Load : Really?", "Answer was NO."}));
}

// The picker accepts several existing files, and rejecting it prints the cancel line. A list of
// URLs prints in brackets with the space percent-encoded. prepare prints the identifier it is
// given.
TEST_F(Dialogs, PickerReportsAndSegues)
{
    orv::test::PrintCapture capture;
    dialogs.openFilePicker();
    auto* picker = visibleDialog<QFileDialog>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->fileMode(), QFileDialog::ExistingFiles);
    picker->reject();
    dialogs.documentPicker(QList<QUrl>{QUrl::fromLocalFile("/tmp/a.wav"), QUrl::fromLocalFile("/tmp/b c.wav")});
    dialogs.documentPicker(QUrl::fromLocalFile("/tmp/a.wav"));
    EditorDialogs::prepare(std::nullopt);
    EditorDialogs::prepare(std::string("ShowInfo"));
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"The document picker was canceled.",
                                                         "documentPicker: [file:///tmp/a.wav, file:///tmp/b%20c.wav]",
                                                         "documentPicker: file:///tmp/a.wav",
                                                         "documentPicker: [file:///tmp/a.wav]", "ShowInfo"}));
}

} // namespace
