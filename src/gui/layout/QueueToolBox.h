#pragma once

#include "BrowseMetaWidget.h"
#include "ContainerViews.h"
#include "MToolBox.h"

#include <QString>

class BatchQueueDWidget;
class CatalogsDWidget;
class CSimpleSearchWidget;
class ContainerSelectionController;
class DBModel;
class DBView;
class DirectoryView;
class MetaDataModel;
class PrintQueueDWidget;
class UberWindow;

// The organize tool box at the side of the browser window: "Library" with the catalogs panel
// (search field above the catalogue tree) and the metadata browser, "File System" with the folder
// tree, and "Output" with the batch and print queue panels. It makes the container selection
// controller that ties the four browsing panels to the thumbnail view, and answers the metadata
// browser's question for the search in force (the catalogue search, restricted to keyword and
// IPTC values). The program's own drag of selected versions discloses it and turns its tabs as
// the pointer passes over them, so that a queue or catalogue folder can be reached mid-drag.
//
// Whatever name it is given it is named "QueueToolBox", so its keys under "LastRun/QueueToolBox"
// are the same in every window. The browser window makes it once; the models it makes have no
// parent and live as long as the program (the catalogue tree's mount notices reach the model).
// GUI thread.
class QueueToolBox : public MToolBox, public OrganizeSearchCondition, public OrganizeTabs
{
    Q_OBJECT

public:
    // With deferOutput the Output tab's two queue panels wait while that tab does not show first
    // and holds no stored pin: they are made when the tab becomes current, when one of them is
    // asked for, or by makeDeferredPanels (the start-up's box, whose window shows sooner).
    QueueToolBox(QWidget *parent, const char *name, Qt::WindowFlags flags = {}, bool deferOutput = false);
    ~QueueToolBox() override;

    void setUberWindow(UberWindow *window) { m_uberWindow = window; }
    UberWindow *uberWindow() const { return m_uberWindow; }

    // The Output panels.
    // Made now if they wait.
    BatchQueueDWidget *batchView();
    PrintQueueDWidget *printView();
    // The panels that wait, made now; nothing when none does.
    void makeDeferredPanels();
    bool panelsWait() const { return !m_batchDWidget; }
    DirectoryView *dirView() const { return m_dirView; }
    CatalogsDWidget *catalogsPanel() const { return m_catalogsDWidget; }
    DBView *dbView() const;
    CSimpleSearchWidget *searchWidget() const;
    BrowseMetaWidget *metaWidget() const { return m_metaWidget; }
    MetaDataModel *metaModel() const { return m_metaModel; }
    DBModel *dbModel() const { return m_dbModel; }
    ContainerSelectionController *containerSelectionController() const { return m_containerSelectionController; }

    // The catalogue search for the text: the versions with a keyword or IPTC value, or a name,
    // containing any of its words (white space separates them; "%" and "_" keep their LIKE
    // meaning; a quote matches itself). Empty for a text without words.
    static QString createSearchQuery(const QString &text);

    // --- OrganizeSearchCondition: the search field's current text as a condition ---
    QString searchCondition() const override;

public slots:
    // --- OrganizeTabs ---
    void setCurrentTab(int tab) override;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;

private:
    void makeOutputPanels();
    bool outputHasStoredPins() const;

    bool m_outputWaits = false;
    BatchQueueDWidget *m_batchDWidget = nullptr;
    PrintQueueDWidget *m_printDWidget = nullptr;
    CatalogsDWidget *m_catalogsDWidget = nullptr;
    DirectoryView *m_dirView = nullptr;
    DBModel *m_dbModel = nullptr;
    UberWindow *m_uberWindow = nullptr;
    BrowseMetaWidget *m_metaWidget = nullptr;
    MetaDataModel *m_metaModel = nullptr;
    ContainerSelectionController *m_containerSelectionController = nullptr;
};
