#pragma once
// The editor's document picker and its three kinds of dialog (file name, message, question), and
// the segue hook. Each dialog is made on every call, presented window-modal over the editor's view
// without waiting, and deletes itself when closed; its buttons print what was chosen. Nothing is
// opened, read or written.

#include <QList>
#include <QPointer>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

class EditorDialogs {
public:
    using Completion = std::function<void()>;

    // `presenter` is the view the dialogs appear over; this object must outlive the dialogs it
    // presents (the editor controller's does). [main thread]
    explicit EditorDialogs(QWidget* presenter);

    // Where file names are checked; the user's documents folder unless changed.
    std::filesystem::path documentsFolder;

    // Prints the identifier of a segue that has one. [main thread]
    static void prepare(const std::optional<std::string>& segueIdentifier);

    // Presents the picker: any files, several at once. [main thread]
    void openFilePicker();
    // The picker's reports: the single form prints the URL, then hands on a one-element list.
    // [main thread]
    void documentPicker(const QUrl& url);
    void documentPicker(const QList<QUrl>& urls);
    void documentPickerWasCancelled();

    // Asks for a file name for the documents folder; a taken name asks again with the second
    // dialog. `forWhat` is handed on unchanged. [main thread]
    void alertFileName(const std::string& forWhat, const std::string& defaultName);
    void alertFileName2(const std::string& forWhat, const std::string& defaultName);
    // A message with "OK"; `completion` runs once the dialog is on screen. [main thread]
    void alert(const std::string& caption, const std::string& message, Completion completion = {});
    // A question with "Yes" and "No"; `completion` runs once the dialog is on screen. [main thread]
    void alertQuestion(const std::string& caption, const std::string& question, Completion completion = {});

    // "[a, b]": URL texts (percent-encoded, as the platform describes a URL) in square brackets, separated by a comma and a blank. [any thread]
    static std::string describe(const QList<QUrl>& urls);

private:
    void askFileName(const std::string& forWhat, const std::string& defaultName, const char* message);
    void fileNameConfirmed(const std::string& forWhat, const std::string& typed, const std::string& defaultName);

    QPointer<QWidget> presenter_;
};
