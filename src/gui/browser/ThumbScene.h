#pragma once

#include <QGraphicsScene>

class ThumbView;

// The scene of a thumbnail view. Its one behaviour of its own: a release that no item took
// activates the thumbnail under it, or (over the background) empties the selection.
class ThumbScene : public QGraphicsScene
{
    Q_OBJECT

public:
    // The widget is not used.
    explicit ThumbScene(ThumbView *view, QWidget *unused = nullptr);

    ThumbView *view() const { return m_view; }

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    ThumbView *m_view;
};
