#include "QueueToolBox.h"

#include "BrowseMetaView.h"
#include "CEHandler.h"
#include "CSimpleSearchWidget.h"
#include "CatalogsDWidget.h"
#include "Commander.h"
#include "ContainerSelectionController.h"
#include "DBModel.h"
#include "DbSpec.h" // DBView.h names DbIndex without including it
#include "DBView.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MToolBoxTabBar.h"
#include "MacDirectoryView.h"
#include "MetaDataModel.h"
#include "QueueTableView.h" // QueueWidget.h guards a view it only declares
#include "QueueDWidgets.h"
#include "SelectionMime.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QSettings>
#include <QStringList>

namespace {

constexpr int kStatusMilliseconds = 4000;
// The Output tab's page.
constexpr int kOutputTab = 2;

void tellStatus(const QString &shown, const char *logged)
{
    if (CEHandler *handler = globals ? globals->getCEHandler() : nullptr)
        handler->message(MString(shown), kStatusMilliseconds);
    qDebug().noquote() << logged;
}

} // namespace

QueueToolBox::QueueToolBox(QWidget *parent, const char *name, Qt::WindowFlags flags, bool deferOutput)
    : MToolBox(false, parent, name, flags)
{
    // The keys of the panels follow the object name: one name whatever the creator passes.
    setObjectName(QStringLiteral("QueueToolBox"));
    LumoraStyle::Style::instance()->applyTo(this);
    // It stands at the window's left, its tabs towards the pictures: its button carries Toggle
    // Left Panel (L), not the tools dock's Toggle Right Panel.
    tabStrip()->setWindowSide(true);

    const QString library = tr("Library");
    const QString fileSystem = tr("File System");
    const QString output = tr("Output");
    addTab(library, kLibraryTab);
    addTab(fileSystem, kFileSystemTab);
    addTab(output, kOutputTab);
    setAcceptDrops(true);

    // The Output tab's panels are some 20 ms of the start-up's window, which shows another tab
    // first mostly: they may wait, but not for a tab that shows first or holds a pinned panel.
    QSettings *settings = globals ? globals->appSettings() : nullptr;
    const int firstTab =
            settings ? settings->value(QStringLiteral("LastRun/") + objectName() + QStringLiteral("/currentTab"), 0).toInt() : 0;
    if (!deferOutput || firstTab == kOutputTab || outputHasStoredPins()) {
        makeOutputPanels();
    } else {
        connect(tabStrip(), &MToolBoxTabBar::currentTabChanged, this, [this](int pageIndex) {
            if (pageIndex == kOutputTab)
                makeOutputPanels();
        });
        m_outputWaits = true;
        qDebug("Organize box: 2 panels of its hidden tabs wait");
    }

    m_dirView = new MacDirectoryView(nullptr, "Directory View", true);
    m_dirView->setObjectName(tr("Directory View"));
    m_dirView->setHeaderLabels({tr("Directory")});
    m_dirView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_dirView->setIndentation(20);
    m_dirView->setHeaderHidden(true);
    addWidget(m_dirView, fileSystem, 0, false);
    // A folder picked is the last selection a restart brings back, as a catalogue tree's pick is.
    connect(m_dirView, &DirectoryView::containerSelectionChanged, Commander::the(),
            &Commander::containerSelectionChanged);

    tellStatus(tr("Initializing file system view..."), "Initializing file system view...");
    m_dirView->setup();
    // The tree is as high as its open rows (the page stacks its panels and scrolls them), from the
    // rows the set-up made.
    m_dirView->setHeightFollowsRows(true);
    tellStatus(tr("File system view initialized."), "File system view initialized.");

    m_dbModel = new DBModel(nullptr);
    m_dbModel->setFont(font());
    m_catalogsDWidget = new CatalogsDWidget(m_dbModel, pageOf(library));
    addDWidget(m_catalogsDWidget, library, 0);

    // The panel finds the search through its parent, this box.
    m_metaModel = new MetaDataModel(nullptr);
    m_metaWidget = new BrowseMetaWidget(this);
    m_metaWidget->setObjectName(tr("Metadata Browser"));
    m_metaWidget->setModel(m_metaModel);
    BrowseMetaView *metaView = m_metaWidget->metaView();
    metaView->setSelectionModel(new MetaSelectionModel(m_metaModel, metaView));
    addWidget(m_metaWidget, library, 1, false);

    m_containerSelectionController = new ContainerSelectionController(
            this, m_catalogsDWidget->dbView(), m_metaWidget, m_catalogsDWidget->searchWidget(), m_dirView);
    m_containerSelectionController->setOrganizeTabs(this);

    restorePinned();
    tabStrip()->setDiscloseOnClick(true);
}

