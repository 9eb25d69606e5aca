#include "SoftProofingMenu.h"

#include "Globals.h"
#include "LumoraStyle.h"
#include "SoftProofingProfiles.h"

#include <QFileInfo>
#include <QIcon>

namespace {
void refreshViews()
{
    if (const auto &refresh = SoftProofingMenuNeighbours::installed().refreshViews)
        refresh();
}
} // namespace

SoftProofingMenuNeighbours &SoftProofingMenuNeighbours::installed()
{
    static SoftProofingMenuNeighbours neighbours;
    return neighbours;
}

SoftProofingMenu::SoftProofingMenu(const QString &title, QWidget *parent) : QMenu(title, parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    connect(this, &QMenu::aboutToShow, this, qOverload<>(&SoftProofingMenu::aboutToShow));
    connect(this, &QMenu::triggered, this, qOverload<QAction *>(&SoftProofingMenu::triggered));
    connect(menuAction(), &QAction::triggered, this, qOverload<bool>(&SoftProofingMenu::triggered));
}

void SoftProofingMenu::setIsOnToolbar(bool onToolbar)
{
    m_onToolbar = onToolbar;
    if (!onToolbar)
        return;
    // Only the tool-bar menu toggles, so only it listens to the main window's toggle: the View
    // menu's Toggle Soft Proofing stays greyed while no such menu exists, instead of doing
    // nothing. The main window is above this layer, so its signal is reached by name.
    const auto &source = SoftProofingMenuNeighbours::installed().toggleSource;
    if (QObject *window = source ? source() : nullptr)
        connect(window, SIGNAL(handleToggleSoftProofing(bool)), this, SLOT(toggleSoftProofing(bool)), Qt::UniqueConnection);
    QAction *action = menuAction();
    action->setCheckable(true);
    action->setChecked(globals && globals->useSoftProofing());
    action->setIcon(QIcon((globals ? globals->getSystemHome().qstring() : QString()) + QStringLiteral("/images/softproof.svg")));
}

void SoftProofingMenu::aboutToShow()
{
    clear();
    const SoftProofingProfiles *profiles = globals ? globals->softProofingDataController() : nullptr;
    if (!profiles)
        return;
    const QString current = globals->softProofingProfile().qstring();
    for (const QString &path : profiles->profileList()) {
        const QFileInfo file(path);
        QAction *action = addAction(file.fileName());
        action->setCheckable(true);
        const QString absolute = file.absoluteFilePath();
        action->setChecked(absolute == current);
        action->setData(absolute);
    }
}

void SoftProofingMenu::triggered(QAction *action)
{
    // The menu's own action (a tool-bar button) carries no profile.
    if (!action || action == menuAction() || !globals)
        return;
    const QString path = action->data().toString();
    if (path.isEmpty())
        return;
    globals->setSoftProofingProfile(MString(path));
    refreshViews();
}

void SoftProofingMenu::triggered(bool checked)
{
    toggleSoftProofing(checked);
}

void SoftProofingMenu::toggleSoftProofing(bool)
{
    if (!m_onToolbar || !globals)
        return;
    globals->setUseSoftProofing(!globals->useSoftProofing());
    refreshViews();
    menuAction()->setChecked(globals->useSoftProofing());
}
