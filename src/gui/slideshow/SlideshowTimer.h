#pragma once

#include <QObject>

class QTimer;

// The repeating timer that advances a playing slideshow. The controller owns one; tests give it
// one that records its starts and stops and fires when told. GUI thread.
class SlideshowTimer : public QObject
{
    Q_OBJECT

public:
    SlideshowTimer();
    virtual void start(int milliseconds);
    virtual void stop();
    virtual bool isActive() const;
    virtual int interval() const;

signals:
    void timeout();

private:
    QTimer *m_timer;
};
