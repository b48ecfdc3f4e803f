#pragma once

// How far each History row's original location is open while it opens or closes.

#include "OstrelPlatform/Uuid.hpp"

#include <QObject>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QVariantAnimation;

namespace ostrel {

class KeltoTween;

/// The openness of the rows whose original location is opening or closing, from 0 (closed) to 1
/// (open). Each change plays the sections' ease-out of 120 ms from where the row is to its new
/// end, so a row closed while it opens turns back from where it is; a row at rest has no entry,
/// and its openness is exactly its expanded state. Only the rows in motion are kept, so a long
/// list costs nothing.
class KeltoHistoryMotion final : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMs = 120;

    explicit KeltoHistoryMotion(QObject* parent = nullptr);
    ~KeltoHistoryMotion() override;

    /// Moves the row of `id` towards open or closed, from its current openness or, when it is at
    /// rest, from `from`; at once when not `animated`.
    void move(const Uuid& id, double from, bool open, bool animated);
    /// The openness of a row in motion; nothing for a row at rest.
    std::optional<double> openness(const Uuid& id) const;
    /// Stops the rows for which `keep` is false, leaving them at rest.
    void keepOnly(const std::function<bool(const Uuid&)>& keep);
    bool idle() const { return moving_.empty(); }
    /// The animation of a row in motion, for tests to read and step; null for a row at rest.
    QVariantAnimation* animation(const Uuid& id) const;

signals:
    /// The row's openness changed, or it came to rest.
    void moved(const Uuid& id);

private:
    KeltoTween* tween(const Uuid& id) const;
    void settle(const Uuid& id);

    std::vector<std::pair<Uuid, KeltoTween*>> moving_;
};

} // namespace ostrel
