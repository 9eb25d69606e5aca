#pragma once

#include <QWidget>

class Spline;

// A square preview of a tone spline over the unit square, y growing upward, with a blue frame
// and the outlines of the lower left quarter and sixteenth as guides; the curve in dark red and a
// dot at each knot after the first. The spline is not owned; null shows the guides only.
class SplineWidget : public QWidget
{
public:
    explicit SplineWidget(QWidget *parent = nullptr);

    void setSpline(Spline *spline);
    Spline *spline() const { return m_spline; }
    // The square the unit square is drawn in.
    QRect square() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawSpline(QPainter &painter, const QRect &r) const;

    Spline *m_spline = nullptr;
};
