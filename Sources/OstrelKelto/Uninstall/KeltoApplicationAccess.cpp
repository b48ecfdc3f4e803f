/*
 * Describes a row of the application list for keyboard and assistive use as a name, a description
 * and actions with their rectangles. keltoApplicationRowFacts looks up the row behind the index
 * and branches on its kind: applications and the shortcut group get controls, a shortcut gets text
 * alone. The rectangles come from KeltoApplicationDelegate's static layout functions, so they
 * match what it paints and hit-tests. The model is read afresh on each call and nothing is kept
 * between calls.
 */
#include "Uninstall/KeltoApplicationAccess.hpp"

#include "Look/KeltoSectionTexts.hpp"
#include "OstrelKelto/KeltoModel.hpp"
#include "Uninstall/KeltoApplicationDelegate.hpp"

namespace ostrel {
namespace {

RowFacts applicationFacts(const KeltoModel& model, const KeltoApplication& app, const QRect& rect,
                          const KeltoApplicationRowActions& actions) {
    const bool selected = model.selectedApps().count(keltoApplicationKey(app.url)) != 0;
    const bool locked = app.isProtected();
    const KeltoApplicationRowLayout parts = KeltoApplicationDelegate::applicationLayout(rect);
    RowFacts facts;
    facts.name = QString::fromStdString(app.name);
    facts.description = keltoApplicationRowDescription(model, app);
    // A protected application leaves facts.checked and facts.toggle untouched, so select.press
    // below stays empty too.
    if (!locked) {
        facts.checked = selected;
        // The lambda owns copies of the callback and the application, because `app` refers into a
        // row that may be replaced before the lambda runs.
        facts.toggle = [toggle = actions.toggle, app] { toggle(app); };
    }
    facts.open = [open = actions.open, app] { open(app); };

    // Select is pushed first and details second: their positions must equal keltoSelectControl (0)
    // and keltoDetailsControl (1), which the delegate compares with the focus ring.
    RowControl select;
    select.name = keltoApplicationToggleLabel(app, selected);
    select.rect = parts.toggle.toAlignedRect();
    select.enabled = !locked;
    select.checked = selected;
    select.press = facts.toggle;
    facts.controls.push_back(std::move(select));

    RowControl details;
    details.name = QStringLiteral("Details for ") + facts.name;
    details.rect = parts.details.toAlignedRect();
    details.press = facts.open;
    facts.controls.push_back(std::move(details));
    return facts;
}

RowFacts groupFacts(const KeltoApplicationItems& items, const KeltoApplicationItems::Row& row,
                    const QRect& rect, const KeltoApplicationRowActions& actions) {
    RowFacts facts;
    facts.name = keltoShortcutGroupTitle(row.shortcutCount);
    facts.open = actions.toggleShortcuts;
    RowControl disclosure;
    disclosure.name = facts.name;
    disclosure.rect = KeltoApplicationDelegate::groupDisclosure(rect, facts.name).toAlignedRect();
    disclosure.expanded = items.shortcutsExpanded();
    disclosure.press = actions.toggleShortcuts;
    facts.controls.push_back(std::move(disclosure));
    return facts;
}

} // namespace

// An open, unprotected application with version 2.1 gives "2.1, App is open, " followed by the
// size text. An empty version is skipped, so no stray comma appears.
QString keltoApplicationRowDescription(const KeltoModel& model, const KeltoApplication& app) {
    QStringList texts;
    if (!app.version.empty()) {
        texts << QString::fromStdString(app.version);
    }
    if (app.running) {
        texts << QStringLiteral("App is open");
    }
    if (app.isProtected()) {
        texts << QStringLiteral("Protected");
    }
    texts << keltoApplicationSizeText(app.url, model.pendingSizes(), model.applicationSizes());
    return texts.join(QStringLiteral(", "));
}

RowFacts keltoApplicationRowFacts(const KeltoModel& model, const KeltoApplicationItems& items,
                                  const QModelIndex& index, const QRect& rect,
                                  const KeltoApplicationRowActions& actions) {
    const KeltoApplicationItems::Row* row = items.row(index);
    if (row == nullptr) {
        return {};
    }
    switch (row->kind) {
    case KeltoApplicationItems::Kind::application:
        return applicationFacts(model, row->app, rect, actions);
    case KeltoApplicationItems::Kind::shortcutGroup:
        return groupFacts(items, *row, rect, actions);
    case KeltoApplicationItems::Kind::shortcut:
        break;
    }
    // Listed only to say that they stay: no action.
    RowFacts facts;
    facts.name = QString::fromStdString(row->shortcut.name());
    facts.description = keltoShortcutNote(row->shortcut);
    return facts;
}

} // namespace ostrel
