#pragma once

#include "DbID.h"
#include "ImportSettings.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class MUndoCommand;
class QWidget;
class SelectionCommand;
class SelectionList;

// What the rename dialog answers: the rename template, whether child versions are renamed too,
// the first sequence number and the job name.
struct ThumbRenameChoice {
    QString renameTemplate;
    bool childVersions = false;
    int sequence = 1;
    QString jobName;
};

// What the import dialog answers once accepted: its settings and whether a library location
// was chosen.
struct ThumbImportChoice {
    ImportSettings settings;
    bool libraryValid = false;
};

// The commands and dialogs of the thumbnail view's actions that live in the layers above the
// browser (the catalogue edit commands, the defaults command, the rename dialog). Those layers
// install them at start-up; tests install recording doubles. A command maker may throw an int
// failure code, which the view logs. Without a maker the action logs that it is not available and
// does nothing. The import dialog's default is the import layer's dialog. GUI thread only.
struct ThumbViewActionHooks {
    // The new-version command over the acting list; mode 4 current, 5 master, 6 import, 7
    // defaults.
    std::function<SelectionCommand *(const SelectionList &live, const SelectionList &acting, int mode)> newVersion;
    // The HIDs of the container child items of the versions a finalised new-version command
    // made, in its order.
    std::function<QList<HID>(const SelectionCommand &command)> createdVersions;
    // The removal over the working list's records (else the view's selection); keepMasters false
    // lets a master version take its master along, trash sends master files to the trash.
    std::function<SelectionCommand *(const SelectionList &live, bool keepMasters, bool trash,
                                     const SelectionList &working)>
        removeVersion;
    std::function<SelectionCommand *(const SelectionList &acting, const ThumbRenameChoice &choice)> renameVersion;
    std::function<SelectionCommand *(const SelectionList &selection)> stack;
    std::function<SelectionCommand *(const SelectionList &selection)> unstack;
    std::function<SelectionCommand *(const SelectionList &selection)> toggleStack;
    std::function<MUndoCommand *(const QList<DbID> &versions)> setToDefaults;
    // Runs the rename dialog over the acting list modally; none when it was rejected.
    std::function<std::optional<ThumbRenameChoice>(const SelectionList &acting, QWidget *parent)> renameDialog;
    // Runs the import dialog (start path, then the folder it is set to) modally; none when it was
    // rejected.
    std::function<std::optional<ThumbImportChoice>(QWidget *parent, const QString &startPath, const QString &path)>
        importDialog;

    static ThumbViewActionHooks &installed();
};
