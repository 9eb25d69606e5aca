#include "WorkProgressWidget.h"

#include "CIconButton.h"
#include "Globals.h"
#include "LumoraStyle.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kLargest = 16777215;
constexpr int kNameWidth = 80;

WorkProgressWidget *&theInstance()
{
    static WorkProgressWidget *panel = nullptr;
    return panel;
}

QString imageFile(const char *name)
{
    return globals ? globals->getSystemHome().qstring() + QLatin1String(name) : QString();
}

CIconButton *lineButton(QWidget *parent, const char *file, const QString &toolTip, const char *name)
{
    auto *button = new CIconButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIconFile(imageFile(file), QSize(16, 16));
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(16, 16);
    return button;
}

void setMaximumWidths(QWidget *widget, int width)
{
    widget->setMaximumWidth(width);
    if (QWidget *parent = widget->parentWidget())
        parent->setMaximumWidth(width);
}

} // namespace

WorkLineItemWidget::WorkLineItemWidget(QWidget *parent) : QWidget(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("jobName"));
    m_name->setFixedSize(kNameWidth, 16);
    m_bar = new QProgressBar(this);
    m_bar->setMinimum(0);
    m_bar->setFormat(tr("%v of %m"));
    m_pause = lineButton(this, "/images/action-pause.svg", tr("Pause after current items are finished"), "pauseJob");
    m_pause->setCheckable(true);
    m_cancel = lineButton(this, "/images/action-stop.svg", tr("Cancel after current items are finished"), "cancelJob");
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_name);
    layout->addWidget(m_bar);
    layout->addWidget(m_pause);
    layout->addWidget(m_cancel);
    connect(m_pause, &QAbstractButton::toggled, this, &WorkLineItemWidget::doPause);
    connect(m_cancel, &QAbstractButton::clicked, this, &WorkLineItemWidget::doCancel);
}

void WorkLineItemWidget::setValues(const WorkStatus &status)
{
    static const QRegularExpression copyMarker(QStringLiteral("( \\^\\^\\^copy(_\\d+)?)$"));
    m_id = status.id;
    // A job's name is the same from one status to the next: elided only when it changes.
    if (status.name != m_fullName || m_name->text().isEmpty()) {
        m_fullName = status.name;
        QString name = status.name;
        name.remove(copyMarker);
        m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideRight, kNameWidth));
    }
    // A bar showing "%v of %m" repaints itself at once, inside setValue, at every new value: a
    // browse's previews sent one status each, and each painted the line and flushed the window
    // on the GUI thread (1.5 % of the program's processor over 1,500 previews). With its updates
    // held over the new value, the bar is only marked for the next paint, which takes every
    // status that came meanwhile in one.
    m_bar->setUpdatesEnabled(false);
    m_bar->setMaximum(status.totalJobs);
    m_bar->setValue(status.completed);
    setToolTip(status.description);
    m_pause->setVisible(status.pausable);
    m_pause->setChecked(status.paused);
    m_cancel->setVisible(status.cancelable);
    if (status.complete && !status.cancelled)
        m_bar->setFormat(tr("Complete"));
    else if (status.cancelled)
        m_bar->setFormat(tr("Cancelled"));
    else if (m_bar->maximum() > 0)
        m_bar->setFormat(tr("%v of %m"));
    else
        m_bar->setFormat(tr("Starting"));
    // The bar, the label and the buttons mark what changed of them; the line itself, marked
    // whole, had every status paint the name and the buttons again too.
    m_bar->setUpdatesEnabled(true);
}

bool WorkLineItemWidget::hasNoWork() const
{
    return m_bar->maximum() <= 0;
}

void WorkLineItemWidget::doCancel()
{
    if (m_id != -1)
        WorkieHub::cancelJob(m_id);
}

void WorkLineItemWidget::doPause(bool paused)
{
    if (m_id != -1)
        WorkieHub::pauseJob(m_id, paused);
}

