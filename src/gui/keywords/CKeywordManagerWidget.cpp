/*
 * Connects the two trees of the window to the keyword and set controllers. Buttons call the
 * controllers, while edits and drops in the trees reach them through the models. Expanded flags
 * travel both ways: they are applied to the trees at construction, and later expanding or
 * collapsing writes them back to the nodes. Saving runs on leaving the window and again on
 * destruction, so the controllers have to outlive the window.
 */
#include "CKeywordManagerWidget.h"

#include "CHotkeyDelegate.h"
#include "CKeyword.h"
#include "CKeywordManager.h"
#include "CKeywordModel.h"
#include "CKeywordSet.h"
#include "CKeywordSetModel.h"
#include "CKeywordSetsController.h"
#include "CKeywordsController.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "Prompter.h"
#include "ShortcutSettingsModel.h"
#include "ui_CKeywordManagerWidget.h"

#include <QDir>
#include <QFileInfo>

// The models are built from the manager's controllers in the initialiser list, so the manager has
// to create both controllers before it creates this window.
CKeywordManagerWidget::CKeywordManagerWidget(QWidget *parent, CKeywordManager *manager)
    : EntrySetWindow(parent, QStringLiteral("KeywordManagerWidget")), m_ui(std::make_unique<Ui_KeywordManager>()),
      m_manager(manager),
      m_keywordModel(std::make_unique<CKeywordModel>(manager->keywordsController())),
      m_setModel(std::make_unique<CKeywordSetModel>(manager->setsController())),
      m_keywordDelegate(new CHotkeyDelegate(this)), m_setDelegate(new CHotkeyDelegate(this))
{
    m_ui->setupUi(this);
    m_ui->btnAddKeyword->setIcon(buttonIcon("addButton.svg"));
    m_ui->btnAddChildKeyword->setIcon(buttonIcon("addChildButton.svg"));
    m_ui->btnRemoveKeyword->setIcon(buttonIcon("removeButton.svg"));
    m_ui->btnAddSet->setIcon(buttonIcon("addButton.svg"));
    m_ui->btnRemoveSet->setIcon(buttonIcon("removeButton.svg"));

    // The model is set before the columns are configured: until then the header has no sections,
    // and hiding or sizing a missing column has no effect.
    m_ui->keywordTreeView->setModel(m_keywordModel.get());
    setUpTree(m_ui->keywordTreeView, m_keywordDelegate);
    // Column 2 is the model's Private check box, so that flag cannot be changed in this window.
    // Column 3 shows the number of sets and needs little room.
    m_ui->keywordTreeView->setColumnHidden(2, true);
    m_ui->keywordTreeView->setColumnWidth(3, 60);
    m_ui->setsTreeView->setModel(m_setModel.get());
    setUpTree(m_ui->setsTreeView, m_setDelegate);

    connect(m_ui->btnAddKeyword, &QPushButton::clicked, this, &CKeywordManagerWidget::addKeyword);
    connect(m_ui->btnAddChildKeyword, &QPushButton::clicked, this, &CKeywordManagerWidget::addChildKeyword);
    connect(m_ui->btnRemoveKeyword, &QPushButton::clicked, this, &CKeywordManagerWidget::removeKeyword);
    connect(m_ui->btnExport, &QPushButton::clicked, this, &CKeywordManagerWidget::exportKeywords);
    connect(m_ui->btnAddSet, &QPushButton::clicked, this, &CKeywordManagerWidget::addSet);
    connect(m_ui->btnRemoveSet, &QPushButton::clicked, this, &CKeywordManagerWidget::removeSets);
    connect(m_ui->keywordTreeView, &QTreeView::expanded, this, &CKeywordManagerWidget::expandedKeyword);
    connect(m_ui->keywordTreeView, &QTreeView::collapsed, this, &CKeywordManagerWidget::collapsedKeyword);
    connect(m_ui->setsTreeView, &QTreeView::expanded, this, &CKeywordManagerWidget::expandedSet);
    connect(m_ui->setsTreeView, &QTreeView::collapsed, this, &CKeywordManagerWidget::collapsedSet);

    // A keyword dragged from the tree into a set is copied there, whatever the drag proposed: the
    // set model refuses to move keywords, and the plain drag proposes a move.
    copyEntriesDroppedOn(m_ui->setsTreeView, CKeywordModel::kMimeType, false);

    // The trees need their models by now, since the flags are applied through model indexes.
    expandKeywords();
    expandSets();
    readSettings();
    // There is no import of keywords.
    m_ui->btnLoad->hide();
}

CKeywordManagerWidget::~CKeywordManagerWidget()
{
    // At the end only what changed is written: a run that changed nothing leaves the user's files
    // as they were, byte for byte.
    m_manager->keywordsController()->saveChanges();
    m_manager->setsController()->saveChanges();
    // The models are members and are destroyed before the base class deletes the child widgets.
    // Detaching the trees here keeps them from outliving a model they still show.
    m_ui->keywordTreeView->setModel(nullptr);
    m_ui->setsTreeView->setModel(nullptr);
}

