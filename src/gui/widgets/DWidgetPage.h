#pragma once

#include "DWidgetContainer.h"

// One tab's page of a tool box: its dock panels stand in the column by their order, each as high
// as it asks, above a stretch that takes the rest. The page index is the tab's, fixed once set.
// GUI thread.
class DWidgetPage : public DWidgetContainer
{
    Q_OBJECT

public:
    explicit DWidgetPage(QWidget *parent = nullptr);

    void setPageIndex(int index);
    int pageIndex() const { return m_pageIndex; }

    // Always into the column, the panel and its content as high as they ask.
    void insertDWidget(DWidget *panel, bool fixedHeight, int index) override;

private:
    int m_pageIndex = -1;
};
