/*
 * Asks for a folder with a window-modal Qt dialog that does not block the caller, and hands the
 * answer to a callback: a URL when a folder was picked, nothing when the dialog was dismissed.
 */
#include "OstrelDesktop/FolderChooser.hpp"

#include "OstrelDesktop/QtPaths.hpp"

#include <QDir>
#include <QFileDialog>

namespace ostrel {
namespace {

class DialogFolderChooser final : public FolderChooser {
public:
    void chooseFolder(const FolderRequest& request, QWidget* parent,
                      std::function<void(std::optional<Url>)> done) override {
        auto* dialog = new QFileDialog(parent, request.title, displayPath(request.start));
        // open() returns at once, so the dialog must outlive this function; it deletes itself on
        // closing.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setOption(QFileDialog::ReadOnly, true); // no folder creation, renaming or removal
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
        QDir::Filters filters = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
        if (request.showsHidden) {
            filters |= QDir::Hidden;
        }
        dialog->setFilter(filters);
        dialog->setWindowModality(Qt::WindowModal);
        // Both handlers hold the same flag through the shared pointer. An accepted dialog also
        // emits finished, and the flag keeps that from reporting a second, empty answer.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& path) {
            *answered = true;
            done(fromLocalPath(path));
        });
        QObject::connect(dialog, &QDialog::finished, dialog, [done, answered](int) {
            if (!*answered) {
                *answered = true;
                done(std::nullopt);
            }
        });
        dialog->open();
    }
};

} // namespace

std::shared_ptr<FolderChooser> dialogFolderChooser() {
    return std::make_shared<DialogFolderChooser>();
}

} // namespace ostrel
