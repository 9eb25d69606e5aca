/*
 * Runs the open and pinned states of a panel and keeps them in the settings. The header's signals
 * lead to setOpen() and setPinned(), which store the new state first, then apply it and tell the
 * listeners. setOpenHelper() does the layout for both states and is also run by the constructor,
 * by each show event and when the fixed height changes. Stored values go through storedValue() and
 * storeValue(), which build their key from the tab name, so setTabName() has to come before
 * anything is read or saved.
 */
#include "DWidget.h"

#include "DWidgetHeader.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MAssert.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Null without a globals object; callers test the result, so reads then give their fallback and
// writes do nothing.
QSettings *settingsStore()
{
    return globals ? globals->appSettings() : nullptr;
}

// What the tool box before kept, under the same key base.
const char *const kEarlierPinnedKey = "/pinned";
const char *const kEarlierPinnedOrderKey = "/pinnedOrder";

} // namespace

DWidget::DWidget(QWidget *parent, const char *name, Qt::WindowFlags flags, QWidget *extraTitleWidget)
    : QFrame(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    LumoraStyle::Style::instance()->applyTo(this);
    m_layout = new QVBoxLayout(this);
    m_header = new DWidgetHeader(this);
    if (extraTitleWidget)
        m_header->addExtraTitleWidget(extraTitleWidget);
    m_layout->insertWidget(0, m_header);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(m_header, &DWidgetHeader::openStateChanged, this, &DWidget::setOpen);
    connect(m_header, &DWidgetHeader::pinnedStateChanged, this, &DWidget::setPinned);
    // Stands until setWidget() puts the content's object name here.
    m_header->setTitleText(tr("testing"));

    m_contentFrame = new QFrame(this);
    m_contentFrame->setObjectName(QStringLiteral("dwidget_content_frame"));
    m_placeholder = new QLabel(m_contentFrame);
    // Lets widget() answer a real widget before setWidget() is called.
    m_widget = m_placeholder;
    auto *contentLayout = new QVBoxLayout(m_contentFrame);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(m_placeholder);
    m_layout->insertWidget(1, m_contentFrame);
    m_contentFrame->setLineWidth(1);
    // The helper instead of setOpen(), so that building a panel never overwrites a stored state.
    setOpenHelper(true);
}

DWidget::~DWidget()
{
    // The Qt children are deleted later, by the base class, so settingsKey() can still take its
    // name from the content here.
    if (m_pinned)
        writePinnedSize();
}

// The widget must not be null and should have its object name already: the caption is read once,
// and the settings key falls back to that name.
void DWidget::setWidget(QWidget *widget)
{
    if (m_placeholder) {
        delete m_placeholder;
        m_placeholder = nullptr;
    }
    m_widget = widget;
    m_header->setTitleText(widget->objectName());
    // The caption is a heading in the application's own family; the sheet's heading declaration
    // gives its size and weight, which override any font set here.
    QFont font(QApplication::font().family(), 14);
    m_header->setFont(font);
    m_header->setStyleSheet(QStringLiteral("QLabel { %1 }").arg(LumoraStyle::Style::instance()->headingFont()));
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The layout makes the widget a child of the content frame, which from then on owns it.
    m_contentFrame->layout()->addWidget(widget);
}

void DWidget::setTitleWidget(QWidget *widget)
{
    if (widget)
        m_header->addExtraTitleWidget(widget);
}

void DWidget::hidePin(bool hide)
{
    m_header->hidePin(hide);
}

void DWidget::setOpen(bool opened)
{
    // Stored before it is applied, so a listener of sizeChanged that reads the saved state finds
    // the new one.
    saveOpenedState(opened);
    setOpenHelper(opened);
}

void DWidget::setOpenHelper(bool open)
{
    if (open) {
        m_contentFrame->setLineWidth(1);
        m_contentFrame->show();
        setSizePolicy(QSizePolicy::Preferred, m_fixedHeightWhenOpen ? QSizePolicy::Fixed : QSizePolicy::Expanding);
        // Closing fixed the minimum and the maximum height; both must be released, or the opened
        // panel would stay as low as its header.
        setMaximumHeight(QWIDGETSIZE_MAX);
        setMinimumHeight(0);
    } else {
        m_contentFrame->setLineWidth(m_pinned ? 0 : 1);
        m_contentFrame->hide();
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // As high as the header's layout makes it: before the first layout its height is still the
        // form's nominal one.
        m_header->ensurePolished();
        const int headerHeight = qBound(m_header->minimumHeight(), m_header->sizeHint().height(), m_header->maximumHeight());
        // The fixed height counts the whole frame, so the margins are added: a header of 24 with
        // margins of 1 above and below gives 26.
        setFixedHeight(headerHeight + contentsMargins().top() + contentsMargins().bottom());
    }
    m_header->setOpen(open);
    // Set before the geometry update and the signal, because sizeHint() and listeners asking
    // isOpen() depend on it.
    m_open = open;
    updateGeometry();
    emit sizeChanged(this);
}

