#include "MToolBoxContainer.h"

#include "DWidget.h"
#include "DWidgetPage.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MAssert.h"
#include "MToolBoxPinPanel.h"
#include "MToolBoxStackedWidget.h"
#include "ui_MToolBoxContainer.h"

#include <QScrollArea>
#include <QResizeEvent>
#include <QSplitter>
#include <QTimer>

MToolBoxContainer::MToolBoxContainer(QWidget *parent) : QFrame(parent), ui(new Ui::MToolBoxContainer)
{
    LumoraStyle::Style::instance()->applyTo(this);
    ui->setupUi(this);
    setObjectName(QStringLiteral("mtoolbox_container"));
    // The splitter of the pinned area and the page is what scrolls, without a widget around it.
    // (Setting a new widget would delete the old one, the splitter's parent, with the splitter.)
    QWidget *contents = ui->scrollArea->takeWidget();
    ui->splitter->setParent(ui->scrollArea);
    delete contents;
    ui->scrollAreaWidgetContents = nullptr;
    ui->scrollArea->setWidget(ui->splitter);
    // The pinned area was made in the form's parentless scroll area contents.
    LumoraStyle::Style::instance()->dropCopy(ui->dwidgets);
    // Not a stop of its own: the panels' controls take the focus, and the area scrolls to them.
    ui->scrollArea->setFocusPolicy(Qt::NoFocus);
    adjustPanelVisibility();
    connect(ui->dwidgets, &MToolBoxPinPanel::adjustPinPanel, this, &MToolBoxContainer::adjustPinPanel);
    // A height the user gives the pinned panels, by either splitter, is theirs to keep.
    const auto remember = [this] {
        for (DWidget *panel : pinPanel()->findChildren<DWidget *>())
            panel->rememberPinnedHeight();
    };
    connect(ui->splitter, &QSplitter::splitterMoved, this, remember);
    connect(ui->dwidgets->splitter(), &QSplitter::splitterMoved, this, remember);
}

MToolBoxContainer::~MToolBoxContainer()
{
    delete ui;
}

void MToolBoxContainer::setPosition(bool left)
{
    if (left)
        return;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMinimumWidth(globals && globals->smallUI() ? 180 : 265);
}

QStackedWidget *MToolBoxContainer::tabStack() const
{
    M_ASSERT(ui->stack, "ui->stack");
    return ui->stack;
}

MToolBoxPinPanel *MToolBoxContainer::pinPanel() const
{
    M_ASSERT(ui->dwidgets, "ui->dwidgets");
    return ui->dwidgets;
}

QScrollArea *MToolBoxContainer::scrollArea() const
{
    return ui->scrollArea;
}

void MToolBoxContainer::addTab(const QString &, int pageIndex)
{
    // Made in the stack, so that it takes the sheet from there.
    auto *page = new DWidgetPage(tabStack());
    page->setPageIndex(pageIndex);
    tabStack()->addWidget(page);
}

void MToolBoxContainer::addDWidget(DWidget *panel, int pageIndex, int order)
{
    M_ASSERT(!panel->objectName().isEmpty(), "DWidgets require an object name!");
    M_ASSERT(panel->objectName() != QLatin1String("DWidget"), "DWidgets object name should also not be \"DWidget\"!");
    DWidgetPage *home = page(pageIndex);
    if (panel->parentWidget() != home)
        panel->setParent(home);
    panel->setPrePinnedParent(home);
    home->addDWidget(panel, order);
    connect(panel, &DWidget::sizeChanged, pinPanel(), &MToolBoxPinPanel::sizeChanged, Qt::QueuedConnection);
    connect(panel, &DWidget::sizeChanged, home, &DWidgetPage::sizeChanged, Qt::QueuedConnection);
    emit showTab(pageIndex);
}

DWidgetPage *MToolBoxContainer::page(int pageIndex) const
{
    QStackedWidget *stack = tabStack();
    for (int i = 0; i < stack->count(); ++i) {
        auto *page = qobject_cast<DWidgetPage *>(stack->widget(i));
        M_ASSERT(page, "Pages in the stack need to be DWidgetPage objects!");
        if (page->pageIndex() == pageIndex)
            return page;
    }
    M_ASSERT(false, "Undefined page index!");
    return nullptr;
}

int MToolBoxContainer::indexForPageIndex(int pageIndex) const
{
    const int index = tabStack()->indexOf(page(pageIndex));
    M_ASSERT(index != -1, "index!=-1");
    return index;
}

void MToolBoxContainer::setCurrentPage(int pageIndex)
{
    if (pageIndex == -1) {
        ui->mtoolboxcontainer_outer_tabframe->hide();
    } else {
        tabStack()->setCurrentIndex(indexForPageIndex(pageIndex));
        ui->mtoolboxcontainer_outer_tabframe->show();
    }
    adjustPanelVisibility();
}

