/*
 * Lists the readable settings files of the defaults folder, shows one on request, and queues
 * deletions and resets that saveSettings carries out. Each row keeps the full path of its file in
 * its user data, and the slots work from that path and not from the label. Removing a camera's
 * file drops its row and puts the path in m_toDelete; removing a generic file keeps the row,
 * points it at the factory copy and puts the user's file in m_toReset. m_changed tells
 * saveSettings that there may be work in the queues.
 */
#include "DefaultSettingsPreferencesWidget.h"

#include "CSettingsTreeDialog.h"
#include "CheckedSave.h"
#include "Globals.h"
#include "Prompter.h"
#include "Settings.h"
#include "utils.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace {

DefaultSettingsPreferencesWidget::Viewer &installedViewer()
{
    // One viewer serves all pages; while it is empty, viewDefaultSettings opens the tree dialog.
    static DefaultSettingsPreferencesWidget::Viewer installed;
    return installed;
}

std::unique_ptr<Settings> readDefaultSettings(const QString &path)
{
    // A null result means the file did not load. The list uses this as its filter, and the viewer
    // to decide whether to open.
    auto settings = std::make_unique<Settings>();
    if (!marlet::loadSettings(path, settings.get()))
        return nullptr;
    return settings;
}

} // namespace

DefaultSettingsPreferencesWidget::DefaultSettingsPreferencesWidget(QWidget *parent, const char *name,
                                                                   Qt::WindowFlags flags)
    : PreferencesPage(parent)
{
    setUpPage(name, flags, [this] { setupUi(this); });
    m_formatList->setHeaderLabels({tr("Default Settings Name")});
    // The rows keep the order in which loadSettings adds them.
    m_formatList->setSortingEnabled(false);
    connect(m_formatList, &QTreeWidget::itemSelectionChanged, this, &DefaultSettingsPreferencesWidget::enableButtons);
    connect(m_formatList, &QTreeWidget::itemDoubleClicked, this, &DefaultSettingsPreferencesWidget::listDoubleClicked);
    connect(m_viewButton, &QPushButton::clicked, this, &DefaultSettingsPreferencesWidget::viewDefaultSettings);
    connect(m_removeButton, &QPushButton::clicked, this, &DefaultSettingsPreferencesWidget::removeDefaultSettings);
    // Nothing is selected yet, so both buttons start disabled.
    enableButtons();
}

void DefaultSettingsPreferencesWidget::setViewer(Viewer installed)
{
    installedViewer() = std::move(installed);
}

QString DefaultSettingsPreferencesWidget::fileOf(const QTreeWidgetItem *row)
{
    return row ? row->data(0, Qt::UserRole).toString() : QString();
}

bool DefaultSettingsPreferencesWidget::isGeneric(const QFileInfo &file)
{
    // Only the last suffix is cut: "DefaultRaw.xmp" gives "DefaultRaw" and is generic, while
    // "DefaultRaw.v2.xmp" gives "DefaultRaw.v2" and is not. The folder plays no part, so a row
    // that points at the factory copy still counts as generic.
    const QString base = file.completeBaseName();
    return base == QLatin1String("DefaultRendered") || base == QLatin1String("DefaultRaw");
}

QString DefaultSettingsPreferencesWidget::factoryFile(const QString &name) const
{
    // Without globals the path is empty, which is not a file, so no reset gets queued.
    return globals ? globals->getSystemHome().qstring() + QStringLiteral("/defaults/defaults/") + name : QString();
}

void DefaultSettingsPreferencesWidget::loadSettings()
{
    m_formatList->clear();
    if (globals) {
        const QDir folder(globals->getDefaultsPath().qstring());
        const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.xmp")}, QDir::Files,
                                                         QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &file : files) {
            if (file.isHidden() || !file.isFile() || file.suffix().compare(QLatin1String("xmp"), Qt::CaseInsensitive) != 0)
                continue;
            // The settings are read only to see whether they load, and then dropped.
            if (!readDefaultSettings(file.absoluteFilePath()))
                continue;
            auto *row = new QTreeWidgetItem(m_formatList, QStringList{file.fileName()});
            row->setData(0, Qt::UserRole, file.absoluteFilePath());
        }
    }
    if (m_formatList->topLevelItemCount() > 0)
        m_formatList->setCurrentItem(m_formatList->topLevelItem(0));
    enableButtons();
}

