/*
 * Builds a setup page once and then refits the same widgets to each state it is given. The
 * constructor lays out the symbol, texts, progress row, error, buttons and note; present fills
 * them in and decides what is visible and enabled, both at construction and on every setState. The
 * buttons look at the stored state when clicked, so they follow the latest one. The canvas and
 * symbol resolve their colours while painting, whereas the coloured labels hold resolved colours
 * in their palettes and are refreshed on palette changes.
 */
#include "Extras/ParakeetOnboarding.hpp"

#include "Controls/KitButton.hpp"
#include "Extras/AudioMenuBarLabel.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/Symbols.hpp"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace ostrel {

/// The large symbol at the top, drawn in the accent colour when painted.
class SymbolView final : public QWidget {
public:
    explicit SymbolView(QWidget* parent) : QWidget(parent) { setFixedSize(46, 46); }
    // Keeps the pointer, not a copy of the text, so the name must outlive the view; present passes
    // string literals. The tint is stored unresolved, to be matched to the appearance at each
    // paint.
    void set(const char* symbol, ThemeColor tint) {
        symbol_ = symbol;
        tint_ = std::move(tint);
        setProperty("symbolName", QString::fromLatin1(symbol));
        update();
    }
    const char* symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(rect(), symbolPixmap(symbol_, width(), tint_.resolve(this), devicePixelRatioF()));
    }

private:
    const char* symbol_ = "mic.fill";
    ThemeColor tint_;
};

namespace {

/// A small spinning indicator of work whose length is not known.
class BusySpinner final : public QWidget {
public:
    explicit BusySpinner(QWidget* parent) : QWidget(parent), timer_(this) {
        setFixedSize(16, 16);
        timer_.setInterval(80);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            // Eight steps of 80 ms make one turn in 640 ms.
            step_ = (step_ + 1) % spokes;
            update();
        });
    }

protected:
    // The timer runs just while the spinner is shown, so hiding the progress row also stops the
    // repaints.
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        QColor ink = palette().color(QPalette::WindowText);
        for (int spoke = 0; spoke < spokes; ++spoke) {
            // The age counts how many steps ago a spoke was the leading one; adding the spoke
            // count keeps the remainder from going negative. At step 2, spoke 2 has age 0 and full
            // opacity, spoke 1 has age 1, and spoke 3 has age 7 and opacity 0.15.
            int age = (step_ - spoke + spokes) % spokes;
            QColor color = ink;
            color.setAlphaF(static_cast<float>(1.0 - 0.85 * age / (spokes - 1)));
            painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
            double angle = 2 * M_PI * spoke / spokes;
            // The spokes run from radius 3.5 to 7; with half the pen width as a round cap they
            // reach 7.9, just inside the 16-pixel square.
            painter.drawLine(QPointF(std::cos(angle) * 3.5, std::sin(angle) * 3.5),
                             QPointF(std::cos(angle) * 7.0, std::sin(angle) * 7.0));
        }
    }

private:
    static constexpr int spokes = 8;
    QTimer timer_;
    int step_ = 0;
};

QLabel* label(QWidget* parent, const char* name, const QFont& font) {
    auto* text = new QLabel(parent);
    text->setObjectName(QString::fromLatin1(name));
    text->setFont(font);
    // The progress and error texts come from the state, so anything resembling markup in them is
    // shown literally.
    text->setTextFormat(Qt::PlainText);
    return text;
}

// Works on a copy of the widget's palette, so roles other than these two keep their colours.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

// This text also serves as the key that present compares with the state's product to choose the
// symbol.
QString ParakeetOnboarding::waveformProduct() {
    return displayName(AudioMenuBarLabel::Product::brisa);
}

