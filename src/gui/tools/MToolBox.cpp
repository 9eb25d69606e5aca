#include "MToolBox.h"

#include "Globals.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char *const kOrderProperty = "MToolBoxOrder";

// The header button opens and closes the panel; it takes focus so that the panels of a tab are
// reachable with Tab and toggled with Space.
QWidget *makePanel(QWidget *content, bool fixedHeightWhenOpen)
{
    auto *panel = new QWidget;
    panel->setObjectName(content->objectName());
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QToolButton(panel);
    header->setObjectName(QStringLiteral("panelHeader"));
    header->setText(content->objectName());
    header->setCheckable(true);
    header->setChecked(true);
    header->setArrowType(Qt::DownArrow);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(header);
    layout->addWidget(content);
    if (fixedHeightWhenOpen)
        content->setSizePolicy(content->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QObject::connect(header, &QToolButton::toggled, content, [header, content](bool open) {
        header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        content->setVisible(open);
    });
    return panel;
}

} // namespace

MToolBox::MToolBox(bool tabsOnLeft, QWidget *parent, const char *name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QString::fromLatin1(name));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabBar = new QTabBar(this);
    m_tabBar->setShape(tabsOnLeft ? QTabBar::RoundedWest : QTabBar::RoundedEast);
    m_tabBar->setFocusPolicy(Qt::StrongFocus);
    // The tabs stay readable however narrow the panels get: the panels scroll instead.
    m_tabBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_pages = new QStackedWidget(this);
    // The pages' content is wider than a narrow dock; they scroll rather than push the tabs out.
    m_pages->setMinimumWidth(1);
    auto *tabColumn = new QVBoxLayout;
    tabColumn->setContentsMargins(0, 0, 0, 0);
    tabColumn->addWidget(m_tabBar);
    tabColumn->addStretch(1);
    if (tabsOnLeft) {
        layout->addLayout(tabColumn);
        layout->addWidget(m_pages, 1);
    } else {
        layout->addWidget(m_pages, 1);
        layout->addLayout(tabColumn);
    }
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        storeCurrentTab(index);
    });
}

QString MToolBox::settingsKey(const char *leaf) const
{
    return QStringLiteral("LastRun/") + objectName() + QLatin1Char('/') + QLatin1String(leaf);
}

void MToolBox::storeCurrentTab(int index)
{
    if (globals && globals->appSettings() && index >= 0)
        globals->appSettings()->setValue(settingsKey("currentTab"), index);
}

void MToolBox::addTab(const QString &tabName, int tabIndex)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(1);
    columnLayout->addStretch(1);
    scroll->setWidget(column);
    const QSignalBlocker quiet(m_tabBar);
    m_pages->addWidget(scroll);
    const int at = m_tabBar->addTab(tabName);
    m_tabBar->setTabData(at, tabIndex);
    // A tab bar not yet shown does not announce its new size, and the layout would keep the
    // width it had without tabs: none.
    m_tabBar->updateGeometry();
    m_columns.insert(tabName, columnLayout);
    m_pageOfTab.insert(tabName, scroll);
    // The remembered tab is current again once it exists.
    if (globals && globals->appSettings()
        && globals->appSettings()->value(settingsKey("currentTab"), 0).toInt() == at) {
        m_tabBar->setCurrentIndex(at);
        m_pages->setCurrentIndex(at);
    }
}

bool MToolBox::hasTab(const QString &tabName) const
{
    return m_columns.contains(tabName);
}

QWidget *MToolBox::page(const QString &tabName) const
{
    return m_pageOfTab.value(tabName);
}

int MToolBox::addWidget(QWidget *widget, const QString &tabName, int order, bool fixedHeightWhenOpen)
{
    QVBoxLayout *column = m_columns.value(tabName);
    if (!column) {
        qDebug("Can't find tab %s to add widget %s to", qPrintable(tabName), qPrintable(widget->objectName()));
        return -1;
    }
    if (widget->objectName().isEmpty() || widget->objectName() == QLatin1String("DWidget")) {
        qDebug("Can't add a widget without a name to tab %s", qPrintable(tabName));
        return -1;
    }
    QWidget *panel = makePanel(widget, fixedHeightWhenOpen);
    panel->setProperty(kOrderProperty, order);
    // The stretch is the column's last item; panels go before it, after every lower or equal order.
    int at = 0;
    for (; at < column->count() - 1; ++at) {
        QWidget *other = column->itemAt(at)->widget();
        if (other && other->property(kOrderProperty).toInt() > order)
            break;
    }
    column->insertWidget(at, panel);
    return 0;
}

QList<QWidget *> MToolBox::widgetsOfTab(const QString &tabName) const
{
    QList<QWidget *> out;
    QVBoxLayout *column = m_columns.value(tabName);
    if (!column)
        return out;
    for (int i = 0; i < column->count(); ++i)
        if (QWidget *panel = column->itemAt(i)->widget())
            out << panel->layout()->itemAt(1)->widget();
    return out;
}

void MToolBox::disclose()
{
    m_pages->show();
    setMaximumWidth(QWIDGETSIZE_MAX);
    if (globals && globals->appSettings())
        globals->appSettings()->setValue(settingsKey("isVisible"), true);
    emit maximized();
}

void MToolBox::collapse()
{
    m_pages->hide();
    setMaximumWidth(m_tabBar->sizeHint().width());
    if (globals && globals->appSettings())
        globals->appSettings()->setValue(settingsKey("isVisible"), false);
    emit minimized();
}

void MToolBox::discloseAction(QAction *)
{
    if (m_floating)
        return;
    const bool visible = globals && globals->appSettings()
        && globals->appSettings()->value(settingsKey("isVisible"), true).toBool();
    if (visible)
        collapse();
    else
        disclose();
}

bool MToolBox::isDisclosed() const
{
    return !m_pages->isHidden();
}

void MToolBox::setEventFilterOnSelfAndTabBar(QObject *filter)
{
    installEventFilter(filter);
    m_tabBar->installEventFilter(filter);
}
