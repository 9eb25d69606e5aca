#pragma once

#include "CatalogHooks.h"

#include <QProgressDialog>

#include <atomic>

class QCloseEvent;
class QProgressBar;
class QPushButton;

// The window shown while a catalog is upgraded as it opens (the open's long work): the text the
// open gives (which catalog, that it is done once) over a bar that follows the upgrade's figure.
// With a stop flag it has a Cancel button, which Escape and the window's close button press too:
// it sets the flag, says that the catalog stays as it was and waits for the work to end; once the
// figure is full (the upgrade committed) there is nothing left to cancel. Without one it has no
// button and stays up to the end. Application-modal, so that no other window starts work
// meanwhile; run places it over the active window, if there is one. GUI thread.
class CatalogUpgradeWindow : public QProgressDialog
{
    Q_OBJECT

public:
    CatalogUpgradeWindow(const QString &text, std::atomic<bool> *stop, QWidget *parent = nullptr);

    // Runs the work on a thread of its own while this window shows its progress, the GUI thread
    // answering events (painting, timers, the window system) meanwhile, and answers the work's
    // answer once it ended. A splash screen that is up is hidden meanwhile, so that it cannot
    // cover the window. Called off the GUI thread, or without widgets, the work runs on the
    // caller's thread and shows nothing.
    static bool run(const QString &text, std::atomic<bool> *stop, const CatalogHooks::OpenWork &work);
    // Installs run as the catalog manager's hook for the long work of an open.
    static void install();

    // The window while run shows it, else null (for the program's tests).
    static CatalogUpgradeWindow *shown();
    // Its Cancel button, or null.
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    // The bar moved to the value.
    void progressed(int value, int maximum);

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Moves the bar to a later figure (an earlier one is dropped).
    void moveBar(int value, int maximum);
    void requestCancel();

    std::atomic<bool> *const m_stop;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
};
