/*
 * Has the installed maker build one command for all targets and pushes it on the commander;
 * without a maker, or when it returns null, nothing is pushed.
 */
#include "BulkSettingsPush.h"

#include "Commander.h"
#include "CommanderNeighbours.h"
#include "MCommand.h"
#include "Settings.h"

#include <QDebug>

void pushBulkSettingsChange(const QList<DbID> &targets, const Settings &change, const QString &text)
{
    try {
        const auto &makeBulk = CommanderNeighbours::installed().makeBulkSettingsChange;
        if (!makeBulk) {
            qDebug().noquote() << QStringLiteral("%1: no bulk settings command is installed").arg(text);
            return;
        }
        if (MCommand *command = makeBulk(targets, change, text, QString()))
            Commander::the()->push(command);
    } catch (int code) {
        // Exceptions of types other than int pass on to the caller.
        qDebug().noquote() << QStringLiteral("%1 command failed %2").arg(text).arg(code);
    }
}
