#pragma once

#include "Uninstall/KeltoApplicationAccess.hpp"
#include "Uninstall/KeltoApplicationItems.hpp"

#include <QRectF>
#include <QStyledItemDelegate>

namespace ostrel {

class KeltoIconCache;
class KeltoModel;
class KeltoSelectionFades;

/// Where the parts of one application row are.
struct KeltoApplicationRowLayout {
    QRectF card;
    QRectF toggle; ///< the select area: everything left of the details button
    QRectF check;
    QRectF icon;
    QRectF name;
    QRectF version;
    QRectF size;
    QRectF marks; ///< the open dot and the lock, right-aligned before the size
    QRectF details;
};

/// Paints the rows of the Uninstall list (applications, the shortcut group, shortcuts) from the
/// model's fields, with the keyboard focus and the selected fill's fade, and turns clicks into the
/// rows' actions: the select area toggles the application, the details button opens its review,
/// the group row expands or collapses the shortcuts.
class KeltoApplicationDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    KeltoApplicationDelegate(const KeltoModel& model, KeltoApplicationItems& items, KeltoIconCache& icons,
                             const KeltoSelectionFades& fades, KeltoApplicationRowActions actions,
                             QObject* parent = nullptr);

    static KeltoApplicationRowLayout applicationLayout(const QRect& rect);
    /// The disclosure area of the group row.
    static QRectF groupToggle(const QRect& rect);
    /// Where the group row draws its chevron and `title`.
    static QRectF groupDisclosure(const QRect& rect, const QString& title);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    void paintApplication(QPainter& painter, const QStyleOptionViewItem& option,
                          const KeltoApplicationItems::Row& row) const;
    void paintGroup(QPainter& painter, const QStyleOptionViewItem& option,
                    const KeltoApplicationItems::Row& row) const;
    void paintShortcut(QPainter& painter, const QStyleOptionViewItem& option,
                       const KeltoApplicationItems::Row& row) const;
    void paintFocus(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                    const KeltoApplicationItems::Row& row) const;

    const KeltoModel& model_;
    KeltoApplicationItems& items_;
    KeltoIconCache& icons_;
    const KeltoSelectionFades& fades_;
    KeltoApplicationRowActions actions_;
};

} // namespace ostrel
