#pragma once

#include "PreferencesPage.h"
#include "ui_DefaultSettingsPreferencesWidget.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <functional>

class Settings;

// The Default Settings page: the settings files of the defaults folder, in name order (a file
// without settings is not listed), to view and to get rid of: a camera's file is deleted, while
// "DefaultRaw.xmp" and "DefaultRendered.xmp" are reset to the copies the program ships. Nothing
// happens to the files before "OK" or "Apply"; a reset replaces the file by a complete copy of
// the factory file, so a failed copy leaves the user's file as it was. GUI thread.
class DefaultSettingsPreferencesWidget : public PreferencesPage, public Ui::DefaultSettingsPreferencesWidget
{
    Q_OBJECT

public:
    DefaultSettingsPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags);

    void loadSettings() override;
    void saveSettings() override;

    // Shows the settings of a file, read only, under the file's name; the settings tree dialog
    // unless a test installs another (null puts it back).
    using Viewer = std::function<void(QWidget *parent, const QString &fileName, Settings *settings)>;
    static void setViewer(Viewer viewer);

    // The file a row stands for: after a queued reset, the factory copy.
    static QString fileOf(const QTreeWidgetItem *row);
    // Whether the file is one of the two generic files.
    static bool isGeneric(const QFileInfo &file);

public slots:
    void viewDefaultSettings();
    void removeDefaultSettings();
    void enableButtons();
    void listDoubleClicked(QTreeWidgetItem *row);

private:
    QString factoryFile(const QString &name) const;

    bool m_changed = false;
    QStringList m_toDelete;
    QList<QFileInfo> m_toReset;
};
