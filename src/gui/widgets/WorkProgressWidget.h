#pragma once

#include "Workie.h"
#include "WorkieHub.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class CIconButton;
class QLabel;
class QProgressBar;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

// One job's line in the progress panel: its name (without a " ^^^copy" ending, cut at 80 px),
// a bar of done against all, and pause and cancel buttons for jobs that allow them; the buttons
// reach the job registry.
class WorkLineItemWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WorkLineItemWidget(QWidget *parent = nullptr);
    void setValues(const WorkStatus &status);
    bool hasNoWork() const;
    int jobId() const { return m_id; }
    QLabel *nameLabel() const { return m_name; }
    QProgressBar *bar() const { return m_bar; }
    CIconButton *pauseButton() const { return m_pause; }
    CIconButton *cancelButton() const { return m_cancel; }

public slots:
    void doCancel();
    void doPause(bool paused);

private:
    int m_id = -1;
    // The name as the job gave it, before the copy marker went and the label cut it.
    QString m_fullName;
    QLabel *m_name = nullptr;
    QProgressBar *m_bar = nullptr;
    CIconButton *m_pause = nullptr;
    CIconButton *m_cancel = nullptr;
};

// The panel of the running jobs, one line each. It installs itself as the job registry's
// progress view while it exists (instance() is null once it is gone); the registry's notices
// reach it on the GUI thread. A finished job's line stays 5 s, one that had nothing to do goes at
// once, one that starts again keeps its line. The clock and the delay can be replaced (tests).
class WorkProgressWidget : public QWidget, public WorkProgressView
{
    Q_OBJECT

public:
    static constexpr int kExpiryMilliseconds = 5000;
    using Clock = std::function<qint64()>;

    explicit WorkProgressWidget(QWidget *parent = nullptr);
    ~WorkProgressWidget() override;
    static WorkProgressWidget *instance();

    void updateJob(const WorkStatus &status) override;
    void removeJob(int id) override;

    void setClock(Clock clock);
    void setExpiryDelay(int milliseconds) { m_expiryDelay = milliseconds; }
    WorkLineItemWidget *line(int id) const { return m_lines.value(id); }
    int lineCount() const { return int(m_lines.size()); }
    bool hasExpiry(int id) const { return m_expiry.contains(id); }
    qint64 expiryOf(int id) const { return m_expiry.value(id, -1); }
    QTimer *expiryTimer() const { return m_timer; }

signals:
    void jobAdded(int id);
    void jobRemoved(int id);

public slots:
    void minimize();
    void maximize();

protected slots:
    void removeExpired();

private:
    void rearm();
    qint64 now() const { return m_clock(); }

    QTimer *m_timer = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QMap<int, WorkLineItemWidget *> m_lines;
    QMap<int, qint64> m_expiry;
    Clock m_clock;
    int m_expiryDelay = kExpiryMilliseconds;
};

// A widget that shows either its full widget or, minimized, a narrow one (24 px by default).
class CMinimizableWidget : public QWidget
{
    Q_OBJECT

public:
    CMinimizableWidget(QWidget *parent, QWidget *maximized, QWidget *minimized);
    virtual void setMaximizedWidget(QWidget *widget);
    virtual void setMinimizedWidget(QWidget *widget);
    virtual void setMinimizedSize(int size) { m_minimizedSize = size; }
    virtual int minimizedSize() const { return m_minimizedSize; }
    virtual QWidget *minimizedWidget() const { return m_minimized; }
    virtual QWidget *maximizedWidget() const { return m_maximized; }
    bool isMinimized() const { return m_isMinimized; }

public slots:
    virtual void minimize();
    virtual void maximize();

private:
    void replace(QWidget *&slot, QWidget *widget);

    QStackedLayout *m_layout = nullptr;
    QWidget *m_maximized = nullptr;
    QWidget *m_minimized = nullptr;
    int m_minimizedSize = 24;
    bool m_isMinimized = false;
};

// A turning arrow drawn in the palette's text colour while it runs: the busy strip's sign.
class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit BusyIndicator(QWidget *parent = nullptr);
    void start();
    void stop();
    bool isRunning() const;
    int frame() const { return m_frame; }
    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer = nullptr;
    int m_frame = 0;
};

// The progress panel that collapses to a 24-px strip, which shows the busy sign while any job is
// active. The browser window places it.
class MinimizableWorkProgressWidget : public CMinimizableWidget
{
    Q_OBJECT

public:
    explicit MinimizableWorkProgressWidget(QWidget *parent = nullptr);
    WorkProgressWidget *progress() const { return m_progress; }
    BusyIndicator *busy() const { return m_busy; }
    const QList<int> &activeJobs() const { return m_active; }

public slots:
    void jobAdded(int id);
    void jobRemoved(int id);

private:
    WorkProgressWidget *m_progress = nullptr;
    BusyIndicator *m_busy = nullptr;
    QList<int> m_active;
};
