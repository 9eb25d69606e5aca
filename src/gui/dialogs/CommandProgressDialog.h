#pragma once

#include "CommandProgress.h"

#include <memory>

class QProgressDialog;

// The busy indicator of the long commands (CommandProgress): a progress dialog without parent,
// steps or cancel button, with the command's label, which has painted once when it is made (the
// command then holds the GUI thread for its catalogue work). Start-up installs its maker.
class CommandProgressDialog : public CommandProgress
{
public:
    explicit CommandProgressDialog(const QString &label);
    ~CommandProgressDialog() override;

    // Makes the command stack's neighbours make this dialog.
    static void install();

    QProgressDialog *dialog() const { return m_dialog.get(); }

private:
    std::unique_ptr<QProgressDialog> m_dialog;
};
