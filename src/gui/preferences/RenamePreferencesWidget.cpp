/*
 * Connects a table view to a model the page owns. The add button obtains a name and template from
 * a replaceable asker or the dialog and passes them to the model; the remove button drops the
 * current row; saving writes the list and warns on failure. The two free table functions depend
 * only on the view they are given.
 */
#include "RenamePreferencesWidget.h"

#include "AddRenameFormat.h"
#include "Prompter.h"
#include "RenameFormatModel.h"

#include <QHeaderView>

namespace {

RenamePreferencesWidget::FormatAsker &formatAsker()
{
    // One asker serves all instances of the page; while it is empty the dialog is used.
    static RenamePreferencesWidget::FormatAsker installed;
    return installed;
}

} // namespace

void removeCurrentTableRow(QTableView *table)
{
    const QModelIndex current = table->currentIndex();
    if (!current.isValid())
        return;
    // Kept as a number because the removal invalidates the index. With rows 0 to 2, removing row 1
    // makes the old row 2 current as row 1; removing row 2 leaves an invalid index, hence no
    // current row.
    const int row = current.row();
    QAbstractItemModel *model = table->model();
    model->removeRow(row);
    table->setCurrentIndex(model->index(row, 0));
}

void setUpPreferencesTable(QTableView *table)
{
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionsClickable(false);
    table->verticalHeader()->hide();
}

RenamePreferencesWidget::RenamePreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : PreferencesPage(parent)
{
    // The form has to exist before the table and buttons below are touched.
    setUpPage(name, flags, [this] { setupUi(this); });
    setUpPreferencesTable(formatTableView);
    m_model = new RenameFormatModel();
    formatTableView->setModel(m_model);
    formatTableView->resizeColumnsToContents();
    formatTableView->resizeRowsToContents();
    connect(addFormatButton, &QPushButton::clicked, this, &RenamePreferencesWidget::addRenameFormat);
    connect(removeFormatButton, &QPushButton::clicked, this, &RenamePreferencesWidget::removeRenameFormat);
}

RenamePreferencesWidget::~RenamePreferencesWidget()
{
    // The view is destroyed only after this body, with the other child widgets, so it lets go of
    // the model first.
    formatTableView->setModel(nullptr);
    delete m_model;
}

void RenamePreferencesWidget::setFormatAsker(FormatAsker asker)
{
    formatAsker() = std::move(asker);
}

void RenamePreferencesWidget::addRenameFormat()
{
    std::optional<std::pair<QString, QString>> format;
    if (formatAsker()) {
        format = formatAsker()(this);
    } else {
        AddRenameFormat dialog(window());
        if (dialog.exec() == QDialog::Accepted)
            format = std::pair{dialog.formatName_edit->text(), dialog.format_edit->text()};
    }
    if (format)
        m_model->addRenameFormat(format->first, format->second);
}

void RenamePreferencesWidget::removeRenameFormat()
{
    removeCurrentTableRow(formatTableView);
}

void RenamePreferencesWidget::saveSettings()
{
    if (QString failure; !m_model->saveChanges(&failure))
        Prompter::current()->tellWarning(QStringLiteral("Lumora Pro"), tr("The renaming formats could not be saved to %1.").arg(failure));
}
