/*
 * Builds the feedback form, the window around it, the menu actions that open it and a plain text
 * of app facts. The report kind lives in the tracker, not in the form: a click writes it there,
 * the tracker's `changed` signal comes back, and `refresh` redraws the form from the tracker, the
 * editor, `sending_` and `result_`. Sending passes `canSend`, goes to the tracker's client and
 * returns through a callback that ends in `refresh` too. The form keeps a reference to the
 * tracker, so the tracker must outlive it.
 */
#include "OstrelUI/BetaSupport.hpp"

#include "OstrelDesktop/AppFacts.hpp"
#include "OstrelTelemetry/Telemetry.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/Contrast.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "OstrelUI/OstrelSignals.hpp"
#include "OstrelUI/SegmentedControl.hpp"
#include "OstrelUI/WindowChrome.hpp"
#include "Theme/TextColors.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ostrel {
namespace {

constexpr int windowWidth = 520;

const char* sentText = "Report sent. Thank you.";
// Shown when the client reports no acceptance; the message is preserved because `sendReport`
// clears the editor only on success.
const char* unconfirmedText =
    "Delivery could not be confirmed. Your message is preserved; retrying may duplicate a report.";

QLabel* wrappedLabel(const QString& text, const QFont& font, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// Draws the editor's one-point border. The field is found by its border alone, so the border keeps
// the 3:1 of a control's outline (the secondary colour at 20 % opacity gave about 1.3:1).
class MessageEditor final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // The base class paints first so that the border lies on top. The painter opens on the
    // viewport, because a scroll area's paint events belong to the viewport and not to the outer
    // widget.
    void paintEvent(QPaintEvent* event) override {
        QPlainTextEdit::paintEvent(event);
        QPainter painter(viewport());
        painter.setPen(QPen(controlBoundary().resolve(this), 1));
        // A one-wide pen draws the right and bottom edges one pixel past the rectangle's size. For
        // a viewport of 476 by 160 the adjusted rectangle is 475 by 159, which puts the last
        // column at 475, still inside.
        painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

// Labels created with an empty text here get it from the closing `refresh`, which writes to nearly
// every widget and therefore has to stay after the last one is created.
BetaSupportView::BetaSupportView(OstrelSignals& tracker, const QString& appName, QWidget* parent)
    : QWidget(parent), signals_(tracker) {
    setObjectName(QStringLiteral("betaSupportView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(14);

    auto* heading = wrappedLabel(appName, textFont(TextStyle::title3, QFont::DemiBold), "appName", this);
    layout->addWidget(heading);

    reportType_ = new SegmentedControl(QStringLiteral("Report type"),
                                       {QStringLiteral("Feedback"), QStringLiteral("Bug report")}, this);
    reportType_->setObjectName(QStringLiteral("reportType"));
    for (int i = 0; i < reportType_->count(); ++i) {
        ostrelControlFocus(reportType_->segment(i), AppTheme::controlAccent(), 6);
    }
    // Index 1 is "Bug report". The order of the two segments is tied to this comparison and to the
    // `setCurrent` call in `refresh`.
    connect(reportType_, &SegmentedControl::chosen, this,
            [this](int index) { signals_.setFeedbackIsBug(index == 1); });
    layout->addWidget(reportType_, 0, Qt::AlignLeft);

    prompt_ = wrappedLabel({}, textFont(TextStyle::callout), "prompt", this);
    // Labels put in `secondary_` are recoloured by `paintAccent` whenever the palette changes; a
    // new secondary label has to be added there too.
    secondary_.push_back(prompt_);
    layout->addWidget(prompt_);

    editor_ = new MessageEditor(this);
    editor_->setObjectName(QStringLiteral("message"));
    editor_->setFont(textFont(TextStyle::body));
    editor_->setFixedHeight(160);
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setAccessibleName(QStringLiteral("Your message"));
    // Tab moves the focus on instead of typing a tab character, so the keyboard can leave the
    // editor.
    editor_->setTabChangesFocus(true);
    // Each edit updates the counter and decides again whether the send button is enabled.
    connect(editor_, &QPlainTextEdit::textChanged, this, &BetaSupportView::refresh);
    layout->addWidget(editor_);

    counter_ = wrappedLabel({}, textFont(TextStyle::caption), "counter", this);
    secondary_.push_back(counter_);
    layout->addWidget(counter_);

    detailsToggle_ = new QToolButton(this);
    detailsToggle_->setObjectName(QStringLiteral("appDetailsToggle"));
    detailsToggle_->setText(QStringLiteral("App details included"));
    detailsToggle_->setFont(systemFont(12));
    detailsToggle_->setCheckable(true);
    detailsToggle_->setAutoRaise(true);
    detailsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    detailsToggle_->setArrowType(Qt::RightArrow);
    layout->addWidget(detailsToggle_, 0, Qt::AlignLeft);

    QFont mono = textFont(TextStyle::caption);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    // The details are read once, here; `refresh` does not renew them.
    details_ = wrappedLabel(signals_.reviewedMetadata(), mono, "appDetails", this);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details_->setContentsMargins(0, 6, 0, 0);
    details_->setVisible(false);
    layout->addWidget(details_);
    connect(detailsToggle_, &QToolButton::toggled, this, [this](bool open) {
        detailsToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        details_->setVisible(open);
    });

    auto* note =
        wrappedLabel(QStringLiteral("Only your message and app details are sent. No screenshots, logs or "
                                    "usage identifier are attached."),
                     systemFont(12), "privacyNote", this);
    secondary_.push_back(note);
    layout->addWidget(note);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    copy_ = new QPushButton(QStringLiteral("Copy report"), this);
    copy_->setObjectName(QStringLiteral("copyReport"));
    ostrelControlFocus(copy_, AppTheme::controlAccent(), 6);
    connect(copy_, &QPushButton::clicked, this, &BetaSupportView::copyReport);
    send_ = new QPushButton(this);
    send_->setObjectName(QStringLiteral("sendReport"));
    ostrelControlFocus(send_, AppTheme::controlAccent(), 6);
    connect(send_, &QPushButton::clicked, this, &BetaSupportView::sendReport);
    row->addWidget(copy_);
    row->addStretch(1);
    row->addWidget(send_);
    layout->addLayout(row);

    notConfigured_ = wrappedLabel(
        QStringLiteral("Online reporting is not configured in this build. You can copy your report."),
        textFont(TextStyle::caption), "notConfigured", this);
    layout->addWidget(notConfigured_);

    resultLine_ = wrappedLabel({}, textFont(TextStyle::caption), "result", this);
    layout->addWidget(resultLine_);

    // `changed` also arrives when the report kind is set from elsewhere, such as a menu action
    // while the window is already open.
    connect(&signals_, &OstrelSignals::changed, this, &BetaSupportView::refresh);
    paintAccent();
    refresh();
}

QString BetaSupportView::message() const {
    return editor_->toPlainText();
}

// A message of blanks counts as empty, but the length is measured untrimmed, so surrounding spaces
// use up the limit. `size` counts UTF-16 units: an emoji outside the basic plane counts as two. A
// message of exactly `messageLimit` units still passes.
bool BetaSupportView::canSend() const {
    QString text = message();
    return !sending_ && signals_.configured() && !text.trimmed().isEmpty() && text.size() <= messageLimit;
}

// Copying is not bound to `canSend`: it works without a configured service, and with an empty
// message it yields two line breaks followed by the app details.
void BetaSupportView::copyReport() {
    QGuiApplication::clipboard()->setText(message() + QStringLiteral("\n\n") + signals_.reviewedMetadata());
    result_ = QStringLiteral("Copied.");
    refresh();
}

void BetaSupportView::sendReport() {
    if (!canSend()) {
        return;
    }
    // Set before `refresh`, which then disables the editor, the type control and the send button;
    // `canSend` also turns false, so a second send cannot start while this one is pending.
    sending_ = true;
    QString text = message();
    bool bug = signals_.feedbackIsBug();
    refresh();
    // The reply may arrive after the form is destroyed. The guarded pointer is then null and the
    // reply is dropped.
    QPointer<BetaSupportView> self(this);
    signals_.client().feedback(text, bug, [self](bool accepted) {
        if (!self) {
            return;
        }
        self->result_ = QString::fromUtf8(accepted ? sentText : unconfirmedText);
        // Reset before the editor is cleared, because clearing emits `textChanged` and so runs
        // `refresh`, which should already see the sending as finished.
        self->sending_ = false;
        if (accepted) {
            self->editor_->clear();
        }
        self->refresh();
    });
}

// Colours resolved from the palette are stored in the child widgets, so a switch of appearance has
// to set them again.
void BetaSupportView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        paintAccent();
    }
}

void BetaSupportView::paintAccent() {
    // Secondary texts follow the appearance: their colour is taken again from each new palette.
    for (QWidget* widget : secondary_) {
        applyTextColor(widget, secondaryText(), palette());
    }
    // The send button is the form's prominent one: filled with the kit's control accent.
    QPalette palette = send_->palette();
    // The local `palette` hides the method of that name, hence `this->`. The accent is resolved
    // against the form's palette, not against the button's, which this method itself overwrites.
    QColor accent = AppTheme::controlAccent().resolve(this->palette());
    // The fill alone is compared, since the other two roles set below derive from the same accent.
    // When it already matches, the button is not given a new palette.
    if (palette.color(QPalette::Button) == accent) {
        return;
    }
    palette.setColor(QPalette::Button, accent);
    // The text colour is computed from the fill, so it stays legible if the accent changes.
    palette.setColor(QPalette::ButtonText, readableOn(accent));
    palette.setColor(QPalette::Highlight, accent);
    send_->setPalette(palette);
}

// Derives the whole visible state anew on each call, so callers change a field and then call this
// instead of touching single widgets.
void BetaSupportView::refresh() {
    bool bug = signals_.feedbackIsBug();
    // Does not emit `chosen`, so following the tracker here does not write back to it.
    reportType_->setCurrent(bug ? 1 : 0);
    reportType_->setEnabled(!sending_);
    prompt_->setText(bug ? QStringLiteral("What happened, and what did you expect?")
                         : QStringLiteral("What would make this app better?"));
    editor_->setEnabled(!sending_);
    // Counts the untrimmed text in the same units that `canSend` compares with the limit.
    counter_->setText(QString::number(message().size()) + QStringLiteral("/2000 characters"));
    send_->setText(sending_ ? QStringLiteral("Sending…") : QStringLiteral("Send report"));
    send_->setEnabled(canSend());
    notConfigured_->setVisible(!signals_.configured());
    resultLine_->setText(result_);
    resultLine_->setAccessibleName(result_);
    // The line is hidden while there is no result, so that it takes no room in the layout.
    resultLine_->setVisible(!result_.isEmpty());
}

// Leaves 100 points of the screen free and keeps the result between 360 and 520. A visible height
// of 1080 gives 980, cut to 520; 600 gives 500; 400 gives 300, raised to 360. With no screen the
// 800 is cut to 520 as well.
int feedbackContentHeight(std::optional<int> visibleScreenHeight) {
    int height = visibleScreenHeight ? std::max(*visibleScreenHeight - 100, 360) : 800;
    return std::min(height, 520);
}

// The window goes to the caller, who has to delete it; `OstrelSignals` does so in its destructor,
// before the tracker that the form refers to is gone.
QWidget* makeFeedbackWindow(OstrelSignals& tracker) {
    auto* form = new BetaSupportView(tracker, tracker.appName());

    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("feedbackScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // The viewport, the scroll area and the holder fill no background, so the canvas painted by
    // the window shows through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    auto* holder = new QWidget();
    holder->setAutoFillBackground(false);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(form);
    // The stretch takes up spare height and keeps the form at the top; a form taller than the
    // window scrolls.
    holderLayout->addStretch(1);
    scroll->setWidget(holder);

    WindowCanvas* window =
        ostrelWindowCanvas(scroll, [](QPainter& painter, const QRect& area, const QWidget& widget) {
            // Resolved at each paint and not once, so the canvas follows a change of appearance.
            painter.fillRect(area, AppTheme::canvas().resolve(&widget));
        });
    window->setObjectName(QStringLiteral("feedbackWindow"));
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    // Closing only hides the window. An unfinished message survives, and `showSupport` brings the
    // same window back.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(QStringLiteral("Feedback"));
    OstrelWindowChrome::apply(window);

    QScreen* screen = QGuiApplication::primaryScreen();
    std::optional<int> visible =
        screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt;
    int height = feedbackContentHeight(visible);
    window->setFixedSize(windowWidth, height);
    if (screen != nullptr) {
        QRect area = screen->availableGeometry();
        // Centres the window in the area left free by panels. For an area of 1920 by 1040 at the
        // origin the centre is (959, 519), and a height of 520 puts the corner at (699, 259).
        window->move(area.center() - QPoint(windowWidth / 2, height / 2));
    }
    return window;
}

namespace FeedbackMenuItems {

// The parent owns the action. The tracker is the connection's context object, so the captured
// reference is no longer used once the tracker is destroyed.
QAction* sendFeedback(OstrelSignals& tracker, QObject* parent) {
    auto* action = new QAction(QStringLiteral("Send feedback…"), parent);
    action->setObjectName(QStringLiteral("sendFeedbackAction"));
    QObject::connect(action, &QAction::triggered, &tracker, [&tracker] { tracker.showSupport(false); });
    return action;
}

QAction* reportBug(OstrelSignals& tracker, QObject* parent) {
    auto* action = new QAction(QStringLiteral("Report a bug…"), parent);
    action->setObjectName(QStringLiteral("reportBugAction"));
    QObject::connect(action, &QAction::triggered, &tracker, [&tracker] { tracker.showSupport(true); });
    return action;
}

// The menu becomes the parent of both actions, so they are deleted with it.
void addTo(QMenu* menu, OstrelSignals& tracker) {
    menu->addAction(sendFeedback(tracker, menu));
    menu->addAction(reportBug(tracker, menu));
}

} // namespace FeedbackMenuItems

namespace BetaSupportInformation {

// A missing version or build reads "Unavailable". The values go into one `arg` call, which fills
// the places in a single pass, so a "%2" inside the app name is left as it is.
QString text(const QString& appName, const AppFacts& facts) {
    AppSignalContext context =
        AppSignalContext::make(facts.bundleIdentifier(), facts.shortVersion(), facts.buildVersion());
    return QStringLiteral("App: %1\nVersion: %2\nBuild: %3\nmacOS: %4\nApp architecture: %5")
        .arg(appName, QString::fromStdString(facts.shortVersion().value_or("Unavailable")),
             QString::fromStdString(facts.buildVersion().value_or("Unavailable")),
             QString::fromStdString(context.os), QSysInfo::currentCpuArchitecture());
}

} // namespace BetaSupportInformation

} // namespace ostrel
