/*
 * Keeps a table of actions with the conditions each depends on, and switches them between greyed
 * and usable. require() only adds to the table; a later apply() asks the conditions and calls
 * grey() or giveBack(), so a new requirement has no effect until then. The greyed mark and the
 * texts to put back are properties of the action itself, so isGreyed() needs no table.
 * offerQueues() stands apart and works straight on a menu's entry.
 */
#include "CommandAvailability.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

#include <vector>

namespace {

const char *const kGreyedProperty = "lumoraNotAvailable";
const char *const kToolTipProperty = "lumoraToolTipBefore";
const char *const kStatusTipProperty = "lumoraStatusTipBefore";

struct Requirement
{
    QPointer<QAction> action;
    std::vector<std::function<bool()>> seams;
    QMetaObject::Connection guard;
};

std::vector<Requirement> &requirements()
{
    static std::vector<Requirement> all;
    return all;
}

void grey(Requirement &requirement)
{
    QAction *action = requirement.action;
    // Only the first greying saves the texts; a repeated apply() would otherwise save the
    // not-available text over the real ones.
    if (!action->property(kGreyedProperty).toBool()) {
        action->setProperty(kToolTipProperty, action->property("toolTip"));
        action->setProperty(kStatusTipProperty, action->statusTip());
        action->setProperty(kGreyedProperty, true);
    }
    action->setToolTip(CommandAvailability::notAvailableText());
    action->setStatusTip(CommandAvailability::notAvailableText());
    // Disabled explicitly, so that enabling its group leaves it greyed; the guard takes back an
    // enabling of the action itself (the window enables its commands as the hot version changes).
    action->setEnabled(false);
    // One connection serves however often the action is greyed. Its own setEnabled(false) emits
    // changed again, but the action is disabled by then, so the nested call does nothing.
    if (!requirement.guard)
        requirement.guard = QObject::connect(action, &QAction::changed, action, [action] {
            if (action->isEnabled() && action->property(kGreyedProperty).toBool())
                action->setEnabled(false);
        });
}

void giveBack(Requirement &requirement)
{
    QAction *action = requirement.action;
    if (requirement.guard) {
        QObject::disconnect(requirement.guard);
        requirement.guard = {};
    }
    // An action that is not greyed keeps the enabled state its window gave it.
    if (!action->property(kGreyedProperty).toBool())
        return;
    action->setProperty(kGreyedProperty, false);
    action->setToolTip(action->property(kToolTipProperty).toString());
    action->setStatusTip(action->property(kStatusTipProperty).toString());
    action->setEnabled(true);
}

} // namespace

namespace CommandAvailability {

void require(QAction *action, std::function<bool()> seamInstalled)
{
    if (!action || !seamInstalled)
        return;
    for (Requirement &requirement : requirements()) {
        if (requirement.action == action) {
            requirement.seams.push_back(std::move(seamInstalled));
            return;
        }
    }
    Requirement made;
    made.action = action;
    made.seams.push_back(std::move(seamInstalled));
    requirements().push_back(std::move(made));
}

void apply()
{
    auto &all = requirements();
    // Actions that went with their windows leave the table.
    std::erase_if(all, [](const Requirement &requirement) { return requirement.action.isNull(); });
    // The seams run inside this loop, so they must not call require(), which could move the
    // entries.
    for (Requirement &requirement : all) {
        bool installed = true;
        // With answers true, false, true the third seam is not asked and the action is greyed.
        for (const auto &seam : requirement.seams)
            installed = installed && seam();
        if (installed) {
            giveBack(requirement);
            continue;
        }
        grey(requirement);
        // The menus that hold it show its tooltip, which says why it is grey.
        for (QObject *holder : requirement.action->associatedObjects())
            showToolTips(qobject_cast<QMenu *>(holder));
    }
}

bool isGreyed(const QAction *action)
{
    return action && action->property(kGreyedProperty).toBool();
}

QString notAvailableText()
{
    return QCoreApplication::translate("CommandAvailability", "Not available yet");
}

void showToolTips(QMenu *menu)
{
    if (menu)
        menu->setToolTipsVisible(true);
}

void offerQueues(QMenu &queues, bool sending, const QString &noQueue)
{
    QAction *entry = queues.menuAction();
    const bool empty = queues.actions().isEmpty();
    entry->setEnabled(sending && !empty);
    // Sending is tested first: with sending false and no queues the tooltip is the not-available
    // text, not noQueue.
    entry->setToolTip(!sending ? notAvailableText() : empty ? noQueue : QString());
    if (auto *parent = qobject_cast<QMenu *>(queues.parent()))
        showToolTips(parent);
}

QList<QAction *> requiredActions()
{
    QList<QAction *> actions;
    // Actions destroyed since the last apply() are still in the table and are skipped.
    for (const Requirement &requirement : requirements())
        if (requirement.action)
            actions << requirement.action;
    return actions;
}

} // namespace CommandAvailability
