#pragma once

#include "DbID.h"
#include "MCommand.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class BulkSettingsChangedCmd;
class Settings;

// The changes of many versions whose new settings depend on each version: the versions are
// grouped by what they receive and each group gets one bulk settings command, which does its
// catalogue work while it is made. So the whole change is written when the composite's
// constructor returns; undo and redo replay the bulk commands (undo last to first), every one of
// them even after one failed. A composite without bulk commands is a valid step that does
// nothing. None of them merges. GUI thread only.
class CompositeBulkCommand : public MCommand
{
public:
    ~CompositeBulkCommand() override;
    // True when every bulk command's replay succeeded.
    bool redo() override;
    bool undo() override;
    // The bulk commands in the order built (tests look at their texts).
    const std::vector<std::unique_ptr<BulkSettingsChangedCmd>> &parts() const { return m_parts; }

protected:
    CompositeBulkCommand();
    // Builds one bulk command for the group with the settings (copied) and the text; nothing for
    // an empty group.
    void addPart(const QList<DbID> &versions, const Settings &settings, const QString &text);

private:
    std::vector<std::unique_ptr<BulkSettingsChangedCmd>> m_parts;
};

// Applies each version's default settings (defaultsNames): one bulk command per defaults file in
// name order, with the text "Apply default: " and the name, which makes the bulk command replace
// the settings. A file that is missing gives the factory defaults ("Factory Defaults"); one that
// does not load leaves its versions as they are. Every applied default has "hasSettings" false.
class SetToDefaultsCommand : public CompositeBulkCommand
{
public:
    explicit SetToDefaultsCommand(const QList<DbID> &versions);
};

// Pastes settings that hold lens-profile keys (make, model, lens, focal length): each version
// gets the pasted settings with its own stored keys completed by the pasted ones, and the lens
// database's distortion coefficients (warpa, warpb, warpc) of that camera, lens and focal length,
// looked up once per distinct key, unless the paste holds them. A version whose keys stay
// incomplete gets the paste unchanged; a version that has no live row gets nothing. A failing
// query builds nothing at all.
class PasteLensCommand : public CompositeBulkCommand
{
public:
    PasteLensCommand(const QList<DbID> &versions, const Settings *pasted);
};

// Steps an integer option of each version's main layer by the step from its stored value: one
// bulk command per distinct value, in ascending order, with the text. "autorotate" wraps into
// 0 to 3, and a version without a stored rotation turns from 0, the option's default; a version
// without a stored value of another option keeps it. A failing query builds nothing at all.
class IncrementalChangeCommand : public CompositeBulkCommand
{
public:
    IncrementalChangeCommand(const QList<DbID> &versions, const QString &option, int step, const QString &text);
};
