#pragma once

#include "PreferencesPage.h"
#include "ui_SequencesPreferencesWidget.h"

class SequencesModel;
class SpinBoxDelegate;

// The Sequences page: the renamer's counters and their next values, edited in the page's own
// copy; saving applies only the user's edits and removals to the counters as they are then, so
// numbers a batch used in the meantime are kept. It fills itself when it is built. GUI thread.
class SequencesPreferencesWidget : public PreferencesPage, public Ui::SequencesPreferencesWidget
{
    Q_OBJECT

public:
    SequencesPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags);
    ~SequencesPreferencesWidget() override;

    void saveSettings() override;
    // Null without the program's renamer.
    SequencesModel *model() const { return m_model; }

public slots:
    virtual void removeSequence();

private:
    SequencesModel *m_model = nullptr;
    SpinBoxDelegate *m_delegate = nullptr;
};
