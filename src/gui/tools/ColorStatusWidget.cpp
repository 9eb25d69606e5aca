/*
 * Builds a row holding the pixel read-out and four checkable buttons, then ties each button to an
 * action of the main window. The constructor creates the widgets first, then sets icons and the
 * menu, copies the current view state into the buttons, and only then makes the connections. From
 * there control runs both ways: a click sets the action, and an action toggled elsewhere sets the
 * button. Without a window the buttons still show their icons and starting state but drive
 * nothing.
 */
#include "ColorStatusWidget.h"

#include "CRGBStatusWidget.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MarletMainWindow.h"
#include "SoftProofingMenu.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>
#include <QToolButton>

namespace {

// Both strings come in already translated. With an empty tip the accessible name falls back to the
// text, so a screen reader still has something to announce.
QToolButton *statusButton(QWidget *parent, const char *name, const QString &text, const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIconSize(QSize(20, 20));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setText(text);
    button->setToolTip(tip);
    // An icon-only control is named by its tooltip.
    button->setAccessibleName(tip.isEmpty() ? text : tip);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Each file argument starts with a slash because it is appended straight to the system home.
// Without globals the result is that bare path.
QString imagePath(const char *file)
{
    return (globals ? globals->getSystemHome().qstring() : QString()) + QString::fromLatin1(file);
}

} // namespace

ColorStatusWidget::ColorStatusWidget(MarletMainWindow *window, QWidget *parent) : QWidget(parent)
{
    buildForm();
    LumoraStyle::Style::instance()->applyTo(this);
    m_btnSoftProof->setIcon(QIcon(imagePath("/images/softproof.svg")));
    m_btnMultiView->setIcon(QIcon(imagePath("/images/thumbs.svg")));
    m_btnWarning->setIcon(QIcon(imagePath("/images/warning.svg")));
    for (QToolButton *button : {m_btnWarning, m_btnMultiView, m_btnSoftProof})
        button->setIconSize(QSize(14, 14));
    // Closed while checked, open while not.
    QIcon lock(imagePath("/images/lock.svg"));
    lock.addFile(imagePath("/images/lock.svg"), QSize(14, 14), QIcon::Normal, QIcon::On);
    // Qt draws an auto-raise button in Active mode while the pointer is over it, so each state
    // gets its picture for that mode as well as for Normal.
    lock.addFile(imagePath("/images/lock.svg"), QSize(14, 14), QIcon::Active, QIcon::On);
    lock.addFile(imagePath("/images/unlock.svg"), QSize(14, 14), QIcon::Normal, QIcon::Off);
    lock.addFile(imagePath("/images/unlock.svg"), QSize(14, 14), QIcon::Active, QIcon::Off);
    m_btnLock->setIcon(lock);

    // Created without a parent, and QToolButton::setMenu takes no ownership, so the destructor has
    // to delete it.
    m_softProofMenu = new SoftProofingMenu(tr("Soft Proofing"), nullptr);
    m_softProofMenu->setIsOnToolbar(true);
    m_btnSoftProof->setMenu(m_softProofMenu);
    m_btnSoftProof->setToolTip(tr("Soft Proofing"));
    m_btnSoftProof->setAccessibleName(tr("Soft Proofing"));

    // The starting states are set before the connections exist, so filling in the panel cannot
    // toggle the window's actions.
    m_btnWarning->setChecked(window && window->clipWarnOn());
    m_btnLock->setChecked(globals && globals->lockZoom());
    m_btnMultiView->setChecked(globals && globals->multiView());
    m_btnSoftProof->setChecked(globals && globals->useSoftProofing());
    if (!window)
        return;
    const std::pair<MarletMainWindow::Actions, QToolButton *> links[] = {
            {MarletMainWindow::eClipWarning, m_btnWarning},
            {MarletMainWindow::eLockZoom, m_btnLock},
            {MarletMainWindow::eMultiView, m_btnMultiView},
            {MarletMainWindow::eSoftProofing, m_btnSoftProof},
    };
    for (const auto &[id, button] : links) {
        QAction *action = window->getAction(id);
        if (!action)
            continue;
        connect(action, &QAction::toggled, button, &QAbstractButton::setChecked);
        // The two connections do not loop, because setChecked emits toggled only on a real change:
        // a click checks the action, the action calls back to a button already checked, and the
        // exchange ends there.
        connect(button, &QAbstractButton::toggled, action, &QAction::setChecked);
    }
}

ColorStatusWidget::~ColorStatusWidget()
{
    delete m_softProofMenu;
}

void ColorStatusWidget::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ColorStatus"));
    resize(374, 29);
    auto *row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(2);
    row->setContentsMargins(0, 0, 0, 0);
    // The gaps between the groups close up on a narrow window (they shrink, never grow), which
    // leaves the file's name beside the bar room to be read.
    m_rgbWidget = new CRGBStatusWidget(this);
    m_rgbWidget->setObjectName(QStringLiteral("rgbWidget"));
    row->addWidget(m_rgbWidget);
    row->addItem(new QSpacerItem(20, 10, QSizePolicy::Maximum, QSizePolicy::Minimum));
    m_btnSoftProof = statusButton(this, "btnSoftProof", tr("Soft Proofing"), QString());
    // The body of the button toggles soft proofing, and only its arrow opens the menu.
    m_btnSoftProof->setPopupMode(QToolButton::MenuButtonPopup);
    row->addWidget(m_btnSoftProof);
    row->addItem(new QSpacerItem(20, 10, QSizePolicy::Maximum, QSizePolicy::Minimum));
    m_btnMultiView = statusButton(this, "btnMultiView", tr("MultiView"), tr("Toggle Multi-Image View"));
    row->addWidget(m_btnMultiView);
    m_btnLock = statusButton(this, "btnLock", tr("Lock"), tr("Lock Position and Zoom"));
    row->addWidget(m_btnLock);
    m_btnWarning = statusButton(this, "btnWarning", tr("Warning"), tr("Toggle Clipping Warning"));
    row->addWidget(m_btnWarning);
    row->addItem(new QSpacerItem(10, 10, QSizePolicy::Maximum, QSizePolicy::Minimum));
}
