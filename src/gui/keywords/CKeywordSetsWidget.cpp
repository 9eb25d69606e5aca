/*
 * Fills a combo box with the names of the keyword sets, shows the chosen set's keywords in a tree,
 * and posts a keyword list when tree rows get selected. The constructor only builds widgets; the
 * tree's model, the set shortcuts and the controller's signals are attached by the first show that
 * finds a keyword manager. From then on a combo box position drives the tree's root through
 * setRoot(), and a tree selection goes out through the sets controller's postKeywords(). Renamed,
 * added, removed or reordered sets come back in through updateMenu(), which relies on combo box
 * positions matching the controller's set positions.
 */
#include "CKeywordSetsWidget.h"

#include "CKeyword.h"
#include "CKeywordManager.h"
#include "CKeywordManagerWidget.h"
#include "CKeywordSet.h"
#include "CKeywordSetModel.h"
#include "CKeywordSetsController.h"
#include "Commander.h"
#include "CustomWidgetFactory.h"
#include "DWidget.h"
#include "Globals.h"
#include "KeywordManagerAccess.h"
#include "LumoraStyle.h"

#include "utils.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The form loader makes this class by name wherever a form file names it.
const bool s_registered = [] {
    CustomWidgetFactory::registerMaker(QStringLiteral("CKeywordSetsWidget"),
                                       [](QWidget *parent) { return new CKeywordSetsWidget(parent); });
    return true;
}();

} // namespace

CKeywordSetsWidget::CKeywordSetsWidget(QWidget *parent) : QWidget(parent)
{
    Q_UNUSED(s_registered);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SimpleKeywordSetsWidget"));
    resize(240, 168);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    layout->addLayout(grid);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("treeView"));
    grid->addWidget(m_tree, 0, 0, 1, 2);
    grid->addItem(new QSpacerItem(68, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    m_manage = new QPushButton(tr("Manage..."), this);
    m_manage->setObjectName(QStringLiteral("btnManage"));
    grid->addWidget(m_manage, 1, 1);

    // Made without a parent, because showEvent() hands it to the enclosing dock panel rather than
    // placing it in this layout. Until then the destructor is what frees it.
    m_combo = new QComboBox;
    m_combo->setObjectName(QStringLiteral("keywordSetCombo"));
    if (auto *style = qobject_cast<LumoraStyle::Style *>(QApplication::style()))
        style->applyTo(m_combo);
    m_combo->setMinimumContentsLength(11);
    m_combo->setMinimumWidth(50);
    m_combo->setMaxVisibleItems(11);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setToolTip(tr("Keyword set"));

    m_tree->setAlternatingRowColors(globals && globals->preferences().altRowColor);
    QPalette palette = m_tree->palette();
    palette.setColor(QPalette::AlternateBase, QColor(QStringLiteral("#424242")));
    m_tree->setPalette(palette);

    connect(m_manage, &QPushButton::clicked, this, &CKeywordSetsWidget::showManager);
    connect(m_combo, &QComboBox::currentIndexChanged, this, &CKeywordSetsWidget::comboSelectionChanged);
}

// The guarded pointer reads null once a dock panel that took the combo box has destroyed it, so
// the box is not deleted twice.
CKeywordSetsWidget::~CKeywordSetsWidget()
{
    // A combo box no dock panel took is this panel's.
    if (m_combo && !m_combo->parent())
        delete m_combo;
}

// Looked up anew on each call and null while the globals are missing or hold another kind of
// manager, so callers test the result before using it.
CKeywordManager *CKeywordSetsWidget::manager() const
{
    return globals ? dynamic_cast<CKeywordManager *>(globals->keywordManager()) : nullptr;
}

void CKeywordSetsWidget::showManager()
{
    if (CKeywordManager *keywords = manager())
        keywords->showView();
}

// The position is an index into the controller's sets. Before the first show the tree has no model
// and the call does nothing; a null set gives an invalid root index, which makes the tree show the
// model's top level.
void CKeywordSetsWidget::setRoot(int position)
{
    CKeywordManager *keywords = manager();
    CKeywordSetModel *model = keywords ? qobject_cast<CKeywordSetModel *>(m_tree->model()) : nullptr;
    if (!model)
        return;
    CKeywordSet *set = keywords->setsController()->getSet(position);
    m_tree->setRootIndex(set ? model->createModelIndex(set, nullptr) : QModelIndex());
}

void CKeywordSetsWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    CKeywordManager *keywords = manager();
    if (!m_firstShow || !keywords)
        return;
    // Cleared only once a manager was found, so a show that came too early is made up for by a
    // later one. It then keeps later shows from connecting the signals a second time.
    m_firstShow = false;
    keywords->setSetsView(this);
    CKeywordSetsController *controller = keywords->setsController();
    controller->registerActions(this);
    // The model goes in first: setModel() gives the tree a new selection model, which the
    // connection below needs, and the header has no section 0 to stretch before it.
    m_tree->setModel(keywords->view()->setsModel());
    m_tree->header()->hide();
    m_tree->setIndentation(5);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRoot(0);
    m_tree->header()->setDefaultSectionSize(45);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);

    connect(Commander::the(), &Commander::hotnessChanged, this, &CKeywordSetsWidget::deselect);
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CKeywordSetsWidget::treeSelectionChanged);
    connect(controller, &CKeywordSetsController::setNameChanged, this, &CKeywordSetsWidget::updateMenu);
    connect(controller, &CKeywordSetsController::setCountChanged, this, &CKeywordSetsWidget::updateMenu);
    // A reorder refills the combo box too, so a position chosen there names the set shown there.
    connect(controller, &CKeywordSetsController::setsMoved, this, &CKeywordSetsWidget::updateMenu);

    // The nearest enclosing dock panel gets the combo box. With none among the ancestors the box
    // stays without a parent and is not shown in a title bar.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *dock = qobject_cast<DWidget *>(up)) {
            dock->setTitleWidget(m_combo);
            break;
        }
    }
    updateMenu();
}

