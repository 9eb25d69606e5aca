/*
 * Lets the user edit a private copy of the window's key table, shown through a sorting proxy. Both
 * tables point to the same actions, so changes act before they are saved; saving copies the page's
 * table back, and cancelling reads the backup file written at construction. A snapshot of the
 * window's keys separates changes made there from edits made on the page.
 */
#include "ShortcutWidget.h"

#include "Globals.h"
#include "LumoraStyle.h"
#include "Prompter.h"
#include "ShortcutSettingsDelegate.h"
#include "ShortcutSettingsModel.h"

#include <QFile>
#include <QHeaderView>
#include <QSortFilterProxyModel>

namespace {

// Null when no callback is installed or the callback gives no table; callers test for it.
ShortcutSettingsModel *windowTable()
{
    const ShortcutModelNeighbours &window = ShortcutModelNeighbours::installed();
    return window.liveShortcuts ? window.liveShortcuts() : nullptr;
}

QMap<QString, QKeySequence> keysOf(const ShortcutSettingsModel &model)
{
    QMap<QString, QKeySequence> keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.insert(model.data(model.index(row, 0), Qt::UserRole).toString(),
                    model.data(model.index(row, 1), Qt::UserRole).value<QKeySequence>());
    return keys;
}

QString userHome()
{
    return globals ? globals->getUserHome().qstring() : QString();
}

} // namespace

ShortcutWidget::ShortcutWidget(QWidget *parent) : PreferencesPage(parent)
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    m_model = new ShortcutSettingsModel(nullptr);
    if (ShortcutSettingsModel *live = windowTable()) {
        m_model->copyFrom(*live);
        // The snapshot is taken together with the copy, so the first comparison finds only later
        // changes.
        m_windowKeysSeen = keysOf(*live);
    }
    m_proxy = new QSortFilterProxyModel(nullptr);
    m_proxy->setSourceModel(m_model);
    shortcutSettingsView->setModel(m_proxy);
    shortcutSettingsView->setSortingEnabled(true);
    shortcutSettingsView->sortByColumn(0, Qt::AscendingOrder);
    m_delegate = new ShortcutSettingsDelegate(this);
    shortcutSettingsView->setItemDelegate(m_delegate);
    // Written before the user can edit, so the backup holds the starting keys. cancelChanges
    // depends on it.
    if (!backupFile().isEmpty() && !m_model->writeKeys(backupFile()))
        qDebug().noquote() << QStringLiteral("Could not keep the shortcuts in ") + backupFile();
}

ShortcutWidget::~ShortcutWidget()
{
    if (!backupFile().isEmpty() && QFile::exists(backupFile()))
        QFile::remove(backupFile());
    // The proxy and the model were created without a parent, so they are deleted here: the view
    // lets go first, then the proxy, then its source model.
    shortcutSettingsView->setModel(nullptr);
    delete m_proxy;
    delete m_model;
}

QString ShortcutWidget::backupFile()
{
    const QString home = userHome();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.hotkeys_backup.xml");
}

void ShortcutWidget::followWindowTable()
{
    ShortcutSettingsModel *live = windowTable();
    if (!live)
        return;
    const QMap<QString, QKeySequence> now = keysOf(*live);
    bool changed = false;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // Compares with the snapshot, not with the page. If the window's key went from Ctrl+K to
        // none, the page's entry is cleared; if only the page changed, both sides are equal and
        // the edit stays.
        if (m_windowKeysSeen.value(it.key()) == it.value())
            continue;
        m_model->setKeyforAction(it.key(), it.value());
        changed = true;
    }
    m_windowKeysSeen = now;
    // setKeyforAction does not tell the views, so one signal covers the name and key columns of
    // all rows.
    if (changed)
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, 1));
}

void ShortcutWidget::fitColumns()
{
    shortcutSettingsView->resizeColumnToContents(0);
    shortcutSettingsView->resizeColumnToContents(1);
}

void ShortcutWidget::showEvent(QShowEvent *event)
{
    followWindowTable();
    fitColumns();
    shortcutSettingsView->viewport()->update();
    PreferencesPage::showEvent(event);
}

void ShortcutWidget::on_defaultButton_clicked()
{
    m_model->resetToDefaults();
    fitColumns();
}

void ShortcutWidget::on_loadButton_clicked()
{
    QString filter;
    const QStringList files = Prompter::current()->askOpenFiles(tr("Open Shortcuts file"), userHome(),
                                                                tr("XML files (*.xml)"), filter, this);
    if (!files.isEmpty() && !files.first().isEmpty())
        m_model->readKeys(files.first());
}

void ShortcutWidget::on_saveButton_clicked()
{
    QString filter;
    const QString file = Prompter::current()->askSaveFile(tr("Save Shortcuts to File"), userHome(),
                                                          tr("XML files (*.xml)"), filter, this);
    if (file.isEmpty())
        return;
    if (!m_model->writeKeys(file))
        Prompter::current()->tellWarning(tr("Save Shortcuts to File"), tr("The shortcuts could not be saved to %1.").arg(file));
}

void ShortcutWidget::saveSettings()
{
    // A key the Copy Sets page took from an action while this page was not shown again is no
    // longer the action's: the file must not give it back at the next start.
    followWindowTable();
    m_model->writeKeys();
    ShortcutSettingsModel *live = windowTable();
    if (!live)
        return;
    live->copyFrom(*m_model);
    // Written again when the window closes, also when the write above failed.
    live->setDirty(true);
    // Without a fresh snapshot, the next comparison would take the keys just saved from this page
    // for changes made in the window.
    m_windowKeysSeen = keysOf(*live);
}

void ShortcutWidget::cancelChanges()
{
    ShortcutSettingsModel *live = windowTable();
    if (!live)
        return;
    // Reading into the window's table also resets the shared actions. This must run before the
    // page is destroyed, because the destructor removes the backup.
    live->readKeys(backupFile());
    // Reading marked the table dirty, although it only returned to its earlier keys.
    live->setDirty(false);
}
