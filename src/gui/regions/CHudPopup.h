#pragma once

#include <QFrame>
#include <QPointer>

class ILayer;

// The pop-up frame a region item shows its context panel in: a frameless tool window named by
// its settings name, holding one panel. The HUD widgets will give it its look. GUI thread.
class CHudPopup : public QFrame
{
    Q_OBJECT

public:
    CHudPopup(const QString &title, const QString &name, QWidget *parent, unsigned int flags);
    ~CHudPopup() override;

    // Reparents the panel into the pop-up's layout; null or the current panel changes nothing.
    void setWidget(QWidget *widget);
    QWidget *widget() const { return m_widget; }

    // A region item's context menu: makes the region's context view in a pop-up of the given name
    // on the first request that yields one (view is the item's, owned through the pop-up), gives
    // it the region and shows it at the screen position. False when there is no view.
    static bool showContextView(QWidget *&view, ILayer *region, const QString &name, const QPoint &screenPos);

private:
    QPointer<QWidget> m_widget;
};
