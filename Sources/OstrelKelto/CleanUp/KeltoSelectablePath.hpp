#pragma once

#include <QPlainTextEdit>

namespace ostrel {

/// A path that can be selected and copied, wrapped anywhere, as tall as its lines. Assistive
/// technology reads it as static text.
class KeltoSelectablePath final : public QPlainTextEdit {
    Q_OBJECT
public:
    KeltoSelectablePath(const QString& path, const QFont& font, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace ostrel