void DefaultSettingsPreferencesWidget::enableButtons()
{
    const QList<QTreeWidgetItem *> selected = m_formatList->selectedItems();
    // The first selected row decides the label; with no selection the old text stays on the
    // disabled button.
    if (!selected.isEmpty())
        m_removeButton->setText(isGeneric(QFileInfo(fileOf(selected.first()))) ? tr("Reset Current")
                                                                               : tr("Remove Current"));
    m_removeButton->setEnabled(!selected.isEmpty());
    m_viewButton->setEnabled(!selected.isEmpty());
}

void DefaultSettingsPreferencesWidget::listDoubleClicked(QTreeWidgetItem *)
{
    viewDefaultSettings();
}

void DefaultSettingsPreferencesWidget::viewDefaultSettings()
{
    const QList<QTreeWidgetItem *> selected = m_formatList->selectedItems();
    if (!selected.isEmpty()) {
        const QFileInfo file(fileOf(selected.first()));
        // The file is read again at each viewing, so a row queued for reset shows the factory
        // settings. The pointer given to the viewer or dialog is borrowed and dies at the end of
        // this block.
        if (std::unique_ptr<Settings> settings = readDefaultSettings(file.absoluteFilePath())) {
            if (installedViewer()) {
                installedViewer()(window(), file.fileName(), settings.get());
            } else {
                CSettingsTreeDialog dialog(window(), false);
                dialog.filename(file.fileName());
                dialog.viewOnlyMode(settings.get());
                dialog.setWindowTitle(tr("View Default Settings"));
                dialog.exec();
            }
        }
    }
    enableButtons();
}

void DefaultSettingsPreferencesWidget::removeDefaultSettings()
{
    const QList<QTreeWidgetItem *> selected = m_formatList->selectedItems();
    // The loop runs over a list taken beforehand, so deleting a row does not disturb it. The path
    // is copied out before the row goes.
    for (QTreeWidgetItem *row : selected) {
        const QFileInfo file(fileOf(row));
        if (!isGeneric(file)) {
            m_toDelete << file.absoluteFilePath();
            m_changed = true;
            delete row;
            continue;
        }
        // Compared by name, because after the first reset the row holds the factory path. Without
        // this check a second click would queue the factory file as the one to overwrite.
        const bool queued = std::any_of(m_toReset.cbegin(), m_toReset.cend(), [&](const QFileInfo &reset) {
            return reset.completeBaseName() == file.completeBaseName();
        });
        if (queued)
            continue;
        m_changed = true;
        const QString factory = factoryFile(file.fileName());
        if (QFileInfo(factory).isFile()) {
            // The user's path must be queued before the row is pointed at the factory file, since
            // it is the target of the later copy.
            m_toReset << file;
            // Viewing the row now shows what the reset will bring back.
            row->setData(0, Qt::UserRole, factory);
        }
    }
    enableButtons();
}

void DefaultSettingsPreferencesWidget::saveSettings()
{
    if (!m_changed)
        return;
    m_changed = false;
    QStringList failed;
    // A file that is already gone counts as deleted; only one that exists and cannot be removed is
    // reported.
    for (const QString &path : std::as_const(m_toDelete))
        if (QFileInfo::exists(path) && !QFile::remove(path))
            failed << path;
    m_toDelete.clear();
    for (const QFileInfo &file : std::as_const(m_toReset)) {
        QFile factory(factoryFile(file.fileName()));
        if (!factory.exists())
            continue;
        QString error;
        // If the factory file cannot be opened, the write is skipped and the user's file is not
        // touched.
        if (!factory.open(QIODevice::ReadOnly) ||
            !checkedsave::writeWhole(file.absoluteFilePath(), factory.readAll(), error))
            failed << file.absoluteFilePath();
    }
    m_toReset.clear();
    // One message names all the files that failed in both passes.
    if (!failed.isEmpty())
        Prompter::current()->tellWarning(QStringLiteral("Lumora Pro"),
                                         tr("These default settings files could not be changed:\n%1")
                                                 .arg(failed.join(u'\n')));
}
