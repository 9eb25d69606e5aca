/*
 * Lists the metadata fields under readable labels and turns the selected rows back into field
 * names. getExifProperties() refills the list, runs the dialog and then reads the selection. The
 * map from label to field, rebuilt by each fill(), ties the two ends together.
 */
#include "CExifDialog.h"

#include "IptcDataDisplay.h"
#include "LumoraStyle.h"

#include <QPushButton>
#include <QStringListModel>

CExifDialog::CExifDialog(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    LumoraStyle::Style::instance()->applyTo(this);
    m_form.setupUi(this);
    setWindowTitle(QCoreApplication::translate("ExifDialog", "Metadata"));
    m_form.listView->setModel(new QStringListModel(m_form.listView));
    m_form.listView->setAccessibleName(windowTitle());
    if (QPushButton *ok = m_form.buttonBox->button(QDialogButtonBox::Ok)) {
        ok->setDefault(true);
        ok->setFocus();
    }
}

void CExifDialog::fill()
{
    const IptcDataDisplay display;
    QStringList labels;
    // Labels of an earlier fill must not answer for rows of this one.
    m_fieldOfLabel.clear();
    for (const QString &field : display.properties()) {
        QString label = display.getDisplayName(field);
        if (label.isEmpty())
            label = field;
        if (const QString group = display.getGroupName(field); !group.isEmpty())
            label = group + QLatin1Char(':') + label;
        labels << label;
        m_fieldOfLabel.insert(label, field);
    }
    auto *model = static_cast<QStringListModel *>(m_form.listView->model());
    // A new string list resets the model, which also drops the selection made in an earlier run.
    model->setStringList(labels);
    // QStringListModel compares with QString::compare when the sort role is the display role: by
    // UTF-16 code unit, so every capital comes before every small letter.
    model->sort(0, Qt::AscendingOrder);
}

QStringList CExifDialog::chosen() const
{
    QStringList fields;
    // Rows are looked up by their text, so sorting the model after the map was filled does no
    // harm.
    for (const QModelIndex &index : m_form.listView->selectionModel()->selectedIndexes())
        fields << m_fieldOfLabel.value(index.data().toString());
    return fields;
}

QStringList CExifDialog::getExifProperties()
{
    fill();
    if (exec() != QDialog::Accepted)
        return {};
    return chosen();
}
