#include "CatalogUpgradeWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <algorithm>

#include <thread>

namespace {

QPointer<CatalogUpgradeWindow> s_shown;

// The text names the catalog's folder, whose path has no spaces to wrap at: a long one would make
// the window wider than the screen. A break may come after each of its separators.
QString breakableAtSeparators(QString text)
{
    return text.replace(u'/', QStringLiteral("/\u200B"));
}

} // namespace

CatalogUpgradeWindow::CatalogUpgradeWindow(const QString &text, std::atomic<bool> *stop, QWidget *parent)
    : QProgressDialog(parent), m_stop(stop)
{
    setWindowTitle(tr("Catalog Upgrade"));
    setLabelText(breakableAtSeparators(text));
    // The dialog's own cancel resets the bar and hides the window while the work goes on.
    disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    if (m_stop) {
        m_cancel = new QPushButton(tr("Cancel"), this);
        setCancelButton(m_cancel);
        connect(this, &QProgressDialog::canceled, this, &CatalogUpgradeWindow::requestCancel);
    } else {
        setCancelButton(nullptr);
        // No close button on the frame either: there is nothing to close it for.
        setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint);
    }
    setMinimumWidth(420);
    setWindowModality(Qt::ApplicationModal);
    // The window stays as it is at the end: the caller closes it.
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    // The bar is moved straight: the dialog's own setValue lets the events through when it is
    // modal, and a later figure would then be shown before the one being shown.
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 0);
    setBar(m_bar);
    if (auto *label = findChild<QLabel *>())
        label->setWordWrap(true);
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        setMaximumWidth(std::max(minimumWidth(), screen->availableGeometry().width() - 40));
    setAccessibleName(tr("Catalog Upgrade"));
}

void CatalogUpgradeWindow::reject()
{
    // Escape: Cancel where there is one; else the upgrade goes on, and so does its window.
    requestCancel();
}

void CatalogUpgradeWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    requestCancel();
}

void CatalogUpgradeWindow::requestCancel()
{
    if (!m_stop || !m_cancel || !m_cancel->isEnabled())
        return;
    m_stop->store(true);
    m_cancel->setEnabled(false);
    setLabelText(tr("Cancelling the upgrade: the catalog stays as it was..."));
}

void CatalogUpgradeWindow::moveBar(int value, int maximum)
{
    if (m_bar->maximum() != maximum)
        m_bar->setRange(0, maximum);
    if (value <= m_bar->value())
        return;
    m_bar->setValue(value);
    // The upgrade has committed: only the settings file's compaction is left, which is quick.
    if (value >= maximum) {
        if (m_cancel)
            m_cancel->setEnabled(false);
        setLabelText(tr("The catalog is upgraded; its files are being compacted..."));
    }
    emit progressed(value, maximum);
}

CatalogUpgradeWindow *CatalogUpgradeWindow::shown()
{
    return s_shown.data();
}

bool CatalogUpgradeWindow::run(const QString &text, std::atomic<bool> *stop, const CatalogHooks::OpenWork &work)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application || QThread::currentThread() != application->thread())
        return work(CatalogHooks::OpenWorkProgress());

    QList<QPointer<QWidget>> hidden;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowType() == Qt::SplashScreen && widget->isVisible()) {
            widget->hide();
            hidden << widget;
        }
    }
    qDebug().noquote() << "The catalog's upgrade runs behind its progress window:" << text.section(u'\n', 0, 0);
    CatalogUpgradeWindow window(text, stop, QApplication::activeWindow());
    s_shown = &window;
    window.show();
    window.raise();
    window.activateWindow();

    QEventLoop loop;
    bool answer = false;
    // The figures come from the worker; the bar moves on the GUI thread. A figure queued after the
    // window went is dropped with it.
    std::thread worker([&] {
        try {
            answer = work([&window](int value, int maximum) {
                QMetaObject::invokeMethod(
                    &window, [&window, value, maximum] { window.moveBar(value, maximum); }, Qt::QueuedConnection);
            });
        } catch (...) {
            // Nothing may leave the thread; the work failed.
            answer = false;
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    // The last figures, queued before the end.
    QCoreApplication::sendPostedEvents(&window);
    s_shown = nullptr;
    window.hide();
    for (const QPointer<QWidget> &widget : std::as_const(hidden)) {
        if (widget)
            widget->show();
    }
    return answer;
}

void CatalogUpgradeWindow::install()
{
    CatalogHooks::setLongOpenWork(&CatalogUpgradeWindow::run);
}
