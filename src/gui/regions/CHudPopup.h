#pragma once

#include <QFrame>
#include <QPointer>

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

private:
    QPointer<QWidget> m_widget;
};