ParakeetOnboarding::ParakeetOnboarding(State state, Colors colors, std::function<void()> install,
                                       std::function<void()> continueAction, QWidget* parent)
    : QWidget(parent), colors_(std::move(colors)), install_(std::move(install)),
      continue_(std::move(continueAction)) {
    setObjectName(QStringLiteral("parakeetOnboarding"));

    // The content: at most 540 wide, padded by 40, centred in the space given.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("onboardingContent"));
    // The margins lie inside this widget, so the limit is 620 for 540 of content.
    content->setMaximumWidth(540 + 2 * 40);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(40, 40, 40, 40);
    stack->setSpacing(24);

    symbol_ = new SymbolView(content);
    symbol_->setObjectName(QStringLiteral("symbol"));
    stack->addWidget(symbol_, 0, Qt::AlignLeft);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(10);
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setStyleHint(QFont::Serif);
    serif.setPixelSize(28);
    serif.setWeight(QFont::Medium);
    title_ = label(content, "title", serif);
    headline_ = label(content, "headline", textFont(TextStyle::title3, QFont::Medium));
    description_ = label(content, "description", textFont(TextStyle::body));
    description_->setWordWrap(true);
    description_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    texts->addWidget(title_);
    texts->addWidget(headline_);
    texts->addWidget(description_);
    stack->addLayout(texts);

    progressRow_ = new QWidget(content);
    progressRow_->setObjectName(QStringLiteral("progressRow"));
    auto* progress = new QHBoxLayout(progressRow_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    progress->addWidget(new BusySpinner(progressRow_), 0, Qt::AlignVCenter);
    progressMessage_ = label(progressRow_, "progressMessage", textFont(TextStyle::callout));
    progress->addWidget(progressMessage_, 1, Qt::AlignVCenter);
    stack->addWidget(progressRow_);

    error_ = label(content, "errorText", textFont(TextStyle::callout));
    error_->setWordWrap(true);
    // Lets the user select the error text with the mouse to copy it.
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(error_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(16);
    // Created without text; present gives it one before the constructor ends.
    primary_ = new KitButton(QString(), KitButton::Kind::prominent, colors_.controlAccent, content);
    primary_->setObjectName(QStringLiteral("primaryButton"));
    later_ = new KitButton(QStringLiteral("Set up later"), KitButton::Kind::standard, colors_.controlAccent,
                           content);
    later_->setObjectName(QStringLiteral("laterButton"));
    buttons->addWidget(primary_, 0, Qt::AlignVCenter);
    buttons->addWidget(later_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    note_ = label(content, "internetNote", textFont(TextStyle::caption));
    note_->setWordWrap(true);
    note_->setText(
        QStringLiteral("Internet is needed for the initial download. You can explore the app first and "
                       "set up transcription later."));
    stack->addWidget(note_);

    connect(primary_, &QPushButton::clicked, this, [this] {
        // Chosen at click time: the same button installs or continues according to the state
        // stored last. An empty function makes the click do nothing.
        const auto& action = state_.installed ? continue_ : install_;
        if (action) {
            action();
        }
    });
    connect(later_, &QPushButton::clicked, this, [this] {
        if (continue_) {
            // Postponing the setup runs the same continuation as finishing it, so the host's
            // function cannot tell the two apart by the call alone.
            continue_();
        }
    });

    auto* rows = new QVBoxLayout();
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addStretch(1);
    rows->addWidget(content);
    rows->addStretch(1);
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->addStretch(1);
    // The weight of 100 against 1 on either side gives the content column precedence over the
    // stretches, which share their space equally.
    columns->addLayout(rows, 100);
    columns->addStretch(1);

    applyColors();
    // Present reads its argument rather than the stored state, so it has to come before the move
    // that empties the argument.
    present(state);
    state_ = std::move(state);
}

void ParakeetOnboarding::setState(State state) {
    present(state);
    state_ = std::move(state);
}

// Sets every state-dependent property on each call, so nothing is left over from the state before.
// After a failed download, with an error and not busy, the progress row is hidden, the error
// shows, the main button reads "Try download again" and both buttons are enabled.
void ParakeetOnboarding::present(const State& state) {
    // Any product text other than the waveform product's gets the microphone.
    symbol_->set(state.product == waveformProduct() ? "waveform" : "mic.fill", colors_.accent);
    title_->setText(QStringLiteral("Welcome to Ostrel ") + state.product);
    headline_->setText(state.installed ? QStringLiteral("Parakeet is already on this Mac.")
                                       : QStringLiteral("Set up private transcription."));
    description_->setText(
        state.installed
            ? QStringLiteral("Ostrel Brisa and Ostrel Dovel share the same speech model, so you can use it "
                             "here without downloading another copy.")
            : QStringLiteral("Download Parakeet once to turn speech into text on this Mac. Ostrel Brisa and "
                             "Ostrel Dovel will both use it, and your audio stays on this Mac."));
    progressRow_->setVisible(state.busy);
    // Filled in even while the row is hidden; an empty message falls back to a general one.
    progressMessage_->setText(state.message.isEmpty() ? QStringLiteral("Preparing Parakeet…")
                                                      : state.message);
    error_->setVisible(state.error.has_value());
    error_->setText(state.error.value_or(QString()));
    if (state.installed) {
        primary_->setText(QStringLiteral("Continue"));
    } else {
        primary_->setText(state.error ? QStringLiteral("Try download again")
                                      : QStringLiteral("Download Parakeet"));
    }
    // The button's texts differ in length, so the layout is told to ask for its size again.
    primary_->updateGeometry();
    later_->setVisible(!state.installed);
    note_->setVisible(!state.installed);
    // Both buttons are disabled while busy, so a second installation cannot be started from here
    // during the first.
    primary_->setEnabled(!state.busy);
    later_->setEnabled(!state.busy);
}

// Needs the three labels to exist, which is why the constructor calls it after building them.
void ParakeetOnboarding::applyColors() {
    setTextColor(description_, secondaryText().resolve(QApplication::palette()));
    setTextColor(note_, secondaryText().resolve(QApplication::palette()));
    setTextColor(error_, AppTheme::warning().resolve(QApplication::palette()));
}

void ParakeetOnboarding::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        // Setting the labels' palettes sends change events to the labels, not to this widget, so
        // this does not call itself again.
        applyColors();
    }
    QWidget::changeEvent(event);
}

void ParakeetOnboarding::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), colors_.canvas.resolve(this));
}

} // namespace ostrel
