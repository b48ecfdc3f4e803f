/*
 * Shows a path in a frameless, read-only text field without scroll bars, which starts one line
 * high and sets its own height again whenever a resize changes the wrapping.
 */
#include "CleanUp/KeltoSelectablePath.hpp"

#include "CleanUp/KeltoReviewAccessibility.hpp"

#include <QTextDocument>

namespace ostrel {

KeltoSelectablePath::KeltoSelectablePath(const QString& path, const QFont& font, QWidget* parent)
    : QPlainTextEdit(path, parent) {
    keltoInstallReviewAccessibility();
    setObjectName(QStringLiteral("detailPath"));
    setReadOnly(true);
    setFont(font);
    setFrameShape(QFrame::NoFrame);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    setFixedHeight(QFontMetrics(font).height() + 2);
}

void KeltoSelectablePath::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // For a QPlainTextEdit the document height counts lines, not pixels, hence the multiplication:
    // 3 lines at a spacing of 15 give 47. Setting the height triggers another resize event, and
    // the comparison below ends that loop once the height fits.
    const int lines = std::max(1, static_cast<int>(document()->size().height()));
    const int height = lines * QFontMetrics(font()).lineSpacing() + 2;
    if (height != this->height()) {
        setFixedHeight(height);
    }
}

} // namespace ostrel