void QueueToolBox::makeOutputPanels()
{
    if (m_batchDWidget)
        return;
    const QString output = tr("Output");
    // Each panel made in its page, where it stays.
    m_batchDWidget = new BatchQueueDWidget(pageOf(output));
    addDWidget(m_batchDWidget, output, 0);
    m_printDWidget = new PrintQueueDWidget(pageOf(output));
    addDWidget(m_printDWidget, output, 1);
    if (m_outputWaits)
        qDebug("Organize box: 2 panels of its hidden tabs made");
    m_outputWaits = false;
}

bool QueueToolBox::outputHasStoredPins() const
{
    QSettings *settings = globals ? globals->appSettings() : nullptr;
    if (!settings)
        return false;
    // Each panel's state lives under "LastRun/" + the box's name + "/" + the tab's text + "/" + the
    // panel's name; its pin under "/Pinned", or "/pinned" as earlier runs kept it.
    settings->beginGroup(QStringLiteral("LastRun/") + objectName() + QLatin1Char('/') + tr("Output"));
    const QStringList keys = settings->allKeys();
    settings->endGroup();
    for (const QString &key : keys)
        if (key.endsWith(QLatin1String("/pinned"), Qt::CaseInsensitive) &&
            settings->value(QStringLiteral("LastRun/") + objectName() + QLatin1Char('/') + tr("Output") + QLatin1Char('/') + key).toBool())
            return true;
    return false;
}

BatchQueueDWidget *QueueToolBox::batchView()
{
    makeOutputPanels();
    return m_batchDWidget;
}

PrintQueueDWidget *QueueToolBox::printView()
{
    makeOutputPanels();
    return m_printDWidget;
}

void QueueToolBox::makeDeferredPanels()
{
    makeOutputPanels();
}

QueueToolBox::~QueueToolBox()
{
    // The controller first: it lets go of the panels, which go with the box.
    delete m_containerSelectionController;
    m_containerSelectionController = nullptr;
}

DBView *QueueToolBox::dbView() const
{
    return m_catalogsDWidget->dbView();
}

CSimpleSearchWidget *QueueToolBox::searchWidget() const
{
    return m_catalogsDWidget->searchWidget();
}

QString QueueToolBox::createSearchQuery(const QString &text)
{
    // The catalogue search looks at what the user typed in: keywords and IPTC values, not the
    // camera's EXIF values or the dates, which the metadata browser reaches instead.
    const QString condition = ContainerSelectionController::createSearchQuery(
            text, QStringLiteral("id IN (SELECT id FROM MetaData WHERE type IN ('KW', 'IPTC'))"));
    if (!condition.isEmpty())
        qDebug().noquote() << QStringLiteral("SEARCHING FOR ") + condition;
    return condition;
}

QString QueueToolBox::searchCondition() const
{
    return createSearchQuery(searchWidget()->searchString());
}

void QueueToolBox::setCurrentTab(int tab)
{
    setCurrentTabIndex(tab);
}

void QueueToolBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (!qobject_cast<const SelectionMime *>(event->mimeData())) {
        QWidget::dragEnterEvent(event);
        return;
    }
    if (!isDisclosed())
        disclose();
    event->accept();
}

void QueueToolBox::dragMoveEvent(QDragMoveEvent *event)
{
    tabStrip()->showTabAt(mapToGlobal(event->position().toPoint()));
    QWidget::dragMoveEvent(event);
}
