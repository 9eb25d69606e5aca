#pragma once

#include <QScrollArea>

// A scroll area that always shows the scroll bars it is given, asks for the size its widget asks
// for, and lays its scroll bars out again after every resize (Qt's own resize handling can leave
// a bar from before). GUI thread.
class MScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    // alwaysShown: the orientations whose scroll bar stays.
    explicit MScrollArea(QWidget *parent = nullptr, Qt::Orientations alwaysShown = {});

    // The widget's size hint; the scroll area's own without a widget.
    QSize sizeHint() const override;

public slots:
    // Takes the scroll bars' changes and leaves them to the area.
    void valueChanged(int value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // One more resize, of no size, through the area's own handling: it lays the bars out again.
    void fixBars();
};
