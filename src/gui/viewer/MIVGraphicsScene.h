#pragma once

#include <QGraphicsScene>

class MultiImageView;

// The scene of the multi-image view. A press on a viewport that does not show the hot version
// first makes that version hot, as one undoable selection step; the press then goes on to the
// viewport as usual. GUI thread.
class MIVGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    MIVGraphicsScene(MultiImageView *view, QObject *parent);

protected:
    bool event(QEvent *event) override;

private:
    MultiImageView *m_view;
};
