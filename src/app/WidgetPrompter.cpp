/*
 * Asks the user through modal dialogs, whichever thread the question comes from. Each method
 * builds and runs its dialog inside a lambda handed to runOnGuiThread, and the lambda leaves the
 * answer in locals of the caller. When runOnGuiThread reports false, the question goes to the
 * Prompter base class with the same arguments instead. An empty optional from a dialog means that
 * the user did not accept.
 */
#include "WidgetPrompter.h"

#include "CDualWarningDialog.h"
#include "CWarningDialog.h"
#include "DBDialog.h"

#include <QPointer>

void WidgetPrompter::tellInformationBox(const QString &heading, const QString &text, const QString &doNotShowKey,
                                        QWidget *parent)
{
    // The parent may be destroyed before the lambda gets its turn; the QPointer then reads as
    // null, so dialogParent is not handed a dangling pointer.
    QPointer<QWidget> guardedParent(parent);
    const bool shown = runOnGuiThread([&] {
        CWarningDialog dialog(heading, doNotShowKey, dialogParent(guardedParent.data()), text);
        if (doNotShowKey.isEmpty())
            dialog.setIgnoreWarning(false);
        dialog.runInform();
    });
    if (!shown)
        Prompter::tellInformationBox(heading, text, doNotShowKey, parent);
}

std::optional<bool> WidgetPrompter::askRememberedWarning(const QString &heading, const QString &text,
                                                         const QString &rememberKey, const QString &acceptButton,
                                                         QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    std::optional<bool> answer;
    // The lambda writes to locals captured by reference and answer is read right afterwards, so
    // this relies on runOnGuiThread returning only once the lambda has finished.
    const bool shown = runOnGuiThread([&] {
        CWarningDialog dialog(heading, rememberKey, dialogParent(guardedParent.data()), text, acceptButton);
        if (rememberKey.isEmpty())
            dialog.setIgnoreWarning(false);
        // Only acceptance is stored, so a dialog shown here yields true or an empty optional,
        // never false.
        if (dialog.runWarning())
            answer = true;
    });
    if (!shown)
        return Prompter::askRememberedWarning(heading, text, rememberKey, acceptButton, parent);
    return answer;
}

std::optional<bool> WidgetPrompter::askWarningChoice(const QString &heading, const QString &text,
                                                     const QString &acceptButton, const QString &otherButton,
                                                     QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    std::optional<bool> answer;
    const bool shown = runOnGuiThread([&] {
        // The empty key goes with a question that is asked every time: no answer to it is
        // remembered.
        CWarningDialog dialog(heading, QString(), dialogParent(guardedParent.data()), text, acceptButton, otherButton);
        dialog.setIgnoreWarning(false);
        // The dialog answers false for its other button and for closing alike: closing counts as
        // the other button.
        answer = dialog.runWarning();
    });
    if (!shown)
        return Prompter::askWarningChoice(heading, text, acceptButton, otherButton, parent);
    return answer;
}

std::optional<bool> WidgetPrompter::askDualWarning(const QString &heading, const QString &text,
                                                   const QString &rememberKey, const QString &choiceText,
                                                   const QString &choiceKey, const QString &acceptButton, bool &choice,
                                                   QWidget *parent)
{
    QPointer<QWidget> guardedParent(parent);
    std::optional<bool> answer;
    // The dialog works on a copy. If choice comes in as true and the user changes it but then
    // cancels, chosen may be false while choice is still true.
    bool chosen = choice;
    const bool shown = runOnGuiThread([&] {
        CDualWarningDialog dialog(heading, rememberKey, choiceText, choiceKey, dialogParent(guardedParent.data()), text,
                                  acceptButton);
        if (rememberKey.isEmpty())
            dialog.setIgnoreWarning(false);
        if (dialog.runWarning(chosen))
            answer = true;
    });
    if (!shown)
        return Prompter::askDualWarning(heading, text, rememberKey, choiceText, choiceKey, acceptButton, choice, parent);
    // A cancelled question leaves the caller's choice alone.
    if (answer)
        choice = chosen;
    return answer;
}

WidgetPrompter *WidgetPrompter::install()
{
    // Kept for the process: workers may still ask while the program ends.
    static WidgetPrompter prompter;
    // One installed before (the unattended prompter of a signal that came during the start-up)
    // stays.
    if (Prompter *previous = Prompter::install(&prompter); previous && previous != &prompter)
        Prompter::install(previous);
    // This is the widget prompter even when an earlier one was put back, so the result does not
    // tell which prompter is installed.
    return &prompter;
}

std::optional<CatalogFolderChoice> WidgetPrompter::askCatalogFolder(const QString &title, const DbID &preselect)
{
    std::optional<CatalogFolderChoice> answer;
    const bool shown = runOnGuiThread([&] {
        // No parent widget is passed in here, so dialogParent is given null. Cancelling leaves
        // answer empty.
        if (const std::optional<DBDialog::Choice> choice = DBDialog::choose(dialogParent(nullptr), title, preselect))
            answer = CatalogFolderChoice{choice->folder, choice->path};
    });
    if (!shown)
        return Prompter::askCatalogFolder(title, preselect);
    return answer;
}
