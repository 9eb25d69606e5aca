#include "OutputTabParts.h"

#include "CIconButton.h"
#include "CPresetsController.h"
#include "CPresetsDataModel.h"
#include "CPresetsItem.h"
#include "Globals.h"
#include "Prompter.h"
#include "RenameFormats.h"
#include "SimplePresetsView.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

namespace outputtabs {

namespace {

QString tr(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

RenameFormats *renameFormats()
{
    return globals ? globals->getRenameFormats() : nullptr;
}

QString imageFile(const char *name)
{
    const QString home = globals ? QString(globals->getSystemHome()) : QString();
    return home + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

QGridLayout *makeRenameGroup(QWidget *tab, QGroupBox *&group, QComboBox *&combo, CIconButton *&addButton,
                             QLineEdit *&edit, QLabel *&saveinLabel, QLineEdit *&saveinEdit, QCheckBox *&overwrite)
{
    group = made<QGroupBox>(tab, "m_renameGroup");
    auto *grid = new QGridLayout(group);
    combo = made<QComboBox>(group, "m_renameCombo");
    addButton = made<CIconButton>(group, "m_addRenameButton");
    addButton->setMaximumSize(16, 16);
    edit = made<QLineEdit>(group, "m_renameEdit");
    saveinLabel = made<QLabel>(group, "m_saveinLabel");
    saveinEdit = made<QLineEdit>(group, "m_saveinEdit");
    saveinLabel->setBuddy(saveinEdit);
    overwrite = made<QCheckBox>(group, "m_allowOverwrite");
    grid->addWidget(combo, 0, 0);
    grid->addWidget(addButton, 0, 1);
    grid->addWidget(edit, 1, 0, 1, 2);
    grid->addWidget(saveinLabel, 2, 0, 1, 2);
    grid->addWidget(saveinEdit, 3, 0, 1, 2);
    grid->addWidget(overwrite, 4, 0, 1, 2);
    return grid;
}

QStringList offeredShortcuts(const char *context)
{
    QStringList names;
    const RenameFormats *formats = renameFormats();
    if (!formats)
        return names;
    const QString defaultName = tr(context, "default");
    for (auto it = formats->formats().constBegin(); it != formats->formats().constEnd(); ++it) {
        if (it.key() == defaultName || it.value().contains(QLatin1String("rseq]"))
            || it.value().contains(QLatin1String("[rseq")))
            continue;
        names << it.key();
    }
    return names;
}

void fillRenameCombo(QComboBox *combo, const char *context)
{
    const QSignalBlocker blocker(combo);
    combo->addItem(tr(context, "custom"));
    combo->addItem(tr(context, "default"));
    combo->addItems(offeredShortcuts(context));
}

void showShortcut(QLineEdit *edit, const QString &entry, const char *context)
{
    if (entry == tr(context, "custom"))
        return;
    writeQuietly(edit, entry == tr(context, "default") ? QStringLiteral("[vname]") : storedTemplate(entry));
}

void writeQuietly(QLineEdit *edit, const QString &text)
{
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

QString storedTemplate(const QString &entry)
{
    const RenameFormats *formats = renameFormats();
    return formats ? formats->format(entry) : QString();
}

void followRenameEdit(QComboBox *combo, const QLineEdit *edit)
{
    if (combo->currentIndex() <= 0)
        return;
    if (edit->text().simplified() != storedTemplate(combo->currentText())) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(0);
    }
}

bool addRenameShortcut(QWidget *tab, QComboBox *combo, const QLineEdit *edit, const char *context)
{
    const std::optional<QString> name =
        Prompter::current()->askText(tr(context, "New shortcut"), tr(context, "Enter a name for the renaming shortcut."),
                                     tr(context, "new shortcut"), tab);
    RenameFormats *formats = renameFormats();
    if (!name || !formats)
        return false;
    formats->add(*name, edit->text(), true);
    // The formats keep names trimmed; the entry carries the name they answer to, once.
    const QString stored = name->trimmed();
    if (stored.isEmpty())
        return false;
    if (combo->findText(stored, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        combo->addItem(stored);
    combo->setCurrentIndex(combo->findText(stored, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    return true;
}

void setAddIcon(CIconButton *button)
{
    button->setIconFile(imageFile("images/addButton.svg"));
}

void setRemoveIcon(CIconButton *button)
{
    button->setIconFile(imageFile("images/removeButton.svg"));
}

} // namespace outputtabs
