#pragma once

#include <QString>

#include <functional>

class QAction;
class QMenu;

// The commands whose work another part of the program brings: each names the seam it needs, and
// while that seam is empty in the running program the command is greyed, its tooltip and status
// tip saying that it is not available yet, and it stays greyed whatever enables its group or
// window later. The start-up applies the table once it has filled the seams it can (a part that
// installs its seam later applies it again); until then nothing is greyed, so tests that install
// doubles see the commands as they are. GUI thread.
namespace CommandAvailability {

// The action needs the seam: it is available exactly while seamInstalled() answers true. An
// action may be required more than once; it is available when every seam it needs is filled.
void require(QAction *action, std::function<bool()> seamInstalled);
// Greys the actions whose seams are empty and gives back those whose seams are filled.
void apply();
// Whether apply() found one of the action's seams empty.
bool isGreyed(const QAction *action);
// The tooltip of a greyed command.
QString notAvailableText();
// The menu shows its entries' tooltips, so a greyed entry says why.
void showToolTips(QMenu *menu);
// Every action required so far, in the order of their first requirement.
QList<QAction *> requiredActions();
// A menu of queues to send to, built afresh at each showing: greyed as not available when the
// sending is not, greyed with the given reason when it lists no queue, enabled otherwise; its
// parent menu shows the reason.
void offerQueues(QMenu &queues, bool sending, const QString &noQueue);

} // namespace CommandAvailability