void MToolBoxContainer::adjustPanelVisibility()
{
    if (pinPanel()->hasPinnedWidgets()) {
        ui->mtoolboxcontainer_outer_pinnedframe->show();
        pinPanel()->enableSpacer();
        emit showPinnedTab();
    } else {
        ui->mtoolboxcontainer_outer_pinnedframe->hide();
        pinPanel()->disableSpacer();
        emit hidePinnedTab();
    }
    updateGeometry();
}

int MToolBoxContainer::pageIndexForDWidget(DWidget *panel) const
{
    auto *home = qobject_cast<DWidgetPage *>(panel->prePinnedParent());
    M_ASSERT(home, "The prePinnedParent of a DWidget must be a DWidgetPage!");
    return home->pageIndex();
}

void MToolBoxContainer::pinDWidget(DWidget *panel)
{
    const int pageIndex = pageIndexForDWidget(panel);
    pinPanel()->pinDWidget(panel);
    if (static_cast<DWidgetPage *>(panel->prePinnedParent())->dWidgetCount() == 0)
        emit hideTab(pageIndex);
    adjustPanelVisibility();
}

void MToolBoxContainer::unpinDWidget(DWidget *panel)
{
    pinPanel()->unpinDWidget(panel);
    auto *home = qobject_cast<DWidgetPage *>(panel->prePinnedParent());
    M_ASSERT(home, "The prePinnedParent of a DWidget must be a DWidgetPage!");
    panel->setParent(home);
    panel->setPinnedOrder(-1);
    home->addDWidget(panel, panel->order());
    // The pinned area is sized again for the panels left in it. Only the page's own visibility is
    // the stack's: shown while another is current, it would lie over that one.
    pinPanel()->sizeChanged(panel);
    adjustPanelVisibility();
    emit showTab(home->pageIndex());
}

void MToolBoxContainer::restorePinned()
{
    // Found before any moves, in the order of a depth-first walk.
    const QList<DWidget *> panels = findChildren<DWidget *>();
    for (DWidget *panel : panels) {
        const bool pinned = panel->getSavedPinnedState();
        const int order = panel->getSavedPinnedOrder(-1);
        if (pinned && order >= 0) {
            panel->setPinnedOrder(order);
            panel->setPinned(true);
        }
    }
}

void MToolBoxContainer::adjustPinPanel(bool fixSize, int height)
{
    QFrame *outer = ui->mtoolboxcontainer_outer_pinnedframe;
    QFrame *inner = ui->mtoolboxcontainer_inner_pinnedframe;
    if (fixSize) {
        // The pin panel's height inside the inner frame, inside the outer frame's margins.
        const QMargins margins = outer->layout()->contentsMargins();
        outer->setFixedHeight(height + 2 * inner->frameWidth() + 2 * outer->frameWidth() + margins.top() + margins.bottom());
    } else {
        outer->setMinimumHeight(0);
        outer->setMaximumHeight(QWIDGETSIZE_MAX);
        // The splitter beside the page would share its height by its own rule and lose the
        // panels' remembered height.
        m_pinnedHeightPending = true;
        QTimer::singleShot(0, this, &MToolBoxContainer::applyPinnedHeight);
    }
    updateGeometry();
}

void MToolBoxContainer::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (m_pinnedHeightPending)
        QTimer::singleShot(0, this, &MToolBoxContainer::applyPinnedHeight);
}

void MToolBoxContainer::applyPinnedHeight()
{
    if (!m_pinnedHeightPending)
        return;
    QFrame *outer = ui->mtoolboxcontainer_outer_pinnedframe;
    QFrame *inner = ui->mtoolboxcontainer_inner_pinnedframe;
    QSplitter *splitter = ui->splitter;
    const int at = splitter->indexOf(outer);
    QList<int> sizes = splitter->sizes();
    int total = 0;
    for (int size : std::as_const(sizes))
        total += size;
    if (at < 0 || !outer->isVisible() || total <= 0 || outer->maximumHeight() != QWIDGETSIZE_MAX)
        return;
    m_pinnedHeightPending = false;
    const QMargins margins = outer->layout()->contentsMargins();
    int wanted = pinPanel()->sizeHint().height() + 2 * inner->frameWidth() + 2 * outer->frameWidth() + margins.top() +
                 margins.bottom();
    // The page keeps room for its tab's first panel.
    const int others = int(sizes.size()) - 1;
    wanted = std::max(outer->minimumSizeHint().height(), std::min(wanted, total - others * 60));
    const int rest = total - wanted;
    for (int i = 0; i < sizes.size(); ++i)
        sizes[i] = i == at ? wanted : (others > 0 ? rest / others : 0);
    splitter->setSizes(sizes);
}
