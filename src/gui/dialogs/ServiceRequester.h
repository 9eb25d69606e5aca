#pragma once

#include "LearningCenter.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;
class QWidget;

// What the update check and the help lookup share: their network manager, the window their
// dialog stands over, the service they ask, and the bounds of an exchange with it. Requests go
// out with Qt's redirect following off and the transfer time-out set (silence that long ends a
// request). A reply's body is read as it arrives, up to the most the caller takes: Qt holds no
// more than a small buffer of it, and one byte past the most aborts the reply, so a server that
// sends without end costs no memory. The whole exchange, every redirect included, ends after the
// exchange time-out however the server trickles its bytes. One request at a time. GUI thread.
class ServiceRequester : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTransferTimeoutMs = 15000;
    static constexpr int kExchangeTimeoutMs = 30000;
    // The most of an answer that is read: a page about a new version is a few kilobytes.
    static constexpr qint64 kMaxAnswerBytes = 1 << 20;

    // Why a reply ended before its server finished it.
    enum class Cut { None, TimedOut, TooLarge, HeadersSeen };

    // The window the dialog stands over (the main window in the program).
    void setDialogParent(QWidget *parent) { m_dialogParent = parent; }
    // Tests shorten the time-outs.
    void setTransferTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    void setExchangeTimeout(int milliseconds) { m_exchangeTimeoutMs = milliseconds; }
    // The service asked when set (tests); else the program's settings at each request.
    void setService(const LearningCenter::Service &service);

protected:
    // Sends through the manager given (kept, not owned; tests count its requests), else through
    // one of its own.
    ServiceRequester(QNetworkAccessManager *manager, QObject *parent);
    ~ServiceRequester() override;

    LearningCenter::Service service() const;
    // Starts an exchange's clock; get() may then be called once per hop until endExchange().
    void beginExchange();
    void endExchange();
    // Sends a GET. Its body is kept up to maxBytes; with headersOnly nothing of it is kept and the
    // reply ends as soon as its status is in (the help's probe wants only to know that the service
    // answers). answered() gets the reply when it ends, for whatever reason.
    void get(const QUrl &url, qint64 maxBytes = kMaxAnswerBytes, bool headersOnly = false);
    // What ended the last reply early, its HTTP status (0 before one came) and its body as read.
    Cut cut() const { return m_cut; }
    int status() const { return m_status; }
    QByteArray takeBody();
    // The reply has ended (its error, cut() and takeBody() tell how); it is deleted later.
    virtual void answered(QNetworkReply *reply) = 0;

    QNetworkAccessManager *manager() const { return m_manager; }
    QWidget *dialogParent() const { return m_dialogParent; }

private:
    void readArrived();
    void noteStatus();
    void replyFinished(QNetworkReply *reply);
    void exchangeTimedOut();
    void cutShort(Cut why);

    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QWidget> m_dialogParent;
    int m_timeoutMs = kTransferTimeoutMs;
    int m_exchangeTimeoutMs = kExchangeTimeoutMs;
    bool m_serviceSet = false;
    LearningCenter::Service m_service;

    QPointer<QNetworkReply> m_reply;
    QTimer m_exchangeTimer;
    QByteArray m_body;
    qint64 m_maxBytes = kMaxAnswerBytes;
    bool m_headersOnly = false;
    Cut m_cut = Cut::None;
    int m_status = 0;
};
