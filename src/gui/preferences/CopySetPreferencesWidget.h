#pragma once

#include "CopySetData.h"
#include "PreferencesPage.h"
#include "ui_CopySetPreferencesWidget.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class CopySetDataController;
class CopySetDataModel;
class QSortFilterProxyModel;
class Settings;
class ShortcutSettingsDelegate;

// What the user chose in the settings selection for a copy set.
struct CopySetChoice
{
    std::unique_ptr<Settings> settings;
    QString name;
    CopySetData::CopyLayers layers = CopySetData::CopyLayersNone;
};

// The Copy Sets page: the copy sets with their keys, to add, edit and remove, and to give new keys.
// It works on copies of the store's sets: nothing reaches the store, the files or the registered
// keys until the dialog applies the page, and "Cancel" discards it all (a key the user agreed to
// take from a queue or a menu action is taken at once). While it exists the store answers the
// hot-key questions from its working list. GUI thread.
class CopySetPreferencesWidget : public PreferencesPage, public Ui::CopySetPreferencesWidget
{
    Q_OBJECT

public:
    // The settings selection dialog in copy-set mode over the parent, started with the name, the
    // settings and the layer mode; none when it was cancelled. Tests script it.
    using SelectionAsker = std::function<std::optional<CopySetChoice>(QWidget *parent, const QString &name,
                                                                      Settings *settings, CopySetData::CopyLayers layers)>;
    static void setSelectionAsker(SelectionAsker asker);

    CopySetPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags);
    ~CopySetPreferencesWidget() override;

    void loadSettings() override;
    // Commits a fresh copy of the working list to the store.
    void saveSettings() override;
    // Gives the record a name no other working record has: "Copy Set" beside "Copy Set" and
    // "Copy Set_1" becomes "Copy Set_2".
    void uniqueNameCheck(CopySetData *data);

    const QList<CopySetData *> &workingList() const { return m_working; }
    CopySetDataModel *model() const { return m_model; }

public slots:
    void on_addButton_clicked();
    void on_editButton_clicked();
    void on_removeButton_clicked();
    void doubleClickedItem(const QModelIndex &index);
    void enableButtons();

private:
    QList<CopySetData *> selectedRecords() const;

    CopySetDataController *m_store;
    QList<CopySetData *> m_working;
    CopySetDataModel *m_model;
    ShortcutSettingsDelegate *m_delegate;
    QSortFilterProxyModel *m_proxy;
};
