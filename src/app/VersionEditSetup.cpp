/*
 * Fills the hooks of the shared ThumbViewActionHooks object with lambdas that build the
 * catalogue's edit commands. Renaming is split over two hooks: renameDialog gathers a
 * ThumbRenameChoice from the user, and renameVersion turns such a choice into a command. The
 * command hooks only allocate and return the command; they do not execute it themselves.
 */
#include "VersionEditSetup.h"

#include "RenameDialog.h"
#include "RenameVersionCommand.h"
#include "StackCommands.h"
#include "StartupSteps.h"
#include "ThumbViewActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

void installVersionEditCommands()
{
    startupStep("ThumbViewActionHooks::stacks");
    // Bound by reference, so the assignments below change the installed object and not a copy.
    ThumbViewActionHooks &actions = ThumbViewActionHooks::installed();
    actions.renameVersion = [](const SelectionList &acting, const ThumbRenameChoice &choice) -> SelectionCommand * {
        return new RenameVersionCommand(acting, MString(choice.renameTemplate), choice.childVersions, choice.sequence,
                                        choice.jobName);
    };
    actions.renameDialog = [](const SelectionList &acting, QWidget *parent) -> std::optional<ThumbRenameChoice> {
        RenameDialog dialog(acting, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // The four widgets are the dialog's answer.
        ThumbRenameChoice choice;
        // findChild looks widgets up by object name and gives null when none matches. Each result
        // is dereferenced at once, so a widget renamed in the dialog must be renamed here too.
        choice.renameTemplate = dialog.findChild<QLineEdit *>(QStringLiteral("renameStringEdit"))->text();
        choice.childVersions = dialog.findChild<QCheckBox *>(QStringLiteral("childVersionsCheck"))->isChecked();
        choice.sequence = dialog.findChild<QSpinBox *>(QStringLiteral("seqSpinBox"))->value();
        choice.jobName = dialog.findChild<QComboBox *>(QStringLiteral("m_JobNameCombo"))->currentText();
        return choice;
    };
    actions.stack = [](const SelectionList &selection) -> SelectionCommand * { return new StackCommand(selection); };
    actions.unstack = [](const SelectionList &selection) -> SelectionCommand * { return new UnStackCommand(selection); };
    actions.toggleStack = [](const SelectionList &selection) -> SelectionCommand * {
        return new ToggleStackCommand(selection);
    };
}
