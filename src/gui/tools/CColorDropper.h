#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

class QCursor;

// A small magnifier window that picks a colour anywhere in the application: while shown it
// hovers beside the pointer, shows the 7 x 7 pixels around it enlarged five times with a
// crosshair on the centre pixel, and on the release of the mouse button picks that pixel's
// colour, opaque; Escape cancels (an invalid colour). Either way it hides and emits closed()
// once. It reads what the application's own widgets draw (QWidget::render), not the screen.
//
// It watches the application's events only while it is shown. Holding the space key lets
// clicks and keys through. Its owner is its parent (a window of its own all the same), so it
// goes with the panel that uses it. GUI thread only.
class CColorDropper : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSide = 35;

    explicit CColorDropper(QWidget *parent = nullptr);
    ~CColorDropper() override;

    void setPickCursor(QCursor *cursor) { m_pickCursor = cursor; }
    QColor color() const { return m_color; }
    // The window's top-left for the pointer (global): towards the middle of the screen, about
    // 37 pixels off the pointer, rigid while the pointer stays in the inner zone, turning by at
    // most 3 degrees a move near the edges when smooth. Updates the stored offset and angle.
    QPoint optimalDisplayPoint(const QPoint &cursor, bool smooth);
    virtual QRegion createMask(const QSize &size) const;

    double angle() const { return m_angle; }
    const QImage &magnified() const { return m_magnified; }
    bool watching() const { return m_watching; }
    // The screen area placement works in; the screen under the pointer when not set (tests set
    // one so that the placement does not depend on the display).
    void setScreenArea(const QRect &area) { m_screenArea = area; }

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void finish(const QColor &colour);
    QRect availableArea(const QPoint &cursor) const;

    QPoint m_lastPos;
    QPointer<QWidget> m_target;
    QImage m_magnified;
    bool m_round = true;
    QColor m_color;
    QCursor *m_pickCursor = nullptr;
    std::optional<QPoint> m_offset;
    double m_angle = 0.0;
    bool m_watching = false;
    bool m_cursorSet = false;
    bool m_spaceHeld = false;
    QRect m_screenArea;
};
