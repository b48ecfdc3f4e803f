#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace ostrel {

class KitButton;

/// The first-run screen of the maker's speech applications: it welcomes the user and offers to
/// download the Parakeet speech model, or to continue when the model is already present. It only
/// shows what its host gives it and calls the host's two actions back; the download, its progress
/// sentence and its error belong to the host, which moves the view through its situations with
/// `setState` (the view is updated in place, never rebuilt).
class ParakeetOnboarding final : public QWidget {
    Q_OBJECT
public:
    struct State {
        QString product; ///< the host's product name, shown after the brand word
        bool installed = false;
        bool busy = false;
        QString message; ///< the progress sentence while busy (may be empty)
        std::optional<QString> error;
    };
    struct Colors {
        ThemeColor canvas;
        ThemeColor accent;        ///< the large symbol
        ThemeColor controlAccent; ///< the controls
    };

    ParakeetOnboarding(State state, Colors colors, std::function<void()> install,
                       std::function<void()> continueAction, QWidget* parent = nullptr);

    const State& state() const { return state_; }
    void setState(State state);

    /// The product name that shows the waveform instead of the microphone.
    static QString waveformProduct();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void present(const State& state);
    void applyColors();

    State state_;
    Colors colors_;
    std::function<void()> install_;
    std::function<void()> continue_;

    class SymbolView* symbol_;
    QLabel* title_;
    QLabel* headline_;
    QLabel* description_;
    QWidget* progressRow_;
    QLabel* progressMessage_;
    QLabel* error_;
    KitButton* primary_;
    KitButton* later_;
    QLabel* note_;
};

} // namespace ostrel