// The two trees get separate delegates. A delegate's commitData and closeEditor signals reach
// every view that uses it, so with a shared one the other tree would be told to close an editor it
// did not open.
void CKeywordManagerWidget::setUpTree(QTreeView *tree, CHotkeyDelegate *delegate)
{
    setUpEntryTree(tree);
    tree->setItemDelegateForColumn(1, delegate);
    tree->setColumnWidth(1, 85);
    // This adds to the triggers left by setUpEntryTree, so it has to come after that call. With
    // it, a click on an already selected cell starts the edit.
    tree->setEditTriggers(tree->editTriggers() | QAbstractItemView::SelectedClicked);
}

QTreeView *CKeywordManagerWidget::keywordTreeView() const
{
    return m_ui->keywordTreeView;
}

QModelIndexList CKeywordManagerWidget::selectedKeywordRows() const
{
    return selectedRowsOf(m_ui->keywordTreeView);
}

QWidget *CKeywordManagerWidget::findButton(const char *name) const
{
    // The name is the widget's object name, such as "btnAddKeyword"; an unknown name gives null.
    return findChild<QWidget *>(QLatin1String(name));
}

void CKeywordManagerWidget::addKeyword()
{
    m_manager->keywordsController()->addKeyword();
}

void CKeywordManagerWidget::addChildKeyword()
{
    m_manager->keywordsController()->addChildKeyword();
}

void CKeywordManagerWidget::removeKeyword()
{
    m_manager->keywordsController()->removeKeyword();
}

void CKeywordManagerWidget::addSet()
{
    m_manager->setsController()->addSet();
}

void CKeywordManagerWidget::removeSets()
{
    m_manager->setsController()->removeSets();
}

void CKeywordManagerWidget::saveKeywords()
{
    // This is what leaving the window runs, with true passed where the destructor relies on the
    // default argument.
    m_manager->keywordsController()->saveChanges(true);
    m_manager->setsController()->saveChanges(true);
}

void CKeywordManagerWidget::exportKeywords()
{
    const QString filter = QStringLiteral("*.xml");
    QString selected = filter;
    QString file = Prompter::current()->askSaveFile(tr("Save Lumora Pro Keywords"), QString(), filter, selected, this);
    if (file.isEmpty())
        return;
    // The test looks at the last suffix and ignores case: "places" becomes "places.xml",
    // "places.XML" stays, and "trip.old" becomes "trip.old.xml".
    if (QFileInfo(file).suffix().toLower() != QLatin1String("xml"))
        file += QStringLiteral(".xml");
    if (!m_manager->keywordsController()->saveKeywords(file))
        Prompter::current()->tellWarning(tr("Export Keywords"),
                                         tr("The keywords could not be written to %1.").arg(QDir::toNativeSeparators(file)));
}

void CKeywordManagerWidget::expandKeywords()
{
    // The expanded and collapsed signals are already connected, so without the blocker applying
    // the flags would call the slots that write them.
    const QSignalBlocker blocker(m_ui->keywordTreeView);
    expandKeyword(m_manager->keywordsController()->getRoot());
}

void CKeywordManagerWidget::expandKeyword(CKeyword *keyword)
{
    // The tree can be expanded by index but not by node, hence the function that makes an index of
    // this window's model for a keyword.
    applyNodesExpanded(m_ui->keywordTreeView, keyword,
                       [this](CKeyword *node) { return m_keywordModel->createModelIndex(node); });
}

void CKeywordManagerWidget::expandSets()
{
    applySetsExpanded(m_setModel.get(), m_manager->setsController());
}

void CKeywordManagerWidget::expandedKeyword(const QModelIndex &index)
{
    // The cast relies on the keyword model storing the node in its indexes. The flag is set on the
    // node directly, not through the controller.
    if (index.isValid())
        static_cast<CKeyword *>(index.internalPointer())->setExpanded(true);
}

void CKeywordManagerWidget::collapsedKeyword(const QModelIndex &index)
{
    if (index.isValid())
        static_cast<CKeyword *>(index.internalPointer())->setExpanded(false);
}

void CKeywordManagerWidget::expandedSet(const QModelIndex &index)
{
    // The set tree also has rows for keywords; where setOf finds no set, no flag is stored.
    if (CKeywordSet *set = CKeywordSetModel::setOf(index))
        set->setExpanded(true);
}

void CKeywordManagerWidget::collapsedSet(const QModelIndex &index)
{
    if (CKeywordSet *set = CKeywordSetModel::setOf(index))
        set->setExpanded(false);
}

void CKeywordManagerWidget::showEvent(QShowEvent *event)
{
    if (m_firstShow) {
        // Cleared before the lookup, so actions that are missing at the first show are not looked
        // for again.
        m_firstShow = false;
        MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
        // The names are the lookup keys, so they must be translated in the same context, QObject,
        // as the names the shortcut tables hold.
        for (const QString &name : {QObject::tr("Undo"), QObject::tr("Redo")}) {
            QAction *action = nullptr;
            if (window && window->getShortcuts())
                action = window->getShortcuts()->getAction(name);
            // The default table is asked when the window's current shortcuts are missing or do not
            // know the name.
            if (!action && window && window->defaultShortcuts())
                action = window->defaultShortcuts()->getAction(name);
            // Adding the main window's own action makes its key work while this separate window is
            // active.
            if (action)
                addAction(action);
        }
    }
    QWidget::showEvent(event);
}
