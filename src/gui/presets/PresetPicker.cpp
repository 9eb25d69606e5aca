/*
 * The picker dialog and the list it feeds meet in the rows' user data: pickPreset() and
 * setPresets() store a preset's relative path there, and presetPaths() reads it back. The visible
 * text is just the name, so two presets of the same name in different folders look alike but keep
 * distinct paths. Duplicates are not filtered out.
 */
#include "PresetPicker.h"

#include "CPresetsController.h"
#include "CPresetsDataModel.h"
#include "CPresetsItem.h"
#include "Globals.h"
#include "SimplePresetsView.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>

namespace presetpicker {

namespace {

QString tr(const char *context, const char *text)
{
    // The context arrives at run time because the same dialog is built for different owners, each
    // with its own translations.
    return QCoreApplication::translate(context, text);
}

} // namespace

// The four reference parameters are outputs: their old values are overwritten without being read
// or deleted.
void buildPresetPicker(QWidget *owner, const char *context, QDialog *&dialog, SimplePresetsView *&view,
                       CPresetsController *&controller, CPresetsDataModel *&model)
{
    dialog = new QDialog(owner);
    dialog->setWindowTitle(tr(context, "Presets"));
    auto *grid = new QGridLayout(dialog);
    view = new SimplePresetsView(dialog);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    grid->addWidget(view, 0, 0);
    grid->addWidget(buttons, 1, 0);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok)) {
        // As the default button, OK also answers the Enter key.
        ok->setDefault(true);
        ok->setFocus();
    }
    controller = new CPresetsController(view);
    model = new CPresetsDataModel(controller);
    // The model must be set before the header and column calls below, because the header has no
    // sections until then; expandAll() likewise needs the folders to be there.
    view->setModel(model);
    view->setAlternatingRowColors(globals && globals->altRowColor());
    view->setAnimated(true);
    view->setMinimumWidth(300);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setEditTriggers(view->editTriggers() | QAbstractItemView::SelectedClicked);
    // The name column takes the whole width. The last section must not stretch as well, and the
    // check box column is hidden because this dialog does not edit the presets menu.
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view->header()->setStretchLastSection(false);
    view->setColumnHidden(1, true);
    view->expandAll();
}

bool pickPreset(QDialog *dialog, SimplePresetsView *view, QListWidget *list)
{
    if (dialog->exec() != QDialog::Accepted)
        return false;
    // A folder is no preset: applied, it would name no settings file.
    CPresetsItem *item = view->selectedItem();
    // The item is null when the view has no current index, even though OK was pressed.
    if (item && !item->isFolder()) {
        qDebug() << item->name();
        auto *row = new QListWidgetItem(item->name());
        row->setData(Qt::UserRole, item->relativePath());
        list->insertItem(0, row);
        return true;
    }
    qDebug() << "Pick new preset";
    return false;
}

void setPresets(QListWidget *list, CPresetsController *controller, const QString &presets)
{
    if (presets.isEmpty())
        return;
    const QStringList parts = presets.split(QLatin1Char(','));
    CPresetsItem *root = controller->getPresetsRoot();
    // Walking backwards while inserting at row 0 keeps the text's order: for "a,b" first b goes to
    // the top, then a above it, and older rows end up below both.
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        if (it->isEmpty())
            continue;
        CPresetsItem *item = CPresetsController::findItem(root, *it);
        if (!item)
            continue;
        auto *row = new QListWidgetItem(item->name());
        row->setData(Qt::UserRole, item->relativePath());
        list->insertItem(0, row);
    }
}

QStringList presetPaths(const QListWidget *list)
{
    QStringList paths;
    for (int i = 0; i < list->count(); ++i)
        paths << list->item(i)->data(Qt::UserRole).toString();
    return paths;
}

void removeSelectedPresets(QListWidget *list)
{
    // Deleting a QListWidgetItem also takes it out of its list; selectedItems() returns a separate
    // list, so the loop is not disturbed.
    qDeleteAll(list->selectedItems());
}

} // namespace presetpicker
