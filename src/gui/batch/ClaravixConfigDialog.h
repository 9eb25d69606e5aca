#pragma once

#include "ClaravixVariables.h"
#include "ui_ClaravixConfigDialog.h"

#include <QDialog>

#include <optional>

// The settings of the automatic correction: tint, vibrancy, automatic strength, contrast,
// sharpening and black enhancement. It opens with the choices accepted last (the settings group
// "/Dialogs/ClaravixConfig"); OK stores them and fills variables(), which the opener hands to the
// version's correction. Cancel stores nothing. The sharpen scale is shown but neither stored nor
// handed over: the correction keeps its own. GUI thread.
class ClaravixConfigDialog : public QDialog, public Ui::ClaravixConfigDialog
{
    Q_OBJECT

public:
    explicit ClaravixConfigDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                                  Qt::WindowFlags flags = {});

    // The block the controls filled when OK was pressed; the type's defaults before that.
    const ClaravixVariables &variables() const { return m_variables; }

    // Runs the dialog modally over the parent: the accepted variables, none when cancelled.
    static std::optional<ClaravixVariables> run(QWidget *parent);

public slots:
    void reset();

private slots:
    void on_buttonBox_accepted();

private:
    void load();

    ClaravixVariables m_variables;
};
