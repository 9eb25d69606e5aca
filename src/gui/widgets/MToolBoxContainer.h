#pragma once

#include <QFrame>

class DWidget;
class DWidgetPage;
class MToolBoxPinPanel;
class QScrollArea;
class QStackedWidget;
namespace Ui {
class MToolBoxContainer;
}

// The part of a tool box beside its tab bar: in one vertically scrolling column, the area of
// pinned dock panels above the page of the current tab. Each tab has one page (a DWidgetPage,
// addressed by its page index, never by its tab's position). A pinned panel leaves its page for
// the pin panel and comes back to its place there when unpinned; a page none of whose panels is
// left on it loses its tab until one returns (`hideTab`, `showTab`), and the "Pinned" tab shows
// while the pin panel holds any (`showPinnedTab`, `hidePinnedTab`). Pages and panels are its Qt
// descendants. GUI thread; a panel's size changes reach its page and the pin panel queued.
class MToolBoxContainer : public QFrame
{
    Q_OBJECT

public:
    explicit MToolBoxContainer(QWidget *parent = nullptr);
    ~MToolBoxContainer() override;

    // A right-hand container is at least 265 pixels wide (180 with the small interface); a
    // left-hand one keeps its form's sizes.
    void setPosition(bool left);
    // A page with that index at the end of the stack; the name is the tab bar's.
    void addTab(const QString &name, int pageIndex);
    // Puts the panel on the page by its order; the panel must be named, and not "DWidget" (its
    // name is part of its settings keys).
    void addDWidget(DWidget *panel, int pageIndex, int order);
    DWidgetPage *page(int pageIndex) const;
    int indexForPageIndex(int pageIndex) const;
    QStackedWidget *tabStack() const;
    MToolBoxPinPanel *pinPanel() const;
    // The area that scrolls the pinned panels and the page.
    QScrollArea *scrollArea() const;
    // -1 hides the page area.
    void setCurrentPage(int pageIndex);
    void pinDWidget(DWidget *panel);
    void unpinDWidget(DWidget *panel);
    int pageIndexForDWidget(DWidget *panel) const;
    // Pins again, in their stored order, the panels stored as pinned with an order.
    void restorePinned();
    void adjustPanelVisibility();

signals:
    void showPinnedTab();
    void hidePinnedTab();
    void showTab(int pageIndex);
    void hideTab(int pageIndex);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void adjustPinPanel(bool fixSize, int height);

private:
    // Gives the pinned area of resizable panels the height their panels ask for (their stored or
    // last height), once the splitter beside the page has a height to share; until then it stays
    // pending.
    void applyPinnedHeight();

    Ui::MToolBoxContainer *ui;
    bool m_pinnedHeightPending = false;
};
