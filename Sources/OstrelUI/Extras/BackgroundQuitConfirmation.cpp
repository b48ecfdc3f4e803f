/*
 * Builds the quit alert, connects one handler to its buttons and returns while the alert is still
 * open. The answer is carried out later in that handler, which holds its own copies of what it
 * needs because the arguments of the request are gone by then.
 */
#include "Extras/BackgroundQuitConfirmation.hpp"

#include "OstrelUI/DockPresence.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace ostrel::BackgroundQuitConfirmation {

void request(const QString& appName, bool busy, BackgroundQuitActions actions) {
    QString informative =
        QStringLiteral("Keep running in background closes the window. The menu bar icon and "
                       "enabled shortcuts stay available.");
    if (busy) {
        informative +=
            QStringLiteral(" Your current task will continue. Finish or cancel it before quitting the app.");
    }
    auto* alert = new QMessageBox();
    alert->setObjectName(QString::fromLatin1(objectName));
    // The alert has no parent and is deleted when it closes, so the caller has nothing to release.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->setIcon(QMessageBox::Question);
    alert->setWindowTitle(appName);
    alert->setText(QStringLiteral("Keep ") + appName + QStringLiteral(" running?"));
    alert->setInformativeText(informative);

    QPushButton* keep =
        alert->addButton(QStringLiteral("Keep running in background"), QMessageBox::AcceptRole);
    keep->setObjectName(QStringLiteral("keepRunningButton"));
    QPushButton* quit = alert->addButton(QStringLiteral("Quit app"), QMessageBox::DestructiveRole);
    quit->setObjectName(QStringLiteral("quitAppButton"));
    // While busy the quit button stays visible but disabled, matching the extra sentence added
    // above.
    quit->setEnabled(!busy);
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    alert->setDefaultButton(keep);
    alert->setEscapeButton(cancel);

    // A guarded pointer, because the presence may be destroyed while the alert is open; the
    // windows are then still hidden and just the notification is skipped.
    QPointer<DockPresence> presence(actions.presence != nullptr ? actions.presence : &DockPresence::shared());
    std::function<void()> terminate =
        actions.terminate ? std::move(actions.terminate) : [] { QApplication::quit(); };
    QObject::connect(alert, &QMessageBox::buttonClicked, alert,
                     [alert, keep, quit, presence, terminate](QAbstractButton* button) {
                         if (button == keep) {
                             for (QWidget* window : QApplication::topLevelWidgets()) {
                                 // The alert is itself a top-level window, so it is left out by
                                 // identity. The others are hidden rather than closed, which keeps
                                 // the window objects, and this happens before the presence is
                                 // told.
                                 if (window != alert && DockPresence::isTitledWindow(window) &&
                                     window->isVisible()) {
                                     window->hide();
                                 }
                             }
                             if (!presence.isNull()) {
                                 presence->didChooseBackground();
                             }
                         } else if (button == quit && quit->isEnabled()) {
                             terminate();
                         }
                     });
    alert->open();
    alert->raise();
    alert->activateWindow();
}

} // namespace ostrel::BackgroundQuitConfirmation
