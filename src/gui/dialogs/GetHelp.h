#pragma once

#include "CheckForUpdatesDialog.h"
#include "LearningCenter.h"
#include "ServiceRequester.h"

#include <QPointer>
#include <QUrl>

class QNetworkReply;

// Opens the help in the desktop's browser: the online help of the redirect service when its probe
// answers, else the local help of the interface language under the system home. While the
// service's address is the placeholder default or empty nothing is sent and the local help opens
// at once. The probe reads no body: its answer's status line is all it waits for, and the
// exchange's bounds (ServiceRequester) end a probe that gets none in time. One lookup at a time;
// a "Loading help" dialog shows while it runs. GUI thread.
class GetHelp : public ServiceRequester
{
    Q_OBJECT

public:
    static GetHelp *instance();

    // Sends through the manager given (kept, not owned), else through one of its own.
    explicit GetHelp(QNetworkAccessManager *manager = nullptr, QObject *parent = nullptr);
    ~GetHelp() override;

    // Starts the lookup of the topic ("page.html#anchor"; empty for the start page).
    void Check(const QString &topic);
    void ClosedDialog();

    // The service's help address: "_redirect", "function" = "help", "app", "lang", "licenseid";
    // with a topic also "passprms" = "true" and then "&" and the topic's text, whose "#" starts
    // the fragment.
    static QUrl onlineHelpUrl(const LearningCenter::Service &service, int language, const QString &topic);
    // The local help page of the language under the system home, as a file address.
    static QUrl localHelpUrl(const QString &systemHome, int language);

    bool pending() const { return m_pending; }
    CheckForUpdatesDialog *dialog() const { return m_dialog; }

signals:
    // The address handed to the desktop, and whether it took it.
    void helpOpened(const QUrl &url, bool opened);

public slots:
    void GetHelpFinished(QNetworkReply *reply);

protected:
    void answered(QNetworkReply *reply) override;

private:
    void open(const QUrl &url);
    QUrl localHelp() const;

    QPointer<CheckForUpdatesDialog> m_dialog;
    bool m_pending = false;
    QString m_topic;
};