WorkProgressWidget::WorkProgressWidget(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    LumoraStyle::Style::instance()->applyTo(this);
    setObjectName(QStringLiteral("WorkProgress"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &WorkProgressWidget::removeExpired);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(3, 0, 3, 0);
    m_layout->setAlignment(Qt::AlignTop);
    setClock({});
    theInstance() = this;
    WorkieHub::setProgressView(this);
}

WorkProgressWidget::~WorkProgressWidget()
{
    if (theInstance() == this)
        theInstance() = nullptr;
    if (WorkieHub::progressView() == this)
        WorkieHub::setProgressView(nullptr);
}

WorkProgressWidget *WorkProgressWidget::instance()
{
    return theInstance();
}

void WorkProgressWidget::setClock(Clock clock)
{
    if (clock) {
        m_clock = std::move(clock);
        return;
    }
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_clock = [started] { return started->elapsed(); };
}

void WorkProgressWidget::updateJob(const WorkStatus &status)
{
    const int id = status.id;
    WorkLineItemWidget *item = m_lines.value(id);
    if (!item) {
        item = new WorkLineItemWidget(this);
        m_lines.insert(id, item);
        m_layout->addWidget(item);
        emit jobAdded(id);
    }
    item->setValues(status);
    if (status.complete) {
        if (item->hasNoWork()) {
            m_expiry.insert(id, now());
            rearm();
        } else if (!m_expiry.contains(id)) {
            // A second completion does not put the end off.
            m_expiry.insert(id, now() + m_expiryDelay);
            rearm();
        }
    } else if (!status.idle && m_expiry.remove(id)) {
        // Working again: the line stays.
        rearm();
    }
}

void WorkProgressWidget::removeJob(int id)
{
    WorkLineItemWidget *item = m_lines.value(id);
    if (item && !item->hasNoWork()) {
        m_expiry.insert(id, now());
        rearm();
    }
    if (!m_expiry.contains(id)) {
        m_expiry.insert(id, now() + m_expiryDelay);
        rearm();
    }
    emit jobRemoved(id);
}

void WorkProgressWidget::rearm()
{
    m_timer->stop();
    if (m_expiry.isEmpty())
        return;
    qint64 earliest = m_expiry.first();
    for (qint64 at : std::as_const(m_expiry))
        earliest = qMin(earliest, at);
    m_timer->start(int(qMax<qint64>(1, earliest - now())));
}

void WorkProgressWidget::removeExpired()
{
    const qint64 current = now();
    for (auto it = m_expiry.begin(); it != m_expiry.end();) {
        if (it.value() > current) {
            ++it;
            continue;
        }
        const int id = it.key();
        delete m_lines.take(id);
        it = m_expiry.erase(it);
        emit jobRemoved(id);
    }
    if (!m_expiry.isEmpty())
        rearm();
}

void WorkProgressWidget::minimize()
{
    qDebug("minimize me!");
    setMaximumWidths(this, 24);
}

void WorkProgressWidget::maximize()
{
    qDebug("maximize me!");
    setMaximumWidths(this, kLargest);
}

CMinimizableWidget::CMinimizableWidget(QWidget *parent, QWidget *maximized, QWidget *minimized) : QWidget(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    m_layout = new QStackedLayout;
    m_maximized = maximized ? maximized : new QWidget(this);
    m_minimized = minimized ? minimized : new QWidget(this);
    m_maximized->setParent(this);
    m_minimized->setParent(this);
    m_minimized->hide();
    m_layout->insertWidget(0, m_maximized);
    setLayout(m_layout);
    m_layout->setCurrentIndex(0);
}

void CMinimizableWidget::replace(QWidget *&slot, QWidget *widget)
{
    if (!widget || widget == slot)
        return;
    if (slot) {
        m_layout->removeWidget(slot);
        delete slot;
    }
    slot = widget;
    widget->setParent(this);
    widget->hide();
}

void CMinimizableWidget::setMaximizedWidget(QWidget *widget)
{
    replace(m_maximized, widget);
}

void CMinimizableWidget::setMinimizedWidget(QWidget *widget)
{
    replace(m_minimized, widget);
}

void CMinimizableWidget::minimize()
{
    m_layout->removeWidget(m_maximized);
    m_maximized->hide();
    m_layout->addWidget(m_minimized);
    m_minimized->show();
    m_layout->setCurrentWidget(m_minimized);
    setMaximumWidths(this, m_minimizedSize);
    m_isMinimized = true;
}

void CMinimizableWidget::maximize()
{
    m_layout->removeWidget(m_minimized);
    m_minimized->hide();
    m_layout->addWidget(m_maximized);
    m_maximized->show();
    m_layout->setCurrentWidget(m_maximized);
    setMaximumWidths(this, kLargest);
    m_isMinimized = false;
}

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("busyIndicator"));
    setFixedSize(16, 16);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % 12;
        update();
    });
}

void BusyIndicator::start()
{
    m_timer->start();
}

void BusyIndicator::stop()
{
    m_timer->stop();
}

bool BusyIndicator::isRunning() const
{
    return m_timer->isActive();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    // Twelve spokes, the newest brightest, turning one spoke a frame.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor ink = palette().color(QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
        QColor spoke = ink;
        spoke.setAlphaF(0.15 + 0.85 * ((i + 12 - m_frame) % 12) / 11.0);
        painter.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
        const double turn = i * M_PI / 6;
        painter.drawLine(QPointF(std::cos(turn) * 3.5, std::sin(turn) * 3.5), QPointF(std::cos(turn) * 7, std::sin(turn) * 7));
    }
}

MinimizableWorkProgressWidget::MinimizableWorkProgressWidget(QWidget *parent)
    : CMinimizableWidget(parent, nullptr, nullptr)
{
    auto *strip = new QWidget;
    auto *layout = new QVBoxLayout(strip);
    layout->setSpacing(0);
    layout->setContentsMargins(3, 0, 3, 0);
    m_busy = new BusyIndicator(strip);
    m_busy->hide();
    layout->addWidget(m_busy);
    layout->addStretch();
    m_progress = new WorkProgressWidget(this);
    setMaximizedWidget(m_progress);
    setMinimizedWidget(strip);
    maximize();
    connect(m_progress, &WorkProgressWidget::jobAdded, this, &MinimizableWorkProgressWidget::jobAdded);
    connect(m_progress, &WorkProgressWidget::jobRemoved, this, &MinimizableWorkProgressWidget::jobRemoved);
}

void MinimizableWorkProgressWidget::jobAdded(int id)
{
    if (m_active.contains(id))
        return;
    m_busy->show();
    m_busy->start();
    m_active.append(id);
}

void MinimizableWorkProgressWidget::jobRemoved(int id)
{
    m_active.removeAll(id);
    if (m_active.isEmpty()) {
        m_busy->hide();
        m_busy->stop();
    }
}
