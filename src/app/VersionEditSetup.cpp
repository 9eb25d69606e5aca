#include "VersionEditSetup.h"

#include "StackCommands.h"
#include "StartupSteps.h"
#include "ThumbViewActions.h"

void installVersionEditCommands()
{
    startupStep("ThumbViewActionHooks::stacks");
    ThumbViewActionHooks &actions = ThumbViewActionHooks::installed();
    actions.stack = [](const SelectionList &selection) -> SelectionCommand * { return new StackCommand(selection); };
    actions.unstack = [](const SelectionList &selection) -> SelectionCommand * { return new UnStackCommand(selection); };
    actions.toggleStack = [](const SelectionList &selection) -> SelectionCommand * {
        return new ToggleStackCommand(selection);
    };
}
