#pragma once

#include "Prompter.h"

// The program's prompter: the GUI prompter, whose remembered warnings and information boxes are
// the program's own warning dialog (CWarningDialog, CDualWarningDialog) instead of message boxes.
// Both keep the user's "do not show again" under "WarningDialog/<key>/ShowWarning", so a key
// silenced in either stays silenced. A question from a worker is shown on the GUI thread as the
// GUI prompter's are.
class WidgetPrompter : public GuiPrompter
{
public:
    // An empty key is a box shown every time.
    void tellInformationBox(const QString &heading, const QString &text, const QString &doNotShowKey,
                            QWidget *parent) override;
    std::optional<bool> askWarningChoice(const QString &heading, const QString &text, const QString &acceptButton,
                                         const QString &otherButton, QWidget *parent) override;
    std::optional<bool> askRememberedWarning(const QString &heading, const QString &text, const QString &rememberKey,
                                             const QString &acceptButton, QWidget *parent) override;
    // The choice starts from the one remembered under choiceKey (false when none is).
    std::optional<bool> askDualWarning(const QString &heading, const QString &text, const QString &rememberKey,
                                       const QString &choiceText, const QString &choiceKey, const QString &acceptButton,
                                       bool &choice, QWidget *parent) override;
    // The catalogue dialog, application-modal.
    std::optional<CatalogFolderChoice> askCatalogFolder(const QString &title, const DbID &preselect) override;

    // Installs the program's prompter for the run, unless another was installed before (start-up;
    // tests of the real program).
    static WidgetPrompter *install();
};
