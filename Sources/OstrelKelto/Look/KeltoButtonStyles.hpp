#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <string>

class QAbstractButton;
class QVariantAnimation;

namespace ostrel {

/// The painter behind the application's three button looks. It is attached to a button as an
/// event filter, draws the button in place of the widget style and follows hover and press; the
/// button keeps its own clicks, shortcuts, tooltips and accessibility. Each button is reached by
/// Tab, gets the kit's focus ring around its rounded shape, and is named by its tooltip while it
/// has no title and no accessible name of its own.
class KeltoButtonPainter : public QObject {
    Q_OBJECT
public:
    enum class Kind { tool, action, card };

    Kind kind() const { return kind_; }
    /// The fill's share of the raised colour, from 0 (surface) to 1 (raised), as last painted.
    double hoverProgress() const { return progress_; }
    bool hovered() const { return hovered_; }
    /// The opacity the button is drawn with in its current state.
    double opacity() const;

    /// The painter of a button, if it has one.
    static KeltoButtonPainter* of(const QAbstractButton* button);

protected:
    KeltoButtonPainter(QAbstractButton* button, Kind kind, int animationMs);
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void paint() = 0;
    /// The button was resized.
    virtual void shapeChanged() {}
    QAbstractButton* button() const { return button_; }

private:
    void setHovered(bool hovered);
    void nameAfterToolTip();

    QAbstractButton* button_;
    Kind kind_;
    int animationMs_;
    bool hovered_ = false;
    double progress_ = 0;
    QVariantAnimation* animation_ = nullptr;
    QString derivedName_;
};

/// Sidebar, header and small tool buttons: a 13-pixel medium label (or the font the caller sets
/// after applying the style) at least 34 by 34 pixels with 10 pixels on each side, in the accent
/// when selected, on a rounded fill that is raised when selected, hovered or pressed; drawn at
/// 0.42 opacity when disabled. A symbol given by name is drawn in the label's colour.
class KeltoToolStyle final : public KeltoButtonPainter {
    Q_OBJECT
public:
    static KeltoToolStyle* apply(QAbstractButton* button, bool selected = false, std::string symbol = {});
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    void setSymbol(std::string symbol);
    const std::string& symbol() const { return symbol_; }

protected:
    void paint() override;

private:
    KeltoToolStyle(QAbstractButton* button, bool selected, std::string symbol);
    bool selected_;
    std::string symbol_;
};

/// The destructive action buttons (Move to Trash, Uninstall): white 14-pixel semibold label, 20
/// pixels on each side, 44 high, on the destructive red in a capsule; 0.35 opacity when disabled,
/// 0.8 while pressed.
class KeltoActionStyle final : public KeltoButtonPainter {
    Q_OBJECT
public:
    static KeltoActionStyle* apply(QAbstractButton* button, std::string symbol = {});
    void setSymbol(std::string symbol) { symbol_ = std::move(symbol); }
    /// Makes the button wide enough for its label again (after its text changed).
    void fit();

protected:
    void paint() override;
    void shapeChanged() override;

private:
    KeltoActionStyle(QAbstractButton* button, std::string symbol);
    std::string symbol_;
};

/// The Clean Up cards: the button's child widgets on a rounded fill (radius 22) that is raised
/// while hovered or pressed. The style sets no font, colour or opacity.
class KeltoCardStyle final : public KeltoButtonPainter {
    Q_OBJECT
public:
    static KeltoCardStyle* apply(QAbstractButton* button);

protected:
    void paint() override;

private:
    explicit KeltoCardStyle(QAbstractButton* button);
};

} // namespace ostrel
