#pragma once

// A button of the sidebar: one section of the window. The current section's button is heard as
// selected, a button that is not a check box and that a press never turns off.

#include <QToolButton>

namespace ostrel {

class KeltoSectionButton final : public QToolButton {
    Q_OBJECT
public:
    explicit KeltoSectionButton(QWidget* parent = nullptr);

    bool isCurrent() const { return current_; }
    void setCurrent(bool current);

private:
    bool current_ = false;
};

} // namespace ostrel
