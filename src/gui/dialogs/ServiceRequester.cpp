#include "ServiceRequester.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QWidget>

namespace {

// What Qt may hold of a reply beyond what was read: the body is taken as it arrives.
constexpr qint64 kReadBufferBytes = 64 * 1024;

} // namespace

ServiceRequester::ServiceRequester(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), m_manager(manager ? manager : new QNetworkAccessManager(this))
{
    m_exchangeTimer.setSingleShot(true);
    connect(&m_exchangeTimer, &QTimer::timeout, this, &ServiceRequester::exchangeTimedOut);
}

ServiceRequester::~ServiceRequester()
{
    // A reply still under way must not call back into a half-destroyed object.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void ServiceRequester::setService(const LearningCenter::Service &service)
{
    m_service = service;
    m_serviceSet = true;
}

LearningCenter::Service ServiceRequester::service() const
{
    return m_serviceSet ? m_service : LearningCenter::Service::current();
}

void ServiceRequester::beginExchange()
{
    m_exchangeTimer.start(m_exchangeTimeoutMs);
}

void ServiceRequester::endExchange()
{
    m_exchangeTimer.stop();
}

void ServiceRequester::get(const QUrl &url, qint64 maxBytes, bool headersOnly)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_timeoutMs);
    m_body.clear();
    m_maxBytes = maxBytes;
    m_headersOnly = headersOnly;
    m_cut = Cut::None;
    m_status = 0;
    QNetworkReply *reply = m_manager->get(request);
    m_reply = reply;
    reply->setReadBufferSize(kReadBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ServiceRequester::noteStatus);
    connect(reply, &QNetworkReply::readyRead, this, &ServiceRequester::readArrived);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
}

QByteArray ServiceRequester::takeBody()
{
    QByteArray body;
    body.swap(m_body);
    return body;
}

void ServiceRequester::noteStatus()
{
    if (!m_reply || sender() != m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        m_status = status.toInt();
    if (m_headersOnly && m_status > 0)
        cutShort(Cut::HeadersSeen);
}

void ServiceRequester::readArrived()
{
    if (!m_reply || sender() != m_reply)
        return;
    if (m_headersOnly || m_cut != Cut::None) {
        // Read and dropped, so that Qt's buffer does not stop the socket before the abort lands.
        m_reply->skip(m_reply->bytesAvailable());
        return;
    }
    const qint64 room = m_maxBytes - m_body.size();
    const qint64 available = m_reply->bytesAvailable();
    if (available > room) {
        m_body += m_reply->read(room);
        m_reply->skip(m_reply->bytesAvailable());
        cutShort(Cut::TooLarge);
        return;
    }
    m_body += m_reply->read(available);
}

void ServiceRequester::cutShort(Cut why)
{
    if (m_cut != Cut::None || !m_reply)
        return;
    m_cut = why;
    // Queued: the reply's own signal is being delivered, and its finished signal would otherwise
    // re-enter this object in the middle of it.
    QMetaObject::invokeMethod(m_reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

void ServiceRequester::exchangeTimedOut()
{
    if (!m_reply || m_cut != Cut::None)
        return;
    m_cut = Cut::TimedOut;
    m_reply->abort();
}

void ServiceRequester::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    // What arrived with the end and was not read yet.
    if (m_cut == Cut::None && !m_headersOnly && reply->bytesAvailable() > 0) {
        const qint64 room = m_maxBytes - m_body.size();
        if (reply->bytesAvailable() > room) {
            m_body += reply->read(room);
            m_cut = Cut::TooLarge;
        } else {
            m_body += reply->readAll();
        }
    }
    if (m_status == 0) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            m_status = status.toInt();
    }
    m_reply = nullptr;
    reply->disconnect(this);
    answered(reply);
}
