#pragma once

#include <QKeySequence>
#include <QString>

// The copy sets' hot keys as the main window sees them: the copy-set store implements it and
// src/app installs it with MarletMainWindow::setCopySetHotkeys. A copy set is named "CopySet|"
// followed by its display name. GUI thread.
class CopySetHotkeys
{
public:
    virtual ~CopySetHotkeys() = default;
    // Whether a copy set has the key; userName becomes its name then.
    virtual bool hotkeyInUse(const QKeySequence &key, QString &userName) = 0;
    // The name of the copy set with the key, or empty.
    virtual QString copySetNameForHotkey(const QKeySequence &key) = 0;
    // Binds the key to the copy set of that display name (an empty key takes its key away).
    virtual void setHotkeyForCopySet(const QString &name, const QKeySequence &key) = 0;
};
