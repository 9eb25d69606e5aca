#include "BulkSettingsPush.h"

#include "Commander.h"
#include "CommanderNeighbours.h"
#include "MCommand.h"
#include "Settings.h"
#include "SettingsChangedCmd.h"

#include <QDebug>

void pushBulkSettingsChange(const QList<DbID> &targets, const Settings &change, const QString &text)
{
    try {
        MUndoCommand *command = nullptr;
        if (const auto &makeBulk = CommanderNeighbours::installed().makeBulkSettingsChange)
            command = makeBulk(targets, change, text, QString());
        else
            command = new SettingsChangedCmd(targets, new Settings(change), text, {});
        if (command)
            Commander::the()->push(command);
    } catch (int code) {
        qDebug().noquote() << QStringLiteral("%1 command failed %2").arg(text).arg(code);
    }
}
