/*
 * Builds a tool bar with a slider between two icon labels and keeps the three matched when the bar
 * turns. The constructor sets it up horizontally; setOrientation() then changes which side of the
 * slider is fixed and calls loadIcons() to put each icon at its end.
 */
#include "ThumbZoomBar.h"

#include "Globals.h"

#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QSlider>

ThumbZoomBar::ThumbZoomBar(QWidget *parent) : QToolBar(parent)
{
    if (QLayout *barLayout = layout()) {
        barLayout->setContentsMargins(0, 0, 0, 0);
        barLayout->setSpacing(2);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setWindowTitle(tr("Thumb Zoom Toolbar"));
    setObjectName(QStringLiteral("ThumbZoomBar"));

    m_first = new QLabel(this);
    m_first->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_first->setMargin(1);
    addWidget(m_first);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setFixedWidth(64);
    m_slider->setSingleStep(1);
    // A page step is about a thirteenth of the range: 95 to 500 spans 405, and 405 / 32 is 12.7.
    m_slider->setPageStep(32);
    m_slider->setMinimum(kMinimumSize);
    m_slider->setMaximum(kMaximumSize);
    m_slider->setToolTip(tr("Thumbnail Size"));
    addWidget(m_slider);

    m_second = new QLabel(this);
    m_second->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_second->setMargin(1);
    addWidget(m_second);

    loadIcons(false);
    setAutoFillBackground(true);
}

QPixmap ThumbZoomBar::icon(const char *name)
{
    const QString home = globals ? QString(globals->getSystemHome()) : QString();
    QPixmap pixmap(home + QStringLiteral("/images/") + QLatin1String(name));
    // Without globals the path starts at /images. A picture that cannot be loaded stays null and
    // is not scaled.
    if (!pixmap.isNull() && globals && globals->smallUI())
        pixmap = pixmap.scaledToHeight(14, Qt::FastTransformation);
    return pixmap;
}

void ThumbZoomBar::loadIcons(bool largeFirst)
{
    const QPixmap small = icon("thumb-small.svg");
    const QPixmap large = icon("thumb.svg");
    m_first->setPixmap(largeFirst ? large : small);
    m_second->setPixmap(largeFirst ? small : large);
}

void ThumbZoomBar::setOrientation(Qt::Orientation orientation)
{
    QToolBar::setOrientation(orientation);
    m_slider->setOrientation(orientation);
    if (orientation == Qt::Horizontal) {
        m_slider->setFixedWidth(48);
        // setFixedWidth() and setFixedHeight() pin both the minimum and the maximum, so each turn
        // must free the side pinned before; otherwise a bar turned vertical would keep a width of
        // 48 beside its height of 64.
        m_slider->setMinimumHeight(0);
        m_slider->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_slider->setFixedHeight(64);
        m_slider->setMinimumWidth(0);
        m_slider->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    loadIcons(orientation == Qt::Vertical);
}
