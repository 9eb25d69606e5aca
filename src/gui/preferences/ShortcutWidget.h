#pragma once

#include "PreferencesPage.h"
#include "ui_ShortcutSettingsWidget.h"

#include <QKeySequence>
#include <QMap>

class QSortFilterProxyModel;
class ShortcutSettingsDelegate;
class ShortcutSettingsModel;

// The Keyboard page: every action and its key in a sortable table over the page's own copy of the
// main window's keys in force, with "Save..." and "Load..." of a hot-key file and "Default" for the
// built-in keys. The copy shares the window's actions, so a key edited or loaded here is in force
// at once; "Apply" and "OK" write the table to "hotkeys.xml" and make it the window's table,
// "Cancel" gives the actions back the keys they had when the page was built, which the page keeps
// in ".hotkeys_backup.xml" in the user home while it exists. GUI thread.
class ShortcutWidget : public PreferencesPage, public Ui::ShortcutSettingsWidget
{
    Q_OBJECT

public:
    explicit ShortcutWidget(QWidget *parent);
    ~ShortcutWidget() override;

    static QString backupFile();
    ShortcutSettingsModel *model() const { return m_model; }

    void saveSettings() override;
    void cancelChanges();

public slots:
    void on_defaultButton_clicked();
    void on_loadButton_clicked();
    void on_saveButton_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fitColumns();
    // Takes into the page's table the keys the window's table gained since the page last looked
    // (a key the Copy Sets page took away from an action), leaving the page's own edits alone;
    // when shown and before saving.
    void followWindowTable();

    QMap<QString, QKeySequence> m_windowKeysSeen;

    ShortcutSettingsModel *m_model;
    ShortcutSettingsDelegate *m_delegate;
    QSortFilterProxyModel *m_proxy;
};
