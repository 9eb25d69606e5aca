#include "ServiceRequester.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>
#include <QWidget>

ServiceRequester::ServiceRequester(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), m_manager(manager ? manager : new QNetworkAccessManager(this))
{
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

void ServiceRequester::get(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_timeoutMs);
    m_manager->get(request);
}
