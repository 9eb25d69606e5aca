#pragma once

#include <QToolBar>

class QLabel;
class QSlider;

// The small bar with which the user sets the size of the browser's thumbnails: a slider between
// a small-thumbnail and a large-thumbnail icon. The browser window makes it without a parent and
// hands it to the thumbnail view, which places it over itself, follows the slider and turns the
// bar whenever its own layout mode changes. GUI thread only.
class ThumbZoomBar : public QToolBar
{
    Q_OBJECT

public:
    static constexpr int kMinimumSize = 95;
    static constexpr int kMaximumSize = 500;

    explicit ThumbZoomBar(QWidget *parent = nullptr);

    // Lays the bar out along the orientation. A vertical slider has its maximum at the top, so
    // there the large icon comes first. Hides QToolBar::setOrientation on purpose: the view turns
    // the bar through this one.
    void setOrientation(Qt::Orientation orientation);
    QSlider *zoomSlider() const { return m_slider; }
    QLabel *firstIcon() const { return m_first; }
    QLabel *secondIcon() const { return m_second; }

private:
    // The icon of "images/<name>" of the system home, 14 pixels high in the small interface.
    static QPixmap icon(const char *name);
    void loadIcons(bool largeFirst);

    QLabel *m_first = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_second = nullptr;
};
