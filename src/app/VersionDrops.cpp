#include "VersionDrops.h"

#include "CopyMoveVersionCommand.h"
#include "DirectoryView.h"
#include "StartupSteps.h"

#include <memory>

void installVersionDrops()
{
    startupStep("DirectoryView::versionDrops");
    DirectoryView::setVersionDropCommandMaker(
        [](const SelectionList &versions, const DbID &container, bool move) -> MUndoCommand * {
            // Placements that leave a stack together arrive together, in a stack of their own.
            auto command = std::make_unique<CopyMoveVersionCommand>(versions, container, true, move);
            command->finalize();
            return command.release();
        });
}
