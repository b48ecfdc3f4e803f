#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <QPushButton>

namespace ostrel {

/// A large push button of the kit: prominent (filled with its tint, white text) or standard
/// (the palette's button colour with a thin border). Colours are resolved when it is painted, so
/// a change of appearance only repaints it. It draws no focus ring.
class KitButton final : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { prominent, standard };

    KitButton(const QString& text, Kind kind, ThemeColor tint, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    void setTint(ThemeColor tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    ThemeColor tint_;
};

} // namespace ostrel
