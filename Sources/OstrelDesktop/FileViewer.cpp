/*
 * Shows an item or a folder in the desktop's file manager over the session bus, and falls back to
 * QDesktopServices when the bus is not connected or the call ends in an error. The call is
 * asynchronous, so both public methods return before the outcome is known, and the fallback may
 * run later from the event loop.
 */
#include "OstrelDesktop/FileViewer.hpp"

#include "OstrelDesktop/QtPaths.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QStringList>

namespace ostrel {
namespace {

void openParentFolder(const Url& item) {
    QDesktopServices::openUrl(toQUrl(item.deletingLastPathComponent()));
}

class FreedesktopFileViewer final : public FileViewer {
public:
    void reveal(const Url& item) override {
        call("ShowItems", item, [](const Url& shown) { openParentFolder(shown); });
    }

    void showFolder(const Url& folder) override {
        call("ShowFolders", folder, [](const Url& shown) { QDesktopServices::openUrl(toQUrl(shown)); });
    }

private:
    /// Calls one FileManager1 method with one URL; `fallback` runs when no file manager answers.
    static void call(const char* method, const Url& item, void (*fallback)(const Url&)) {
        // URLs that are not files are dropped here, without the fallback.
        if (!item.isFile()) {
            return;
        }
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            fallback(item);
            return;
        }
        QDBusMessage message =
            QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                           "org.freedesktop.FileManager1", QString::fromLatin1(method));
        // Both methods take a list of URIs and then a startup id, so a single item still travels
        // as a list.
        message << QStringList{QString::fromStdString(item.absoluteString())} << QString();
        // A reply that takes longer than 5000 ms counts as an error and triggers the fallback. The
        // application object owns the watcher until the handler deletes it.
        auto* watcher =
            new QDBusPendingCallWatcher(bus.asyncCall(message, 5000), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [watcher, item, fallback](QDBusPendingCallWatcher*) {
                             if (watcher->isError()) {
                                 fallback(item);
                             }
                             watcher->deleteLater();
                         });
    }
};

} // namespace

std::shared_ptr<FileViewer> systemFileViewer() {
    return std::make_shared<FreedesktopFileViewer>();
}

} // namespace ostrel
