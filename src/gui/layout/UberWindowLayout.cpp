/*
 * Gathers a burst of panel resizes into one save: the event filter starts a zero timer at the
 * first resize and ignores the others while it is pending, and the timer event then writes the
 * live layout into the current mode's record and the window's settings. The view mode picks the
 * record, so nothing is recorded or reset while it is still negative. The thumbnail selection is
 * stored as text such as "1,25|1,31", which parseSelection turns back into identities.
 */
#include "UberWindow.h"

#include "Globals.h"
#include "MarletMainWindow.h"
#include "QueueToolBox.h"
#include "SelectionList.h"

#include <QSettings>
#include <QSplitter>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>

// The recording of the browser window's layout as the user works, and the stored form of the
// thumbnail selection.

void UberWindow::resetView()
{
    if (m_viewMode < 0)
        return;
    ModeSettings::modes()[m_viewMode].loadDefaultConfig(m_viewMode);
    setView(m_viewMode, true);
}

void UberWindow::saveView()
{
    if (m_viewMode < 0 || isHidden())
        return;
    ModeSettings &record = ModeSettings::modes()[m_viewMode];
    record.mode = m_viewMode;
    record.orientation = m_orientation;
    if (!window()->isMaximized())
        record.size = size();
    // The organize panel folded or narrowed for a small window leaves the user's sizes as they
    // were.
    if (outerSizesAreTheUsers())
        record.outerSizes = m_outer->sizes();
    record.innerSizes = m_inner->sizes();
    for (int i = 0; i < 3; ++i) {
        record.positions[i] = m_panelOrder[i];
        // Asks for the panel's own hidden state: a panel that is off screen merely because a
        // parent is not shown still counts as open.
        record.hidden[i] = m_panels[i] && m_panels[i]->isHidden();
    }
}

bool UberWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_layoutTimer == 0 &&
        std::find(m_panels.cbegin(), m_panels.cend(), watched) != m_panels.cend()) {
        QSettings *store = globals ? globals->appSettings() : nullptr;
        if (!store || !store->value(QStringLiteral("/Preferences/layout"), false).toBool())
            m_layoutTimer = startTimer(0);
    }
    return QWidget::eventFilter(watched, event);
}

void UberWindow::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_layoutTimer) {
        QWidget::timerEvent(event);
        return;
    }
    killTimer(m_layoutTimer);
    saveView();
    // Modes four apart share one key: mode 5 writes true to "/UberWindow/alt1", mode 1 writes
    // false to it.
    if (QSettings *store = globals ? globals->appSettings() : nullptr; store && m_viewMode >= 0)
        store->setValue(QStringLiteral("/UberWindow/alt%1").arg(m_viewMode % 4), m_viewMode > 3);
    saveSettings();
    if (MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr)
        window->saveSettings();
    // Cleared last, so that resizes arriving during the saves start no second timer and
    // layoutSavePending answers true until everything is written.
    m_layoutTimer = 0;
}

void UberWindow::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void UberWindow::doPanel(bool show)
{
    bool number = false;
    // There is no sender when this is called directly rather than by a signal; panel 0 is then
    // toggled.
    const int index = sender() ? sender()->objectName().toInt(&number) : 0;
    togglePanel(number ? index : 0, show);
}

namespace {

QString selectionEntry(const HID &hid)
{
    return QStringLiteral("%1,%2").arg(hid.database()).arg(hid.id());
}

} // namespace

QString UberWindow::selectionText(const QList<SelectionRecord> &records)
{
    QStringList entries;
    for (const SelectionRecord &record : records)
        entries << selectionEntry(record.hid());
    return entries.join(QLatin1Char('|'));
}

QString UberWindow::hotnessText(const QList<SelectionRecord> &records)
{
    for (const SelectionRecord &record : records)
        if (record.isHot())
            return selectionEntry(record.hid());
    return QString();
}

QList<HID> UberWindow::parseSelection(const QString &text)
{
    QList<HID> hids;
    // "1,25||x,7|2,9" gives 1,25 and 2,9: the split drops the empty entry, and "x" is no number. A
    // number too large for 64 bits is skipped the same way.
    for (const QString &entry : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (parts.size() != 2)
            continue;
        bool databaseOk = false;
        bool idOk = false;
        const quint64 database = parts[0].toULongLong(&databaseOk, 10);
        const quint64 id = parts[1].toULongLong(&idOk, 10);
        if (databaseOk && idOk)
            hids << HID(database, id);
    }
    return hids;
}

