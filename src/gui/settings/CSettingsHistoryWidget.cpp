/*
 * Shows the history rows in a list and turns a selected row into a revert. When the controller
 * reports new rows, dataChanged resets the model and marks the current row again, with
 * m_selectionSync keeping that from counting as a user's choice.
 */
#include "CSettingsHistoryWidget.h"

#include "CHistoryItem.h"
#include "CSettingsHistoryController.h"
#include "CSettingsHistoryModel.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "ui_SettingsHistoryView.h"

CSettingsHistoryWidget::CSettingsHistoryWidget(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::SettingsHistoryView>())
{
    m_ui->setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    // The model keeps a plain pointer to the controller, so the controller is made first.
    m_controller = std::make_unique<CSettingsHistoryController>(this);
    m_model = std::make_unique<CSettingsHistoryModel>(m_controller.get());
    m_ui->listView->setPalette(LumoraStyle::Style::instance()->palette());
    m_ui->listView->setModel(m_model.get());
    m_ui->listView->setAlternatingRowColors(globals && globals->preferences().altRowColor);
    m_ui->listView->setFocusPolicy(Qt::StrongFocus);
    connect(m_ui->listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CSettingsHistoryWidget::listSelectionChanged);
    // The controller's first build came before the list had its model.
    dataChanged(m_controller->getRootItem(), m_controller->getRootItem());
}

CSettingsHistoryWidget::~CSettingsHistoryWidget()
{
    // The list view is a child widget and outlives the members, so it lets go of the model while
    // the model still exists.
    m_ui->listView->setModel(nullptr);
}

QListView *CSettingsHistoryWidget::listView() const
{
    return m_ui->listView;
}

void CSettingsHistoryWidget::listSelectionChanged(const QItemSelection &selected, const QItemSelection &)
{
    if (m_selectionSync)
        return;
    // A change that only deselects rows has no target and is ignored.
    if (!selected.indexes().isEmpty())
        m_controller->revertToHistory(selected.indexes().first().row());
}

void CSettingsHistoryWidget::dataChanged(CHistoryItem *first, CHistoryItem *last)
{
    // Called once from inside the controller's constructor, before the list has its model.
    if (!m_controller || m_ui->listView->model() != m_model.get())
        return;
    m_model->dataChanged(first, last);
    CHistoryItem *current = m_controller->currentItem();
    // Selecting the current row emits selectionChanged; without the flag, each refresh would push
    // another revert command.
    m_selectionSync = true;
    if (current)
        m_ui->listView->selectionModel()->setCurrentIndex(m_model->createModelIndex(current),
                                                          QItemSelectionModel::ClearAndSelect);
    m_selectionSync = false;
}
