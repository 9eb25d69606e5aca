#pragma once

class DbID;
class QString;
class Settings;

// A version's metadata reload as one undoable "Reload Metadata" step on the command stack: the
// stored values of the listed options go (those the version holds and the reload does not set),
// the reloaded metadata layer is applied with its lists replaced whole, and the step is pushed as
// a settings change. False when the version cannot be had or the stack refused the change.
bool applyMetadataReload(const DbID &version, const Settings &change, const QString &undoText,
                         const QString &deletionList);
