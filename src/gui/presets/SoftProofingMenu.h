#pragma once

#include <QMenu>

#include <functional>

// The menu of the user's soft-proofing profiles: one checkable item per profile, the current
// one checked, made afresh each time the menu is about to show; choosing one makes it current
// and has the image views render again. The menu bar's instance ("Soft Proofing Profile") only
// chooses; an instance on a tool bar is also the button that switches soft proofing on and off,
// and it alone carries out the main window's "Toggle Soft Proofing".
class SoftProofingMenu : public QMenu
{
    Q_OBJECT

public:
    SoftProofingMenu(const QString &title, QWidget *parent);

    void setIsOnToolbar(bool onToolbar);
    bool isOnToolbar() const { return m_onToolbar; }

public slots:
    void triggered(QAction *action);
    void aboutToShow();
    void triggered(bool checked);
    void toggleSoftProofing(bool toggle);

private:
    bool m_onToolbar = false;
};

// What the menu asks of the windows above it; src/app installs it at start-up. GUI thread only.
struct SoftProofingMenuNeighbours
{
    // The object whose signal "handleToggleSoftProofing(bool)" the menus follow: the main window.
    std::function<QObject *()> toggleSource;
    // Tells the top window's image views that the display settings changed, so that they render
    // again with the new profile.
    std::function<void()> refreshViews;

    static SoftProofingMenuNeighbours &installed();
};