void CKeywordSetsWidget::updateMenu()
{
    CKeywordManager *keywords = manager();
    if (!keywords || !m_combo)
        return;
    // Read before clear(), which resets the current index to -1. With position 4 and three sets
    // left, the check below turns it into 0; on the first fill the -1 of the empty box becomes 0
    // as well.
    int position = m_combo->currentIndex();
    // Clearing and refilling would emit currentIndexChanged and reroot the tree at passing
    // positions. As the signal is held back for the whole refill, setRoot() has to be called by
    // hand at the end.
    const QSignalBlocker blocker(m_combo);
    m_combo->clear();
    CKeywordSetsController *controller = keywords->setsController();
    for (int row = 0; row < controller->setCount(); ++row)
        m_combo->addItem(controller->getSet(row)->name());
    // A position the list no longer has falls back to its first set, and the tree follows the
    // combo box, so the two never disagree.
    if (position < 0 || position >= m_combo->count())
        position = 0;
    if (position < m_combo->count())
        m_combo->setCurrentIndex(position);
    setRoot(position);
}

void CKeywordSetsWidget::comboSelectionChanged(int index)
{
    if (manager())
        setRoot(index);
}

void CKeywordSetsWidget::treeSelectionChanged(const QItemSelection &selected, const QItemSelection &)
{
    CKeywordManager *keywords = manager();
    if (m_deselecting || !keywords)
        return;
    // Holds only the rows this change added to the selection, so extending a selection does not
    // post the earlier rows again. A change that merely deselects rows ends here.
    const QModelIndexList indexes = selected.indexes();
    if (indexes.isEmpty())
        return;
    const bool remove = QApplication::keyboardModifiers() & Qt::ControlModifier;
    QStringList keywordList;
    for (const QModelIndex &index : indexes) {
        // One entry per row: cells in other columns belong to the same keyword and would repeat
        // it.
        const CKeyword *entry = index.column() == 0 ? CKeywordSetModel::entryOf(index) : nullptr;
        if (!entry)
            continue;
        // The path ";Places;France" splits into "", "Places" and "France", and dropping the first
        // leaves "Places;France". Empty parts must be kept, or removeFirst() would take off
        // "Places" instead.
        QStringList levels = entry->internalPath().split(u';', Qt::KeepEmptyParts);
        levels.removeFirst();
        keywordList << (remove ? listRemoval(levels.join(u';')) : listAddition(levels.join(u';')));
    }
    keywords->setsController()->postKeywords(keywordList.join(QStringLiteral(", ")));
}

void CKeywordSetsWidget::deselect()
{
    // clearSelection() emits selectionChanged before it returns, so the flag covers exactly the
    // signal this call causes and no keywords are posted for it.
    m_deselecting = true;
    if (m_tree->selectionModel())
        m_tree->selectionModel()->clearSelection();
    m_deselecting = false;
}

// Finds the set by its exact name in the combo box, so it depends on updateMenu() having refilled
// the box after a rename. An unknown name leaves the current choice in place.
void CKeywordSetsWidget::activateSet(const CKeywordSet *set)
{
    if (!set || !m_combo)
        return;
    const int position = m_combo->findText(set->name(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (position >= 0)
        m_combo->setCurrentIndex(position);
    // The combo box's signal does not come when the set is the current one already.
    comboSelectionChanged(m_combo->currentIndex());
}
