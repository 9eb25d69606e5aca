#pragma once

#include "ui_JobNamePrompt.h"

#include <QDialog>

// Asks for the job name a batch queue needs before it runs: it offers the job names the renamer
// keeps a job counter for ("job:<name>"), takes a new name typed in, and offers to restart that
// job's sequence. It only shows and answers; its callers remember the answer, reset the counter
// and give the name to the queue. The caller owns it, runs it with exec() and reads
// m_JobNameCombo's current text and m_resetJobSeq after OK. GUI thread.
class JobNamePrompt : public QDialog, public Ui::JobNamePrompt
{
    Q_OBJECT

public:
    explicit JobNamePrompt(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                           Qt::WindowFlags flags = {});

    // The job names of the renamer's counters, after the first colon of each "job:" key, in the
    // table's order.
    static QStringList knownJobNames();

protected slots:
    virtual void languageChange();
};
