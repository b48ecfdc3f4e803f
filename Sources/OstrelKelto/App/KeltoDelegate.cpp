#include "OstrelKelto/KeltoDelegate.hpp"

#include "App/KeltoSettings.hpp"
#include "Look/KeltoPalette.hpp"
#include "OstrelDesktop/DesktopSettings.hpp"
#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelDesktop/WindowPlacement.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/ApplicationLook.hpp"
#include "OstrelUI/WindowChrome.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

namespace ostrel {
namespace {
constexpr const char* appearanceKey = "appearance";
}

KeltoDelegate::KeltoDelegate(Parts parts, UserDefaults& defaults, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), defaults_(defaults),
      model_(std::make_unique<KeltoModel>(parts_.model)) {
    // Runs only after requestQuit() has found work in progress. Polling from the event loop keeps
    // the windows responsive while the cancelled work winds down, and termination follows at the
    // first tick that finds the model idle.
    quitPoll_.setInterval(50);
    connect(&quitPoll_, &QTimer::timeout, this, [this] {
        if (!model_->working()) {
            quitPoll_.stop();
            finishTermination();
        }
    });
}

KeltoDelegate::~KeltoDelegate() {
    // The windows go before the model because their content was handed a reference to it.
    QObject::disconnect(appearanceObserver_);
    delete settingsWindow_.data();
    delete mainWindow_.data();
    // The model cancels its work and joins its workers when it goes.
    model_.reset();
}

// Wider than the test for quitting: a disk scan or projection holds back an update, but
// requestQuit() waits only for working(), since it closes the disk map itself.
bool KeltoDelegate::busy() const {
    return model_->working() || model_->diskMap().isScanning() || model_->diskMap().isProjecting();
}

void KeltoDelegate::launch() {
    if (parts_.startSignals) {
        parts_.startSignals();
    }
    if (parts_.startUpdates) {
        QPointer<KeltoDelegate> self(this);
        // A delegate that is gone counts as busy, so an update keeps waiting instead of installing
        // during teardown.
        parts_.startUpdates([self] { return !self || self->busy(); });
    }
    // Registered before the first applyAppearance(), so that a user who never chose an appearance
    // gets dark.
    defaults_.registerDefaults({{appearanceKey, DefaultsValue(std::string("dark"))}});
    followDesktop();
    applyAppearance();
    QPointer<KeltoDelegate> self(this);
    // The key is ignored, so a change to any preference reapplies the appearance. Queued delivery
    // runs this in a later event-loop turn, not inside the code that stored the value.
    appearanceObserver_ = connect(
        &defaults_, &UserDefaults::changed, this,
        [self](const QString&) {
            if (self) {
                self->applyAppearance();
            }
        },
        Qt::QueuedConnection);
    if (parts_.becomeRegular) {
        parts_.becomeRegular();
    }
    showMain();
}

void KeltoDelegate::followDesktop() {
    if (parts_.desktop == nullptr) {
        return;
    }
    followDesktopColorScheme(*parts_.desktop, this);
    // The views read the flag when they start an animation, so a change needs no rebuild.
    KeltoAccessibility::setReduceMotion(parts_.desktop->reducedMotion());
    // The signal reports only later changes, which is why the current value is read first.
    connect(parts_.desktop, &DesktopSettings::reducedMotionChanged, this,
            [](bool reduced) { KeltoAccessibility::setReduceMotion(reduced); });
}

void KeltoDelegate::applyAppearance() {
    std::optional<std::string> stored = defaults_.stringValue(appearanceKey);
    // The qualified name reaches the free function; without it, lookup would stop at this member.
    ostrel::applyAppearance(AppTheme::scheme(stored.value_or(std::string())));
}

QWidget* KeltoDelegate::makeMainWindow() {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("mainWindow"));
    window->setWindowTitle(QStringLiteral("ostrel Kelto"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QMenuBar(window);
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    QAction* show = file->addAction(QStringLiteral("Show Kelto"), this, &KeltoDelegate::showMain);
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // The settings window has no menu bar of its own, so application-wide shortcuts keep these
    // commands working while it is active.
    show->setShortcutContext(Qt::ApplicationShortcut);
    QAction* settings = file->addAction(QStringLiteral("Settings…"), this, &KeltoDelegate::showSettings);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setShortcutContext(Qt::ApplicationShortcut);
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("Quit Ostrel Kelto"), this, &KeltoDelegate::requestQuit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    if (parts_.addHelpItems) {
        parts_.addHelpItems(*help);
    }
    layout->setMenuBar(bar);

    QPointer<KeltoDelegate> self(this);
    QWidget* content = parts_.root ? parts_.root(*model_,
                                                 [self] {
                                                     if (self) {
                                                         self->showSettings();
                                                     }
                                                 })
                                   : new QWidget();
    // The root paints the application's canvas itself.
    layout->addWidget(ostrelWindowCanvas(content, {}));
    window->resize(mainWidth, mainHeight);
    window->setMinimumSize(minimumWidth, minimumHeight);
    OstrelWindowChrome::apply(window);

    // Centre, then clamp into the screen's visible area.
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the frame stays at the origin and clampedFrame() receives an empty
    // visible area.
    QRect frame(QPoint(0, 0), QSize(mainWidth, mainHeight));
    std::optional<QRect> visible;
    if (screen != nullptr) {
        visible = screen->availableGeometry();
        frame.moveCenter(visible->center());
    }
    window->setGeometry(clampedFrame(frame, visible));
    window->installEventFilter(this);
    return window;
}

void KeltoDelegate::showMain() {
    if (!mainWindow_) {
        mainWindow_ = makeMainWindow();
    }
    // Undoes the close() that eventFilter() made when the window was closed, but only if the disk
    // map is the section about to be seen.
    if (model_->section() == KeltoSection::diskMap) {
        model_->diskMap().reopen();
    }
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

QWidget* KeltoDelegate::makeSettingsWindow() {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("settingsWindow"));
    window->setWindowTitle(QStringLiteral("Ostrel Kelto Settings"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The busy state is sampled once, when the window is built; the window is kept, so the row
    // never receives a newer value.
    QWidget* updateRow = parts_.updateRow ? parts_.updateRow(busy()) : nullptr;
    QWidget* footer = parts_.footer ? parts_.footer() : nullptr;
    auto* settings = new KeltoSettings(defaults_, updateRow, footer);
    layout->addWidget(ostrelWindowCanvas(settings, parts_.canvas));
    window->resize(460, 300);
    OstrelWindowChrome::apply(window);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    return window;
}

void KeltoDelegate::showSettings() {
    if (!settingsWindow_) {
        settingsWindow_ = makeSettingsWindow();
    }
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

// Passes the event on after its own step, so the window still closes normally.
bool KeltoDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainWindow_ && event->type() == QEvent::Close && !terminated_) {
        // The window is only hidden; the application keeps running.
        model_->diskMap().close();
    }
    return QObject::eventFilter(watched, event);
}

void KeltoDelegate::requestQuit() {
    if (terminated_) {
        return;
    }
    // Comes before the working() test and runs on every request, even while a quit is already
    // pending.
    model_->diskMap().close();
    if (!model_->working()) {
        finishTermination();
        return;
    }
    // A repeated request neither cancels the work again nor restarts the poll.
    if (quitPending_) {
        return;
    }
    quitPending_ = true;
    model_->cancel();
    quitPoll_.start();
}

void KeltoDelegate::finishTermination() {
    // Two paths can arrive here. If the work ends 20 ms into a poll interval and a second request
    // comes at 30 ms, that request terminates directly; the tick at 50 ms then stops the timer and
    // returns here.
    if (terminated_) {
        return;
    }
    terminated_ = true;
    QObject::disconnect(appearanceObserver_);
    if (parts_.terminate) {
        parts_.terminate();
    } else {
        QCoreApplication::quit();
    }
}

} // namespace ostrel
