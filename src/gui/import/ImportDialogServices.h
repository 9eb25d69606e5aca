#pragma once

#include "DbID.h"

#include <QString>

#include <functional>
#include <optional>

class QAbstractItemModel;
class QModelIndex;
class QObject;
class QWidget;

// The catalogue picker the import dialog opens (the catalog chooser's dialog, a later window
// layer): window-modal, titled as asked, opened at a container when that is valid. It answers the
// container last selected and its path ("/<catalogue name>/<folder>..."), or nothing when the user
// left it. The layer of the chooser installs it at start-up; without one there is nothing to pick.
struct ImportCataloguePicker {
    struct Choice {
        DbID container;
        QString path;
    };
    using Pick = std::function<std::optional<Choice>(QWidget *parent, const QString &title, const DbID &start)>;
    static Pick &installed();
};

// The settings presets as the import dialog's preset chooser shows them (the presets controller
// and its tree model, later layers). A preset's relative path starts with the name of the tree's
// root, as the presets controller gives it. The presets layer installs them at start-up; without
// them the chooser is empty and stored presets are dropped.
struct ImportPresetTree {
    struct Preset {
        QString name;
        QString relativePath;
    };
    // A new model of the preset tree, owned by the parent; column 0 holds the names.
    std::function<QAbstractItemModel *(QObject *parent)> makeModel;
    // The preset or folder at an index of such a model.
    std::function<std::optional<Preset>(const QModelIndex &index)> presetAt;
    // The preset at a relative path, or nothing when it is gone.
    std::function<std::optional<Preset>(const QString &relativePath)> find;
    static ImportPresetTree &installed();
};
