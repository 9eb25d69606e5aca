#pragma once

class DbID;
class QString;
class Settings;

// A version's metadata reload as one undoable "Reload Metadata" step on the command stack: a bulk
// settings change of the version with the reloaded metadata layer, which takes away the stored
// values of the listed options that the reload does not set (the list as the master gives it:
// names in double quotes, separated by commas). False when the version has no live row or the
// stack refused the change.
bool applyMetadataReload(const DbID &version, const Settings &change, const QString &undoText,
                         const QString &deletionList);
