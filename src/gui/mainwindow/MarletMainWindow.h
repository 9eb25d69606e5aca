#pragma once

#include <QMainWindow>

#include <functional>

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QMdiArea;

// The application's frame window. Exactly one is made, on the GUI thread, by the start-up; from
// its registration with Globals::setMainWindow the rest of the program reaches it there. It owns
// the inner window "m_theWindow" that fills its centre (holding the workspace until the layout
// window takes its place) and the status bar, makes the custom-event handler when none exists,
// remembers its geometry and layout between runs, takes file drops from the desktop and files
// handed over by a later start, and decides quitting: closing it asks when work is still
// running and waits for the work to stop. Its children are freed by Qt's parent ownership; the
// window is deleted when it is closed. GUI thread.
class MarletMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum viewModes { eImageView = 0, eThumbView = 1, eStandardView = 2 };

    MarletMainWindow();
    ~MarletMainWindow() override;

    QMainWindow *theWindow() const { return m_theWindow; }
    QMdiArea *getWorkspace() const { return m_workspace; }
    viewModes viewMode() const { return m_viewMode; }
    bool spaceDown() const { return m_spaceDown; }
    bool exiting() const { return m_exiting; }
    // Whether the quit wait halted the compute resources (only then may the catalogs be let go
    // while work was running).
    bool resourcesHalted() const { return m_resourcesHalted; }

    // Does nothing; the tool panels arrive with their own windows.
    void loadAllTools() {}
    // Writes and reads "/MainWindow/Geometry", "/MainWindow/State", "/MainWindow/ViewMode",
    // "/theWindow/Geometry" and "/theWindow/State"; a stored view mode other than 1 or 2 reads 2.
    void saveSettings();
    void restoreSettings();
    void exitCheck() {}

    // Whether any import job is recorded; the start-up installs the catalog's answer. Without
    // one there are none.
    static void setImportJobsPending(std::function<bool()> pending);
    // How dropped and handed-over files are opened: by a new file opener unless a test installs
    // another way (an empty function restores it).
    static void setFileOpening(std::function<void(const QStringList &files)> open);

public slots:
    // A message from a later start of the program: activates the window and opens the files,
    // which the message lists joined by "||".
    void openSig(const QString &message);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Whether work would be lost by quitting (busy), and whether only previews are being made.
    void checkBusy(bool &busy, bool &previewsBusy) const;

    QMainWindow *m_theWindow = nullptr;
    QMdiArea *m_workspace = nullptr;
    viewModes m_viewMode = eStandardView;
    viewModes m_lastViewMode = eStandardView;
    bool m_spaceDown = false;
    bool m_exiting = false;
    bool m_resourcesHalted = false;
};
