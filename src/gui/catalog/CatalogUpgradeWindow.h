#pragma once

#include "CatalogHooks.h"

#include <QProgressDialog>

class QCloseEvent;
class QProgressBar;

// The window shown while a catalog is upgraded as it opens (the open's long work): the text the
// open gives (which catalog, that it is done once) over a bar that follows the upgrade's figure.
// It has no Cancel, and Escape and the window's close button leave it up: the upgrade runs to its
// end in one transaction, and a catalog left unopened halfway would be no better off. Without a
// parent, application-modal, so that no other window starts work meanwhile. GUI thread.
class CatalogUpgradeWindow : public QProgressDialog
{
    Q_OBJECT

public:
    explicit CatalogUpgradeWindow(const QString &text, QWidget *parent = nullptr);

    // Runs the work on a thread of its own while this window shows its progress, the GUI thread
    // answering events (painting, timers, the window system) meanwhile, and answers the work's
    // answer once it ended. A splash screen that is up is hidden meanwhile, so that it cannot
    // cover the window. Called off the GUI thread, or without widgets, the work runs on the
    // caller's thread and shows nothing.
    static bool run(const QString &text, const CatalogHooks::OpenWork &work);
    // Installs run as the catalog manager's hook for the long work of an open.
    static void install();

    // The window while run shows it, else null (for the program's tests).
    static CatalogUpgradeWindow *shown();

signals:
    // The bar moved to the value.
    void progressed(int value, int maximum);

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Moves the bar to a later figure (an earlier one is dropped).
    void moveBar(int value, int maximum);

    QProgressBar *m_bar = nullptr;
};
