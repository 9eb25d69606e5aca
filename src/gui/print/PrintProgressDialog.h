#pragma once

#include "PrintQueueView.h"
#include "ui_PrintProgressWidget.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class CPresetsController;
class CPresetsDataModel;
class PrintQueue;
class QListWidgetItem;
class QTreeWidgetItem;
class SimplePresetsView;

// The form of a print queue's settings and progress dialog: the controls as members named by
// their object names.
class PrintProgressWidget : public QWidget, public Ui::PrintProgressWidget
{
    Q_OBJECT

public:
    explicit PrintProgressWidget(QWidget *parent = nullptr);
};

// A print queue's settings and progress dialog. Every control writes its value straight into the
// queue and saves the queue's file (there is no OK for the settings, only Close, which hides the
// window); the queue drives the item list, the page label, the print button and the controls'
// enabled state through PrintQueueView. The dialog keeps no setting of its own beyond the last
// accepted entry of the profile list, and reads everything back from the queue when it is built.
//
// The queue owns the dialog, makes it on first use and deletes it with itself, so the dialog has
// no Qt parent: a main window deleting its children would otherwise delete it under the queue.
// It stands over the window given (the main window in the program) as a tool window, its
// transient parent. GUI thread.
class PrintProgressDialog : public QDialog, public PrintQueueView
{
    Q_OBJECT

public:
    // Builds the dialog of that queue (not owned; it outlives the dialog), over the window given.
    explicit PrintProgressDialog(PrintQueue *queue, QWidget *over = nullptr);
    ~PrintProgressDialog() override;

    PrintProgressWidget *widget() { return &m_widget; }
    PrintQueue *queue() const { return m_queue; }
    // The preset chooser, for tests to answer.
    QDialog *presetsDialog() const { return m_presetsDialog; }
    SimplePresetsView *presetsView() const { return m_presetsView; }

    // --- PrintQueueView ---
    int previewPage() const override;
    void setPreviewPage(int page) override;
    void updatePageRange(int current, int count) override;
    void regenPreview() override;
    void enablePrintButton(bool enable) override;
    void enableDialogControls(bool enable) override;
    void addItemRow(PrintItem *item, const QString &status) override;
    void setItemStatus(PrintItem *item, const QString &status) override;
    void removeItemRow(PrintItem *item) override;
    QList<PrintItem *> selectedItems() const override;
    void deselectItem(PrintItem *item) override;
    void setPrintButtonText(const QString &text) override;
    void printerSettingsChanged() override;
    void showDialog() override;
    QWidget *window() const override;

    // The row of an item, null when it has none.
    QTreeWidgetItem *rowOf(PrintItem *item) const { return m_rows.value(item); }

public slots:
    void show();
    void closeAll() {}
    void printToFileEditingFinished();

    virtual void addPresetButton_clicked();
    virtual void removePresetButton_clicked();
    virtual void presetList_itemDoubleClicked(QListWidgetItem *row);

    // Closes the dialog; pictures still queued are told to stay queued, so that closing never
    // keeps (or prints) them unseen.
    void done(int result) override;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void hitPrev();
    void hitNext();
    void setContinuousPrinting(bool continuous);
    void hitPageSetup();
    void printerSelectionChanged(int index);
    void setdpi();
    void dpiChanged(int value);
    void setPrintToFile(bool toFile);
    void hitPrintToFileBrowse();
    void changeFormat(int format);
    void profileComboBox_currentIndexChanged(int index);
    void hitRemove();
    void hitPause();
    // Stop: the run ends after the page being printed.
    void hitStop();

private:
    void setCaption();
    void initPrinterComboBox();
    void setDpiStep();
    void initProfileList();
    void buildPresetChooser();
    void setPresets(const QString &presets);
    QString getPresets() const;
    // The preset list changed: the queue takes its string, saves and lays out again.
    void storePresets();
    // Switches the file controls on or off and unticks the box without telling its slot.
    void setFileControls(bool enabled);
    void untickPrintToFile();
    // The index a row of that rank belongs at among the rows, which stand in the queue's ranking.
    int rowIndexFor(int rank) const;
    void placeRow(PrintItem *item, QTreeWidgetItem *row);

    PrintProgressWidget m_widget;
    PrintQueue *m_queue;
    QPointer<QWidget> m_over;
    QDialog *m_presetsDialog = nullptr;
    SimplePresetsView *m_presetsView = nullptr;
    CPresetsController *m_presetsController = nullptr;
    CPresetsDataModel *m_presetsModel = nullptr;
    int m_lastProfileIndex = 0;
    QHash<PrintItem *, QTreeWidgetItem *> m_rows;
};
