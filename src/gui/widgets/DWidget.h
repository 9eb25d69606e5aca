#pragma once

#include "MString.h"

#include <QFrame>

class DWidgetHeader;
class QLabel;
class QVBoxLayout;

// A dock panel: a titled frame around one content widget, opened and closed by its header's
// triangle or caption and pinned by its pin. Every panel of the tool boxes is one. It lays out its
// open and closed states itself and keeps, per panel, whether it was open, whether it was pinned,
// its place among the pinned panels and its size while pinned, under "LastRun/" + tab name + "/" +
// its object name (its content's, when it has none) + "/Opened", "/Pinned", "/PinnedOrder" and
// "/PinnedSize" in the application settings. Where it stands (its page, the pin panel) is its tool
// box's decision, told through `pinned` and `sizeChanged`.
//
// A panel without a tab name (one outside a tool box, as the slideshow's) reads the defaults and
// stores nothing. Its widgets are its Qt children, the content a child of the content frame. GUI
// thread.
class DWidget : public QFrame
{
    Q_OBJECT

public:
    static constexpr const char *OpenedKey = "/Opened";
    static constexpr const char *PinnedKey = "/Pinned";
    static constexpr const char *PinnedOrderKey = "/PinnedOrder";
    static constexpr const char *PinnedSizeKey = "/PinnedSize";

    explicit DWidget(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags flags = {},
                     QWidget *extraTitleWidget = nullptr);
    // A pinned panel writes its size first, so that it comes back at that size.
    ~DWidget() override;

    // The content; queue panels answer their panes.
    virtual QWidget *widget() const { return m_widget; }
    // Replaces the placeholder by the widget, which names the caption.
    void setWidget(QWidget *widget);
    virtual void setTitleWidget(QWidget *widget);
    void hidePin(bool hide);

    // Applies the open or closed layout without storing it.
    void setOpenHelper(bool open);
    bool isOpen() const { return m_open; }
    bool isPinned() const { return m_pinned; }

    // The place among the pinned panels, -1 while unpinned; the setter stores nothing.
    int pinnedOrder() const { return m_pinnedOrder; }
    void setPinnedOrder(int order) { m_pinnedOrder = order; }
    void savePinnedOrder(int order);
    // The stored order, else the fallback; a negative one reads as -1.
    int getSavedPinnedOrder(int fallback) const;
    bool getSavedPinnedState() const;
    void savePinnedState(bool pinned);
    bool getSavedOpenedState() const;
    void saveOpenedState(bool opened);
    // The size while pinned; a stored size is applied only when both sides are positive.
    void writePinnedSize();
    void restorePinnedSize();
    // While pinned and open, a panel the user may size remembers the height it has now (the user
    // dragged a splitter of the pinned area): the splitters lay it out by its size hint, which
    // then asks for that height.
    void rememberPinnedHeight();
    // "LastRun/" + tab name + "/" + name; empty without a tab name.
    QString settingsKey() const;

    // An open panel that keeps its height instead of stretching; setting it re-applies the layout.
    bool fixedHeightWhenOpen() const { return m_fixedHeightWhenOpen; }
    void setFixedHeightWhenOpen(bool fixed);
    // The tool box's path of the panel: its object name, "/" and the tab's text.
    const MString &tabName() const { return m_tabName; }
    void setTabName(const MString &name) { m_tabName = name; }
    // The panel's place within its page.
    int order() const { return m_order; }
    void setOrder(int order) { m_order = order; }
    // The page the panel belongs to while it is pinned elsewhere.
    QWidget *prePinnedParent() const { return m_prePinnedParent; }
    void setPrePinnedParent(QWidget *parent) { m_prePinnedParent = parent; }

    DWidgetHeader *header() const { return m_header; }
    QFrame *contentFrame() const { return m_contentFrame; }

    // 1 x 1 while the content may not be any higher than 0.
    QSize sizeHint() const override;

public slots:
    // Stores the state, then applies it.
    void setOpen(bool opened);
    void setPinned(bool pinned);

signals:
    void pinned(DWidget *who, bool pinState);
    void sizeChanged(QWidget *who);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QVariant storedValue(const char *suffix, const QVariant &fallback) const;
    void storeValue(const char *suffix, const QVariant &value) const;
    // The tool box before this one kept pins under "/pinned" and "/pinnedOrder": a panel that has
    // none of its own takes those once, so that the user's pinned panels stay pinned.
    void adoptEarlierPins() const;

    QVBoxLayout *m_layout = nullptr;
    QLabel *m_placeholder = nullptr;
    DWidgetHeader *m_header = nullptr;
    QWidget *m_widget = nullptr;
    QFrame *m_contentFrame = nullptr;
    MString m_tabName;
    bool m_pinned = false;
    bool m_open = false;
    int m_order = -1;
    int m_pinnedOrder = -1;
    QWidget *m_prePinnedParent = nullptr;
    bool m_fixedHeightWhenOpen = false;
    // The height the panel had, or was restored to, while pinned and open; 0 for none.
    int m_pinnedHeight = 0;
};
