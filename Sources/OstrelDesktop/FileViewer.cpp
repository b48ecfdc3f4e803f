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
        if (!item.isFile()) {
            return;
        }
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            openParentFolder(item);
            return;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList{QString::fromStdString(item.absoluteString())} << QString();
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [watcher, item](QDBusPendingCallWatcher*) {
                             if (watcher->isError()) {
                                 openParentFolder(item);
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
