#include "SequencesPreferencesWidget.h"

#include "Globals.h"
#include "Prompter.h"
#include "RenamePreferencesWidget.h"
#include "SequencesModel.h"
#include "SpinBoxDelegate.h"

SequencesPreferencesWidget::SequencesPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : PreferencesPage(parent)
{
    setUpPage(name, flags, [this] { setupUi(this); });
    setUpPreferencesTable(sequencesTableView);
    // Without the program's renamer (a tool, a test) there are no counters to show or save.
    if (globals && globals->getRenamer())
        m_model = new SequencesModel(); // a copy of the counters as they are now
    removeSeqButton->setEnabled(m_model != nullptr);
    m_delegate = new SpinBoxDelegate();
    sequencesTableView->setModel(m_model);
    sequencesTableView->setItemDelegateForColumn(1, m_delegate);
    sequencesTableView->resizeColumnsToContents();
    sequencesTableView->resizeRowsToContents();
    connect(removeSeqButton, &QPushButton::clicked, this, &SequencesPreferencesWidget::removeSequence);
}

SequencesPreferencesWidget::~SequencesPreferencesWidget()
{
    sequencesTableView->setModel(nullptr);
    delete m_model;
    delete m_delegate;
}

void SequencesPreferencesWidget::removeSequence()
{
    if (m_model)
        removeCurrentTableRow(sequencesTableView);
}

void SequencesPreferencesWidget::saveSettings()
{
    // The model's save takes a renamer session of its own.
    if (m_model && !m_model->saveChanges())
        Prompter::current()->tellWarning(QStringLiteral("Lumora Pro"), tr("The sequences could not be saved."));
}
