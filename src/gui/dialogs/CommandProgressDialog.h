#pragma once

#include "CommandProgress.h"

#include <memory>

class QProgressDialog;

// The progress dialogs of the long commands (CommandProgress), without parent, with the command's
// label. The busy form has no steps or cancel button and has painted once when it is made (the
// command then holds the GUI thread for its catalogue work). The step form counts the command's
// records, appears once the work has lasted a second, and may have a Cancel button, which the
// command reads between two records. Start-up installs both makers.
class CommandProgressDialog : public CommandProgress
{
public:
    // The busy form.
    explicit CommandProgressDialog(const QString &label);
    // The step form.
    CommandProgressDialog(const QString &label, int steps, bool cancellable);
    ~CommandProgressDialog() override;

    // Makes the command stack's neighbours make these dialogs.
    static void install();

    QProgressDialog *dialog() const { return m_dialog.get(); }

    void setMaximum(int steps) override;
    void setValue(int step) override;
    int value() const override;
    bool cancelled() const override;

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_steps = false;
};
