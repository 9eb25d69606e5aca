/*
 * Keeps the locked refinements of the metadata tree and feeds them to the counting behind it. Four
 * lists, m_refinements, m_paths, m_names and m_panes, are parallel: index i in each belongs to the
 * same pane, so they grow together in doRefine and shrink together in removePane. A user's change
 * runs in a fixed order: the controller is told it is coming, the lists and frames change, the
 * tree is updated with its reports held back, and the controller is told it is done. The counts
 * take a separate path, through updateNContainerAsset, which combines the panes with the linked
 * folders and search and sets up the model's container.
 */
#include "BrowseMetaWidget.h"

#include "BrowseMetaView.h"
#include "ContainerSelectionListener.h"
#include "DbManager.h"
#include "LumoraStyle.h"
#include "MetaDataModel.h"
#include "NContainerAsset.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// A parent that is null or does not implement the search interface leaves m_search null, and the
// counts are then never narrowed by a search.
BrowseMetaWidget::BrowseMetaWidget(QWidget *parent)
    : QWidget(parent), m_search(dynamic_cast<OrganizeSearchCondition *>(parent))
{
    LumoraStyle::Style::instance()->applyTo(this);
    setupUI();
}

BrowseMetaWidget::~BrowseMetaWidget() = default;

void BrowseMetaWidget::setupUI()
{
    setContentsMargins(0, 0, 0, 0);
    m_topBar = new QFrame(this);
    m_topBar->setFrameStyle(0);
    m_topBar->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_countCheck = new QCheckBox(tr("Link to Catalogs"), m_topBar);
    m_countCheck->setToolTip(tr("Limit Counts to Selected Catalog Folders"));
    bar->addWidget(m_countCheck);
    bar->addStretch(100);
    m_refineButton = new QPushButton(tr("Refine"), m_topBar);
    // Its height is the style sheet's: the 20 pixels a button of the sheet was held to cut off
    // its lower border.
    m_refineButton->setMaximumWidth(100);
    m_refineButton->setToolTip(tr("Lock the Current Categories as a Filter"));
    bar->addWidget(m_refineButton);

    m_refinementArea = new QFrame(this);
    m_refinementArea->setFrameStyle(0);
    m_refinementArea->setContentsMargins(0, 0, 0, 0);
    auto *panes = new QVBoxLayout(m_refinementArea);
    panes->setContentsMargins(0, 0, 0, 4);
    panes->setSpacing(0);

    // Made in the panel, so that it takes the panel's style sheet rather than parsing its own.
    m_view = new BrowseMetaView(this, nullptr);
    m_view->setFrameStyle(0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_topBar, 0);
    layout->addWidget(m_refinementArea, 0);
    layout->addWidget(m_view, 0);

    connect(m_countCheck, &QCheckBox::stateChanged, this, &BrowseMetaWidget::countControlChanged);
    // The lambda drops the checked flag that clicked carries and calls doRefine without arguments,
    // which makes it take the tree's current selection.
    connect(m_refineButton, &QPushButton::clicked, this, [this] { doRefine(); });
}

void BrowseMetaWidget::setModel(MetaDataModel *model)
{
    m_view->setModel(model);
}

RefinementStrings BrowseMetaWidget::refinementString() const
{
    RefinementStrings refinement;
    for (const RefinementStrings &pane : m_refinements)
        refinement &= pane;
    refinement &= m_view->refinementString();
    return refinement;
}

// The map serves as a set: the value is always true, and a path locked in two panes appears once.
QMap<QString, bool> BrowseMetaWidget::pathsInPlay() const
{
    QMap<QString, bool> paths;
    for (const QList<QString> &pane : m_paths) {
        for (const QString &path : pane)
            paths.insert(path, true);
    }
    return paths;
}

QStringList BrowseMetaWidget::paneTexts() const
{
    QStringList texts;
    for (const QFrame *pane : m_panes) {
        // A pane holds a single QLabel, made in doRefine, so the first one found is the pane's
        // text.
        if (const auto *label = pane->findChild<QLabel *>())
            texts << label->text();
    }
    return texts;
}

