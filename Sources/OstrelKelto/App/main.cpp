// The application's entry: one instance per user, the application's look and facts, the
// delegate with every piece of the main window, and the same quit path for the menu, SIGTERM,
// SIGINT and the end of the desktop session.
#include "Look/KeltoPalette.hpp"
#include "OstrelDesktop/AppFacts.hpp"
#include "OstrelDesktop/BrowserOpener.hpp"
#include "OstrelDesktop/FileViewer.hpp"
#include "OstrelDesktop/QtPaths.hpp"
#include "OstrelDesktop/SingleInstance.hpp"
#include "OstrelDesktop/TerminationSignals.hpp"
#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelDistribution/AppUpdates.hpp"
#include "OstrelDistribution/CheckForAppUpdates.hpp"
#include "OstrelKelto/KeltoDelegate.hpp"
#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/ApplicationLook.hpp"
#include "OstrelUI/BetaSupport.hpp"
#include "OstrelUI/OstrelSignals.hpp"
#include "OstrelUI/SupportSettingsFooter.hpp"
#include "Root/KeltoRoot.hpp"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>

using namespace ostrel;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // closing the main window only hides it
    const AppFacts& facts = AppFacts::main();
    AppTheme::setBundleIdentifier(facts.bundleIdentifier());
    app.setApplicationName(QStringLiteral("Ostrel Kelto"));
    app.setDesktopFileName(QString::fromStdString(facts.bundleIdentifier().value_or("com.ostrel.kelto")));
    if (std::optional<Url> bundle = facts.bundleUrl()) {
        app.setWindowIcon(QIcon(displayPath(bundle->appendingPath("Contents/Resources/OstrelKelto.svg"))));
    }
    installApplicationLook(app);

    // One instance per user: a lock on the application's own folder, so two processes never
    // write one journal; a later start shows this one's window.
    KeltoScope scope = KeltoScope::standard();
    SingleInstance instance(displayPath(scope.state), QStringLiteral("kelto"));
    switch (instance.claim()) {
    case SingleInstance::Role::secondary:
        return 0;
    case SingleInstance::Role::failed:
        std::fprintf(stderr, "%s\n", instance.failure().toUtf8().constData());
        return 1;
    case SingleInstance::Role::primary:
        break;
    }

    int code = 0;
    {
        OstrelSignals& tracker = OstrelSignals::shared();
        AppUpdates updates(tracker);
        auto browser = systemBrowserOpener();
        auto fileViewer = systemFileViewer();

        KeltoDelegate::Parts parts;
        parts.model = KeltoModel::standardDependencies();
        parts.root = [fileViewer](KeltoModel& model, std::function<void()> showSettings) -> QWidget* {
            KeltoRoot::Options options;
            options.showSettings = std::move(showSettings);
            options.fileViewer = fileViewer;
            return new KeltoRoot(&model, options);
        };
        parts.canvas = keltoPaintCanvas;
        parts.updateRow = [&updates](bool busy) -> QWidget* { return new CheckForAppUpdates(updates, busy); };
        parts.footer = [&tracker, &facts, browser]() -> QWidget* {
            return new SupportSettingsFooter(tracker, QUrl(QString::fromStdString(facts.privacyPolicyUrl())),
                                             browser);
        };
        parts.startSignals = [&tracker] { tracker.start(); };
        parts.startUpdates = [&updates](std::function<bool()> isBusy) { updates.start(std::move(isBusy)); };
        parts.addHelpItems = [&tracker](QMenu& help) { FeedbackMenuItems::addTo(&help, tracker); };
        KeltoDelegate delegate(std::move(parts), UserDefaults::standard());

        QObject::connect(&instance, &SingleInstance::showRequested, &delegate, &KeltoDelegate::showMain);
        TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::terminationRequested, &delegate,
                         [&delegate](int) { delegate.requestQuit(); });
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate,
                         [&delegate](QSessionManager&) { delegate.requestQuit(); });
        QTimer::singleShot(0, &delegate, &KeltoDelegate::launch);
        code = app.exec();
        // The delegate goes first: the model cancels its work and joins its workers.
    }
    // The shared tracker goes while the application, and with it Qt's TLS backend, is still
    // there: as its statistics client's network thread ends, it closes its TLS connections
    // through that backend. Left to the exit handlers, it would end after both, and Qt would
    // complain on stderr that no TLS backend is available.
    OstrelSignals::setShared(nullptr);
    return code;
}
