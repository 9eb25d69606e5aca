#pragma once

#include "ui_BatchConvertDialog.h"

#include <QDialog>

class BatchQueue;

// The menu bar's batch conversion: the user picks a batch queue, a source folder and, if the
// queue's own will not do, a destination folder, and "Start Batch" sends the folder's images (not
// those of its sub-folders) to a temporary copy of the queue whose destination is that folder,
// through the browser window's sending of folders. The user's queue keeps its settings. GUI thread.
class BatchConvertDialog : public QDialog, public Ui::BatchConvertDialog
{
    Q_OBJECT

public:
    explicit BatchConvertDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                                Qt::WindowFlags flags = {});

    // Runs the dialog over the main window and starts what it accepted.
    static void staticDoConvert();

    // The first listed batch queue of that name, or null.
    static BatchQueue *queueNamed(const QString &name);
    // A new temporary queue with the queue's settings and copies of its outputs, reading the
    // folder alone (no sub-folders) and writing into the destination, fixed (a null destination
    // keeps the queue's own); named after the queue, unique among the listed ones. The caller
    // owns it.
    static BatchQueue *makeTemporaryCopy(const BatchQueue &queue, const QString &sourceFolder,
                                         const QString &destination);

    bool sourceBrowsed() const { return m_srcBrowsed; }
    bool destinationBrowsed() const { return m_dstBrowsed; }

public slots:
    virtual void init();
    virtual void hitBrowse();
    virtual void hitDestBrowse();
    virtual void updateDirectory(const QString &queueName);

protected slots:
    virtual void languageChange();

private:
    void updateStart();

    bool m_srcBrowsed = false;
    bool m_dstBrowsed = false;
};
