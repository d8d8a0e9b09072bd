/*
 * Builds each picker and dialog on the heap as a child of presenter_, opens it window-modal
 * without blocking, and lets WA_DeleteOnClose free it when it closes. Results return through
 * lambdas connected with the dialog as context, and those lambdas call back into this object. The
 * file-name path loops: askFileName, then fileNameConfirmed, then EditorPaths::decideFileName. A
 * taken name goes to the second dialog, a refused one goes back to the first, and a free one ends
 * the loop.
 */
#include "src/interface/EditorDialogs.h"

#include "src/interface/EditorPaths.h"

#include "platform/foundation/Print.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using platform::print;

// presenter_ is a QPointer, so it turns null if the presenter is destroyed, and dialogs made after
// that get no parent.
EditorDialogs::EditorDialogs(QWidget* presenter)
    : documentsFolder(EditorPaths::documentsFolder()), presenter_(presenter)
{
}

void EditorDialogs::prepare(const std::optional<std::string>& segueIdentifier)
{
    if (segueIdentifier)
        print(*segueIdentifier);
}

std::string EditorDialogs::describe(const QList<QUrl>& urls)
{
    // Two URLs give "[a, b]"; an empty list gives "[]", because the separator is added only before
    // the second and later items.
    std::string text = "[";
    for (qsizetype i = 0; i < urls.size(); ++i)
        text += (i ? ", " : "") + urls[i].toString(QUrl::FullyEncoded).toStdString();
    return text + "]";
}

void EditorDialogs::openFilePicker()
{
    // The picker is parented to presenter_ and deletes itself on close, so nothing here keeps or
    // frees it.
    auto* picker = new QFileDialog(presenter_);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setOption(QFileDialog::DontUseNativeDialog);
    picker->setAcceptMode(QFileDialog::AcceptOpen);
    picker->setFileMode(QFileDialog::ExistingFiles); // any data, several at once
    // Using the picker as the connection context ends both connections when it is deleted; the
    // lambdas capture this, which is why this object must outlive the picker.
    QObject::connect(picker, &QFileDialog::urlsSelected, picker, [this](const QList<QUrl>& urls) { documentPicker(urls); });
    QObject::connect(picker, &QDialog::rejected, picker, [this] { documentPickerWasCancelled(); });
    picker->open();
}

void EditorDialogs::documentPicker(const QUrl& url)
{
    print("documentPicker: " + url.toString(QUrl::FullyEncoded).toStdString());
    // The URL is printed twice, once on its own and once in list form by the other overload.
    documentPicker(QList<QUrl>{url});
}

void EditorDialogs::documentPicker(const QList<QUrl>& urls)
{
    print("documentPicker: " + describe(urls)); // nothing is opened or copied
}

void EditorDialogs::documentPickerWasCancelled() { print("The document picker was canceled."); }

void EditorDialogs::alertFileName(const std::string& forWhat, const std::string& defaultName)
{
    askFileName(forWhat, defaultName, "Please enter the file name for the current file: ");
}

void EditorDialogs::alertFileName2(const std::string& forWhat, const std::string& defaultName)
{
    askFileName(forWhat, defaultName, "The file already exists. Please type in another file name: ");
}

void EditorDialogs::askFileName(const std::string& forWhat, const std::string& defaultName, const char* message)
{
    auto* dialog = new QInputDialog(presenter_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle("File name");
    dialog->setLabelText(message);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setOkButtonText("OK");
    dialog->setCancelButtonText("Cancel");
    dialog->setTextValue(QString::fromStdString(defaultName));
    // The placeholder is set only if findChild finds a line edit inside the input dialog.
    if (auto* field = dialog->findChild<QLineEdit*>())
        field->setPlaceholderText("file name");
    // forWhat and defaultName are captured by value because the dialog outlives this call and the
    // references passed to it.
    QObject::connect(dialog, &QInputDialog::textValueSelected, dialog, [this, forWhat, defaultName](const QString& text) {
        fileNameConfirmed(forWhat, text.toStdString(), defaultName);
    });
    QObject::connect(dialog, &QDialog::rejected, dialog, [] { print("Save action was canceled."); });
    dialog->open();
}

void EditorDialogs::fileNameConfirmed(const std::string& forWhat, const std::string& typed,
                                      const std::string& defaultName)
{
    // The error_code form of exists does not throw; on an error it returns false, so a path that
    // cannot be checked counts as free.
    const auto decision = EditorPaths::decideFileName(typed, defaultName, documentsFolder, [](const auto& path) {
        std::error_code error;
        return std::filesystem::exists(path, error);
    });
    switch (decision.kind) {
    case EditorPaths::FileNameDecision::Kind::taken:
        // The second dialog opens with the proposed name as its default text.
        alertFileName2(forWhat, decision.proposedName);
        break;
    case EditorPaths::FileNameDecision::Kind::refused:
        // Not a name inside the documents folder: ask again from the start.
        alertFileName(forWhat, defaultName);
        break;
    case EditorPaths::FileNameDecision::Kind::free:
        break; // what a free name is saved as is not decided yet
    }
}

void EditorDialogs::alert(const std::string& caption, const std::string& message, Completion completion)
{
    print("Alert: " + caption + " : " + message);
    auto* box = new QMessageBox(presenter_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QString::fromStdString(caption));
    box->setText(QString::fromStdString(message));
    // Clicking OK only prints a message; the accept role also closes the box, which then deletes
    // itself.
    QPushButton* ok = box->addButton("OK", QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    QObject::connect(ok, &QPushButton::clicked, box, [] { print("Alert was accepted."); });
    box->open();
    // open() returns at once, so completion runs before any button is pressed and learns nothing
    // of the answer.
    if (completion)
        completion();
}

void EditorDialogs::alertQuestion(const std::string& caption, const std::string& question, Completion completion)
{
    print("Alert: " + caption + " : " + question);
    auto* box = new QMessageBox(presenter_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QString::fromStdString(caption));
    box->setText(QString::fromStdString(question));
    QPushButton* yes = box->addButton("Yes", QMessageBox::YesRole);
    QPushButton* no = box->addButton("No", QMessageBox::NoRole);
    box->setDefaultButton(yes);
    // Making No the escape button means Esc presses No and prints its answer.
    box->setEscapeButton(no);
    QObject::connect(yes, &QPushButton::clicked, box, [] { print("Answer was YES."); });
    QObject::connect(no, &QPushButton::clicked, box, [] { print("Answer was NO."); });
    box->open();
    if (completion)
        completion();
}
