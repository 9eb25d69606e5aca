#pragma once

#include <QAbstractButton>

// The flat button that is nothing but its icon: no frame, no text, no background. The icon is
// drawn centred in whatever size the button has, in the mode and state that follow the button:
// selected while down or checked, disabled while disabled, on while checked; under the pointer
// (inside the centred square, not pressed) an enabled button shows the icon's disabled look,
// unless its highlight on hover is off. It takes the keyboard focus with Tab and shows it with a
// 1-pixel ring in the palette's Highlight colour; Space presses it. Its tooltip is also its
// accessible name. GUI thread only.
class CIconButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit CIconButton(QWidget *parent = nullptr);

    // The icon from a file, drawn at the size given or, without one, at the file's own size (an
    // SVG's declared size, a bitmap's logical size with its "@2x" twin for ratio 2).
    void setIconFile(const QString &path, const QSize &size = QSize(), QIcon::Mode mode = QIcon::Normal,
                     QIcon::State state = QIcon::Off);

    // The icon's natural size (normal mode, off state); invalid without an icon. A scalable icon
    // answers any size it is asked for, so its natural size is the button's icon size, which
    // setIconFile sets to the file's.
    QSize sizeHint() const override;
    virtual QSize maximumSize() const;
    // Fixed both ways; seen by callers holding a CIconButton, not by Qt's layouts.
    virtual QSizePolicy sizePolicy() const;
    virtual bool highlightOnHover() const;
    virtual void setHighlightOnHover(bool highlight);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QSize naturalSize(const QSize &bound) const;

    bool m_highlightOnHover = true;
    // The icon last asked whether it scales, and its answer.
    mutable qint64 m_probedIcon = 0;
    mutable bool m_drawnAtIconSize = false;
};
