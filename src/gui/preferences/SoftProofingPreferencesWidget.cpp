/*
 * Edits the list of soft-proofing profiles as rows of a tree widget, and the rows themselves are
 * the working data. Loading fills them from the shared controller, adding and removing change only
 * the rows and set a modified flag, and saving builds a new list from them if that flag is set.
 * The buttons follow the selection.
 */
#include "SoftProofingPreferencesWidget.h"

#include "Globals.h"
#include "ICCManager.h"
#include "Prompter.h"
#include "SoftProofingData.h"
#include "SoftProofingDataController.h"

SoftProofingPreferencesWidget::SoftProofingPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : PreferencesPage(parent)
{
    setUpPage(name, flags, [this] { setupUi(this); });
    m_formatList->setHeaderLabels({tr("Profile Name")});
    // Row order is the order that gets stored, so the widget must not sort.
    m_formatList->setSortingEnabled(false);
    connect(m_formatList, &QTreeWidget::itemSelectionChanged, this, &SoftProofingPreferencesWidget::enableButtons);
    connect(m_addButton, &QPushButton::clicked, this, &SoftProofingPreferencesWidget::addSoftProofProfile);
    connect(m_removeButton, &QPushButton::clicked, this, &SoftProofingPreferencesWidget::removeSoftProofProfile);
    enableButtons();
}

// Inserts directly below the given row, or at the top for null. With rows A and B, adding after A
// uses index 0 + 1 and gives A, new, B.
QTreeWidgetItem *SoftProofingPreferencesWidget::addRow(const QString &path, QTreeWidgetItem *after)
{
    auto *row = new QTreeWidgetItem(QStringList{path});
    if (after)
        m_formatList->insertTopLevelItem(m_formatList->indexOfTopLevelItem(after) + 1, row);
    else
        m_formatList->insertTopLevelItem(0, row);
    return row;
}

void SoftProofingPreferencesWidget::loadSettings()
{
    m_formatList->clear();
    // Without globals the cast receives null and yields null, which leaves the list empty.
    auto *list = dynamic_cast<SoftProofingDataController *>(globals ? globals->softProofingDataController() : nullptr);
    QTreeWidgetItem *previous = nullptr;
    if (list)
        for (int index = 0; index < list->count(); ++index)
            if (const SoftProofingData *entry = list->getData(index))
                previous = addRow(entry->profileFullPath(), previous);
    if (m_formatList->topLevelItemCount() > 0)
        m_formatList->setCurrentItem(m_formatList->topLevelItem(0));
    enableButtons();
}

QStringList SoftProofingPreferencesWidget::profiles() const
{
    QStringList paths;
    for (int row = 0; row < m_formatList->topLevelItemCount(); ++row)
        paths << m_formatList->topLevelItem(row)->text(0);
    return paths;
}

void SoftProofingPreferencesWidget::enableButtons()
{
    m_addButton->setEnabled(true);
    m_removeButton->setEnabled(!m_formatList->selectedItems().isEmpty());
}

void SoftProofingPreferencesWidget::addSoftProofProfile()
{
    const QString start = globals ? globals->getSystemHome().qstring() + QStringLiteral("/Profiles/") : QString();
    QString filter = QStringLiteral("Color Profiles (*.icc *.icm)");
    const QStringList files = Prompter::current()->askOpenFiles(
            tr("Select a color profile to add to the soft proofing list"), start, filter, filter, this);
    if (!files.isEmpty()) {
        // Only the first chosen file is considered; it is checked before a row is made, so a
        // refused profile changes nothing.
        if (ICCManager::validOutputProfile(files.first())) {
            m_modified = true;
            // Selecting the new row makes it the one the remove button acts on.
            m_formatList->setCurrentItem(addRow(files.first(), nullptr));
        } else {
            Prompter::current()->tellInformationBox(tr("Not a valid output profile."),
                                                    tr("Lumora Pro only supports RGB color profiles."), QString(), nullptr);
        }
    }
    enableButtons();
}

void SoftProofingPreferencesWidget::removeSoftProofProfile()
{
    const QList<QTreeWidgetItem *> selected = m_formatList->selectedItems();
    // Deleting an item also takes it out of the tree. The loop runs over a separate list of the
    // selection, which the deletions do not shorten.
    for (QTreeWidgetItem *row : selected) {
        m_modified = true;
        delete row;
    }
    enableButtons();
}

void SoftProofingPreferencesWidget::saveSettings()
{
    // Without an edit the stored list and the profile in use are left as they are.
    if (!m_modified || !globals)
        return;
    auto *list = dynamic_cast<SoftProofingDataController *>(globals->softProofingDataController());
    if (!list)
        return;
    m_modified = false;
    QList<SoftProofingData *> entries;
    for (const QString &path : profiles())
        entries << new SoftProofingData(path);
    if (!list->addData(&entries))
        Prompter::current()->tellWarning(QStringLiteral("Lumora Pro"), tr("The soft proofing list could not be saved."));
    // Asked after addData, because before it the answer would come from the old list. A profile no
    // longer listed is cleared together with the switch that uses it.
    if (!list->containsProfile(globals->softProofingProfile().qstring())) {
        globals->setSoftProofingProfile(MString());
        globals->setUseSoftProofing(false);
    }
}
