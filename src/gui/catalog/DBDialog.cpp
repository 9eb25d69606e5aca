/*
 * Builds a modal folder chooser whose tree reads a model of its own through a sorting proxy, and
 * whose two extra buttons trigger main window actions found through CatalogueTreeHooks. choose()
 * runs the whole course: it preselects the start folder, executes the dialog and reads the
 * selection while the dialog still exists. The buttons copy the enabled state of their actions at
 * construction and after a run; they are not bound to it.
 */
#include "DBDialog.h"

#include "CatalogueTreeHooks.h"
#include "DBModel.h"
#include "DBView.h"
#include "LumoraStyle.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSortFilterProxyModel>

namespace {

constexpr int kNewCatalog = 1;
constexpr int kOpenCatalog = 2;


} // namespace

DBDialog::DBDialog(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setModal(true);
    LumoraStyle::Style::instance()->applyTo(this);
    auto *grid = new QGridLayout(this);
    m_model = new DBModel(this);
    m_view = new DBView(this, "databaseview");
    auto *proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(m_model);
    proxy->setSortRole(Qt::DisplayRole);
    m_view->setProxyModel(proxy);
    m_view->setModel(proxy);
    m_view->setAlternatingRowColors(false);
    grid->addWidget(m_view, 0, 0);
    m_view->setFrameShape(QFrame::NoFrame);
    // A chooser: folders are neither renamed nor edited here.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);

    m_openButton = new QPushButton(tr("Open Catalog..."), this);
    m_newButton = new QPushButton(tr("New Catalog..."), this);
    // Push buttons in a dialog are auto-default: Enter on a focused one would start a catalogue
    // action instead of accepting the folder.
    m_openButton->setAutoDefault(false);
    m_newButton->setAutoDefault(false);
    enableButtons();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->addButton(m_openButton, QDialogButtonBox::ActionRole);
    buttons->addButton(m_newButton, QDialogButtonBox::ActionRole);
    grid->addWidget(buttons, 1, 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_newButton, &QPushButton::clicked, this, &DBDialog::newCatalogTriggered);
    connect(m_openButton, &QPushButton::clicked, this, &DBDialog::openCatalogTriggered);
}

DBDialog::~DBDialog()
{
    // The view goes before the model it shows.
    delete m_view;
    // lastSelectedID and lastSelected test this pointer and answer empty values once it is null.
    m_view = nullptr;
}

void DBDialog::select(const DbID &id) const
{
    if (id.isValid())
        m_view->openToID(id, DBView::OpenAndSelect);
}

DbID DBDialog::lastSelectedID() const
{
    return m_view ? m_view->lastSelectedID() : DbID();
}

QString DBDialog::lastSelected() const
{
    return m_view ? m_view->lastSelected() : QString();
}

void DBDialog::enableButtons()
{
    // Without an action the button keeps its state, enabled at first, and a click ends in
    // runAction with no effect.
    if (QAction *open = CatalogueTreeHooks::action(kOpenCatalog))
        m_openButton->setEnabled(open->isEnabled());
    if (QAction *make = CatalogueTreeHooks::action(kNewCatalog))
        m_newButton->setEnabled(make->isEnabled());
}

void DBDialog::runAction(int number)
{
    QAction *action = CatalogueTreeHooks::action(number);
    if (!action)
        return;
    if (action->isEnabled())
        action->trigger();
    // The action may have changed which catalogue actions are allowed, so both buttons are read
    // again.
    enableButtons();
}

void DBDialog::newCatalogTriggered()
{
    runAction(kNewCatalog);
}

void DBDialog::openCatalogTriggered()
{
    runAction(kOpenCatalog);
}

std::optional<DBDialog::Choice> DBDialog::choose(QWidget *parent, const QString &title, const DbID &start)
{
    DBDialog dialog(parent);
    dialog.setWindowTitle(title);
    // Replaces the modality set by setModal(true) in the constructor: with a parent, only its
    // window chain is blocked.
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.select(start);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // OK with nothing selected still returns a Choice, with a null folder and an empty path; only
    // cancelling gives nullopt, so callers have to tell the two apart.
    Choice choice{dialog.lastSelectedID(), QString()};
    if (!choice.folder.isNull())
        choice.path = dialog.lastSelected();
    return choice;
}