void BrowseMetaWidget::doRefine(const RefinementStrings &given, const QList<QString> &givenPaths,
                                const QList<QString> &givenNames)
{
    RefinementStrings refine = given;
    QList<QString> paths = givenPaths;
    QList<QString> names = givenNames;
    bool fromTree = false;
    // An empty given refinement stands for "use the tree", and then the given paths are replaced
    // as well. Only this case updates the tree further down; panes restored with their own
    // refinement leave that to setRefinements.
    if (refine.isEmpty()) {
        refine = m_view->refinementString();
        paths = m_view->pathString();
        fromTree = true;
    }
    // Nothing selected, or no catalogue mounted.
    if (refine.isEmpty())
        return;
    // Told before any list is touched, so that the controller can still read the panes and the
    // tree's selection as they were. The early return above comes first, so an announced change is
    // always carried through.
    if (m_controller)
        m_controller->containerSelectionAboutToChange(this);
    // Read while the tree still has its selection; after the update at the end of this method
    // these names would be gone.
    if (names.isEmpty())
        names = m_view->refinementDisplayStringList();
    // These three and m_panes must be appended in the same call, since a pane's index is the only
    // link between them.
    m_refinements << refine;
    m_paths << paths;
    m_names << names;

    auto *pane = new QFrame(m_refinementArea);
    m_panes << pane;
    auto *row = new QHBoxLayout(pane);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(pane);
    // Ignored keeps a long text from widening the panel through the label's size hint; the label
    // takes whatever width is left, and the tool tip carries the full text.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(label->sizePolicy().hasHeightForWidth());
    label->setSizePolicy(policy);
    QString text;
    // Names A, B and C become "A AND B AND C" when untranslated: the first stands alone and each
    // later one brings its own connective.
    for (qsizetype i = 0; i < names.size(); ++i)
        text += i == 0 ? names.at(i) : QObject::tr(" AND %1").arg(names.at(i));
    if (text.isEmpty())
        text = QStringLiteral("why?");
    label->setText(text);
    label->setToolTip(text);
    auto *remove = new QPushButton(QStringLiteral("X"), pane);
    remove->setToolTip(text);
    remove->setAccessibleName(text);
    remove->setMaximumWidth(20);
    row->addWidget(label);
    row->addItem(new QSpacerItem(6, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(remove);
    // Appended at the bottom, so the panes' order on screen matches the order of the lists.
    m_refinementArea->layout()->addWidget(pane);
    connect(remove, &QPushButton::clicked, this, &BrowseMetaWidget::removeRefine);

    if (fromTree) {
        // Clearing the tree belongs to this change: the tree does not report it on its own.
        m_view->holdReports(true);
        // The new pane's paths are already in m_paths here, so pathsInPlay includes them.
        m_view->refinementUpdated(pathsInPlay());
        m_view->holdReports(false);
    }
    if (m_controller)
        m_controller->containerSelectionChanged(this, true);
}

// The index must be valid in all four lists; removeRefine checks it and setRefinements only passes
// 0 while panes remain. The controller is not told here, that is the caller's part.
void BrowseMetaWidget::removePane(qsizetype pane)
{
    m_refinements.removeAt(pane);
    m_paths.removeAt(pane);
    m_names.removeAt(pane);
    QFrame *frame = m_panes.takeAt(pane);
    // Its button may be the one whose click is being delivered.
    frame->hide();
    frame->deleteLater();
}

void BrowseMetaWidget::removeRefine()
{
    // The pane is found from the clicked button: its parent is the frame, and the frame's position
    // in m_panes is the index. Called other than through a button's signal, sender() is null, the
    // index becomes -1 and nothing happens, not even a report to the controller.
    auto *button = qobject_cast<QPushButton *>(sender());
    auto *frame = button ? qobject_cast<QFrame *>(button->parent()) : nullptr;
    const qsizetype pane = frame ? m_panes.indexOf(frame) : -1;
    if (pane < 0)
        return;
    if (m_controller)
        m_controller->containerSelectionAboutToChange(this);
    removePane(pane);
    // Both the cleared selection and the changed paths would otherwise reach the controller as
    // reports of their own in the middle of this change.
    m_view->holdReports(true);
    m_view->clearSelection();
    m_view->refinementUpdated(pathsInPlay());
    m_view->holdReports(false);
    if (m_controller)
        m_controller->containerSelectionChanged(this, true);
}

void BrowseMetaWidget::setRefinements(const QList<RefinementStrings> &refinements, const QList<QList<QString>> &paths,
                                      const QList<QList<QString>> &names)
{
    // Only the refinements are compared; a difference in paths or names alone does not rebuild the
    // panes.
    if (refinements == m_refinements)
        return;
    while (!m_panes.isEmpty())
        removePane(0);
    // value() gives an empty list where paths or names are shorter than refinements, so the lists
    // need not have equal length.
    for (qsizetype i = 0; i < refinements.size(); ++i)
        doRefine(refinements.at(i), paths.value(i), names.value(i));
    // doRefine does not touch the tree when it is given a refinement, so the tree learns of the
    // paths here, once for all panes and also when none are left.
    m_view->refinementUpdated(pathsInPlay());
}

void BrowseMetaWidget::selectPaths(const QList<QString> &paths)
{
    m_view->forceSelection(m_view->selectionOfPaths(paths));
}

void BrowseMetaWidget::useContainers(const QList<DbID> &containers, bool recursive)
{
    // Remembered even while the box is unchecked, so that checking it later can apply the folders
    // last given.
    m_countingContainers = containers;
    m_recursive = recursive;
    updateNContainerAsset();
}

bool BrowseMetaWidget::isCountingSelection() const
{
    return m_countCheck->isChecked();
}

void BrowseMetaWidget::updateNContainerAsset()
{
    // Without a model, or with one that has no container (Counting::Scripted), there is nothing to
    // set up.
    auto *model = qobject_cast<MetaDataModel *>(m_view->model());
    if (!model || model->container().isNull())
        return;
    // The panes alone: the counts show what they leave, to choose further values among.
    RefinementStrings refinement;
    for (const RefinementStrings &pane : std::as_const(m_refinements))
        refinement &= pane;
    const AssetPtr<NContainerAsset> container = model->container();
    const bool linked = m_countCheck->isChecked();
    if (linked && m_search) {
        const QString condition = m_search->searchCondition();
        if (!condition.isEmpty()) {
            RefinementStrings search;
            // A RefinementStrings holds its conditions by catalog, so the same search condition is
            // entered for each mounted one before it is AND-ed with the panes.
            for (const DbIndex catalog : DbManager::instance()->mountedDbs())
                search.setCondition(catalog, condition);
            refinement &= search;
        }
    }
    // The folders count only when linked and present. Otherwise the empty list leaves the
    // refinement as the only limit, which may still include the search.
    if (linked && !m_countingContainers.isEmpty())
        container->initialize(refinement, m_countingContainers, m_recursive);
    else
        container->initialize(refinement, QList<quint64>());
    // Comes after initialize, when the container already holds its new refinement and folders.
    container->reinitialized();
}

void BrowseMetaWidget::countControlChanged(int)
{
    if (!m_countingContainers.isEmpty())
        updateNContainerAsset();
}
