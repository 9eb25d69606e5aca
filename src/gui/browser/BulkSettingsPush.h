#pragma once

#include "DbID.h"

#include <QList>
#include <QString>

class Settings;

// Pushes the change of the targets' settings as one undoable bulk settings change with the undo
// text: through the command stack's bulk settings maker, else as a settings change command. A
// failure code the maker throws is logged and nothing is pushed. GUI thread.
void pushBulkSettingsChange(const QList<DbID> &targets, const Settings &change, const QString &text);
