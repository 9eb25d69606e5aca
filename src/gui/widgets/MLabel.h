#pragma once

#include <QLabel>

// A label that also reports double clicks (the camera profiling form's raw exposure read-out).
class MLabel : public QLabel
{
    Q_OBJECT

public:
    explicit MLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

signals:
    // Once per double click, after the label's own handling.
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
