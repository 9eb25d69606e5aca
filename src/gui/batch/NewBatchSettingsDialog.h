#pragma once

#include "BatchQueueDialog.h"
#include "ui_NewBatchSettingsDialog.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <memory>
#include <vector>

class CopyOutputWidget;
class GalleryOutputWidget;
class NewFileOutputWidget;
class OutputFormat;
class QAction;
class QRegularExpressionValidator;

// The settings of one batch queue: its name, where its output goes (asked each time, a fixed
// folder, or a folder relative to each source image, with "Only prompt once"), and one tab per
// output: a File, Copy or Gallery tab. setConfig only reads the queue, so a cancelled dialog
// leaves it as it was; saveConfig writes the dialog back. Outputs without a tab (metadata
// exports) keep their place, and every output keeps its enabled flag. The output list is
// replaced under the queue's lock, so a worker queueing items meanwhile copies either the old
// outputs or the new ones. The built-in Save As and Download queues show neither the name row
// nor the Output button. GUI thread; one dialog serves one edit of one queue.
class NewBatchSettingsDialog : public QDialog, public BatchSettingsDialog, public Ui::NewBatchSettingsDialog
{
    Q_OBJECT

public:
    explicit NewBatchSettingsDialog(QWidget *parent = nullptr);
    ~NewBatchSettingsDialog() override;

    void setConfig(const BatchQueue &queue) override;
    void saveConfig(BatchQueue &queue) override;
    int exec() override { return QDialog::exec(); }

    // Switches the destination controls to 0 ask, 1 fixed or 2 relative (anything else: ask).
    void setDst(int mode);
    // The File tab a queue without outputs starts with.
    void doNewFile();

    QAction *m_addFileAction = nullptr;
    QAction *m_addCopyAction = nullptr;
    QAction *m_addGalleryAction = nullptr;
    QAction *m_removeOutputAction = nullptr;

public slots:
    virtual void addFileOuput();
    virtual void addCopyOuput();
    virtual void addGalleryOuput();
    virtual void removeOutputTab();
    virtual void on_m_dstAskRadio_clicked();
    virtual void on_m_dstFixedRadio_clicked();
    virtual void on_m_dstRelativeRadio_clicked();
    virtual void on_m_dstBrowseButton_pressed();
    virtual void on_m_dstDirEdit_textChanged(const QString &text);
    virtual void on_m_dstDirEdit_editingFinished();
    void on_m_promptCheck_clicked(bool checked);

protected:
    // Opens as large as its outputs need, where the screen has room: smaller, the outputs' pane
    // scrolled at every Tab and its tabs went out of sight under the destination box.
    void showEvent(QShowEvent *event) override;

private:
    NewFileOutputWidget *makeFileTab();
    // A File tab with the starting values of a new file output.
    NewFileOutputWidget *makeNewFileTab(bool fromTheMenu);
    GalleryOutputWidget *makeGalleryTab();
    CopyOutputWidget *makeCopyTab();
    bool askRelativeIsFixed();

    QString m_fixedDstDir;
    QString m_relativeDstDir;
    bool m_promptReset = false;
    QRegularExpressionValidator *m_fileNameValidator = nullptr;
    QRegularExpressionValidator *m_pathValidator = nullptr;

    // The enabled flag of the output each tab was filled from; a new tab's output is enabled.
    QHash<const QWidget *, bool> m_enabledOf;
    // The outputs without a tab, copied, each after the tab it followed (none: at the start).
    struct Untabbed
    {
        QPointer<QWidget> after;
        bool atStart;
        std::unique_ptr<OutputFormat> output;
    };
    std::vector<Untabbed> m_untabbed;
};