void DWidget::setPinned(bool pinned)
{
    // Unpinning an unpinned panel does nothing at all, while pinning a pinned one stores and
    // signals again.
    if (!pinned && !m_pinned)
        return;
    savePinnedState(pinned);
    m_pinned = pinned;
    if (auto *tree = qobject_cast<QTreeView *>(widget()))
        tree->setVerticalScrollBarPolicy(pinned ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_header->setPinned(pinned);
    // The size it had while pinned, before the tool box takes it back to its page.
    if (!pinned)
        writePinnedSize();
    // The parameter hides the signal of the same name, hence "this->". The stored size is applied
    // only after the signal, once the tool box has had its chance to move the panel.
    emit this->pinned(this, pinned);
    if (pinned)
        restorePinnedSize();
}

// With the tab name "tools/Edit" and a panel named "crop" the key is "LastRun/tools/Edit/crop". A
// panel with a tab name needs a name of its own or a named content; the placeholder has none.
QString DWidget::settingsKey() const
{
    if (m_tabName.isEmpty())
        return QString();
    QString name = objectName();
    if (name.isEmpty() && widget())
        name = widget()->objectName();
    M_ASSERT(!name.isEmpty(), "!QString(widget()->objectName()).isEmpty()");
    return QStringLiteral("LastRun/") + m_tabName.qstring() + QLatin1Char('/') + name;
}

QVariant DWidget::storedValue(const char *suffix, const QVariant &fallback) const
{
    QSettings *settings = settingsStore();
    const QString key = settingsKey();
    if (!settings || key.isEmpty())
        return fallback;
    return settings->value(key + QLatin1String(suffix), fallback);
}

void DWidget::storeValue(const char *suffix, const QVariant &value) const
{
    QSettings *settings = settingsStore();
    const QString key = settingsKey();
    if (settings && !key.isEmpty())
        settings->setValue(key + QLatin1String(suffix), value);
}

// Both getters for pins call this first, so whichever is asked first moves the old values. A panel
// with a pinned state of its own is left alone, also in a store that ignores case, where the old
// key already answers for the new one.
void DWidget::adoptEarlierPins() const
{
    QSettings *settings = settingsStore();
    const QString key = settingsKey();
    if (!settings || key.isEmpty() || settings->contains(key + QLatin1String(PinnedKey))
        || !settings->contains(key + QLatin1String(kEarlierPinnedKey)))
        return;
    settings->setValue(key + QLatin1String(PinnedKey), settings->value(key + QLatin1String(kEarlierPinnedKey)));
    if (settings->contains(key + QLatin1String(kEarlierPinnedOrderKey)))
        settings->setValue(key + QLatin1String(PinnedOrderKey), settings->value(key + QLatin1String(kEarlierPinnedOrderKey)));
    // The old keys go only after their values have been copied.
    settings->remove(key + QLatin1String(kEarlierPinnedKey));
    settings->remove(key + QLatin1String(kEarlierPinnedOrderKey));
}

void DWidget::savePinnedOrder(int order)
{
    storeValue(PinnedOrderKey, order);
}

int DWidget::getSavedPinnedOrder(int fallback) const
{
    adoptEarlierPins();
    const int order = storedValue(PinnedOrderKey, fallback).toInt();
    // The fallback passes through here too, so -7 from either source gives -1.
    return order < 0 ? -1 : order;
}

bool DWidget::getSavedPinnedState() const
{
    adoptEarlierPins();
    return storedValue(PinnedKey, false).toBool();
}

void DWidget::savePinnedState(bool pinned)
{
    storeValue(PinnedKey, pinned);
}

bool DWidget::getSavedOpenedState() const
{
    // A panel with no stored state counts as open.
    return storedValue(OpenedKey, true).toBool();
}

void DWidget::saveOpenedState(bool opened)
{
    storeValue(OpenedKey, opened);
}

void DWidget::writePinnedSize()
{
    storeValue(PinnedSizeKey, size());
}

void DWidget::restorePinnedSize()
{
    // Without a stored size the fallback of 0 by 0 fails the test below and the panel keeps its
    // size.
    const QSize stored = storedValue(PinnedSizeKey, QSize(0, 0)).toSize();
    if (stored.width() > 0 && stored.height() > 0) {
        // A resize alone is undone by the pinned area's splitters at their next layout, which
        // size the panel by its hint: the hint carries the height.
        m_pinnedHeight = stored.height();
        resize(stored);
        updateGeometry();
        emit sizeChanged(this);
    }
}

void DWidget::rememberPinnedHeight()
{
    // A closed panel is only as high as its header, and a hidden one may not have been laid out,
    // so neither height is taken. Nothing is stored here; writePinnedSize() does that on unpinning
    // or destruction.
    if (m_pinned && m_open && !m_fixedHeightWhenOpen && isVisible())
        m_pinnedHeight = height();
}

void DWidget::setFixedHeightWhenOpen(bool fixed)
{
    m_fixedHeightWhenOpen = fixed;
    setOpenHelper(m_open);
}

QSize DWidget::sizeHint() const
{
    if (m_widget && m_widget->maximumHeight() == 0)
        return QSize(1, 1);
    QSize hint = QFrame::sizeHint();
    // The remembered height never goes below what the content needs: with a least height of 120, a
    // remembered 300 asks for 300 and a remembered 80 for 120. The width stays the layout's own.
    if (m_pinned && m_open && !m_fixedHeightWhenOpen && m_pinnedHeight > 0)
        hint.setHeight(std::max(m_pinnedHeight, minimumSizeHint().height()));
    return hint;
}

void DWidget::showEvent(QShowEvent *event)
{
    // Applies the state again because the header's height may have changed since the last time,
    // for instance through its font; a closed panel would otherwise keep the old fixed height.
    setOpenHelper(m_open);
    QFrame::showEvent(event);
}
