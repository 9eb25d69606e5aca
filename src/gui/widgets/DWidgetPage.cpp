/*
 * Fills a container's column with fixed-height panels in front of a trailing stretch, whichever of
 * the two places the caller asks for.
 */
#include "DWidgetPage.h"

#include "DWidget.h"
#include "MAssert.h"

#include <QVBoxLayout>

DWidgetPage::DWidgetPage(QWidget *parent) : DWidgetContainer(parent)
{
    setObjectName(QStringLiteral("mtoolbox_page"));
    column()->addStretch(1);
}

void DWidgetPage::setPageIndex(int index)
{
    M_ASSERT(index >= 0, "index >= 0");
    m_pageIndex = index;
}

void DWidgetPage::insertDWidget(DWidget *panel, bool, int index)
{
    // Fixed makes the size hint's height binding, so spare height goes to the stretch.
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (QWidget *content = panel->widget())
        content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    DWidgetContainer::insertDWidget(panel, true, index);
    updateGeometry();
}
