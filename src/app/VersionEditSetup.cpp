#include "VersionEditSetup.h"

#include "RenameVersionCommand.h"
#include "StackCommands.h"
#include "StartupSteps.h"
#include "ThumbViewActions.h"

void installVersionEditCommands()
{
    startupStep("ThumbViewActionHooks::stacks");
    ThumbViewActionHooks &actions = ThumbViewActionHooks::installed();
    // Rename Version waits for the rename dialog as well.
    actions.renameVersion = [](const SelectionList &acting, const ThumbRenameChoice &choice) -> SelectionCommand * {
        return new RenameVersionCommand(acting, MString(choice.renameTemplate), choice.childVersions, choice.sequence,
                                        choice.jobName);
    };
    actions.stack = [](const SelectionList &selection) -> SelectionCommand * { return new StackCommand(selection); };
    actions.unstack = [](const SelectionList &selection) -> SelectionCommand * { return new UnStackCommand(selection); };
    actions.toggleStack = [](const SelectionList &selection) -> SelectionCommand * {
        return new ToggleStackCommand(selection);
    };
}
