#pragma once

#include "LearningCenter.h"

#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;
class QWidget;

// What the update check and the help lookup share: their network manager, the window their
// dialog stands over, the service they ask and the transfer time-out of every request. Requests
// go out with Qt's redirect following off and the time-out set. GUI thread.
class ServiceRequester : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTransferTimeoutMs = 15000;

    // The window the dialog stands over (the main window in the program).
    void setDialogParent(QWidget *parent) { m_dialogParent = parent; }
    // Tests shorten the transfer time-out.
    void setTransferTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // The service asked when set (tests); else the program's settings at each request.
    void setService(const LearningCenter::Service &service);

protected:
    // Sends through the manager given (kept, not owned; tests count its requests), else through
    // one of its own.
    ServiceRequester(QNetworkAccessManager *manager, QObject *parent);

    LearningCenter::Service service() const;
    void get(const QUrl &url);
    QNetworkAccessManager *manager() const { return m_manager; }
    QWidget *dialogParent() const { return m_dialogParent; }

private:
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QWidget> m_dialogParent;
    int m_timeoutMs = kTransferTimeoutMs;
    bool m_serviceSet = false;
    LearningCenter::Service m_service;
};
