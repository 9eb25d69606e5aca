#pragma once

#include "CheckForUpdatesDialog.h"
#include "LearningCenter.h"
#include "ServiceRequester.h"
#include "UpdateNotice.h"

#include <QPointer>
#include <QUrl>

class QNetworkReply;

// Asks the redirect service whether a newer version of the program exists and shows its answer:
// a page about the new version, read by the program itself (UpdateNotice), empty when this
// version is current. The check at start-up is silent unless there is news; one the user asked
// for shows its progress and every outcome in a dialog. Nothing is sent while the service's
// address is the placeholder default or empty. The exchange is bounded (ServiceRequester): an
// answer over the most read, silence for the transfer time-out or a whole check longer than the
// exchange time-out ends it, each with its own message. Redirects are followed here, not by Qt:
// http and https only, a relative one resolved against the address that answered, a repeated
// target ends the chain, and after ten hops the chain is abandoned as a failure. One check at a
// time. GUI thread.
class CheckForUpdate : public ServiceRequester
{
    Q_OBJECT

public:
    static constexpr int kMaxHops = 10;

    // The program's one check, made on first use.
    static CheckForUpdate *instance();

    // Sends through the manager given (kept, not owned), else through one of its own.
    explicit CheckForUpdate(QNetworkAccessManager *manager = nullptr, QObject *parent = nullptr);
    ~CheckForUpdate() override;

    // Starts a check, or brings the dialog of one under way forward when the user asked.
    void Check(bool userAsked);
    // The next address to follow after a reply from replyUrl that redirects to possibleTarget,
    // previousTarget being the one followed last; empty when the chain ends there.
    static QUrl redirectUrl(const QUrl &possibleTarget, const QUrl &previousTarget, const QUrl &replyUrl);
    // Deletes the dialog unless a check is pending.
    void ClosedDialog();

    // The request of the service's address: "_redirect", "function" = "updates", "app", "lang",
    // "licenseid", "passprms", "productversion", "language", "isuser" and "OS", in that order.
    static QUrl updateRequest(const LearningCenter::Service &service, int language, const QString &version,
                              bool userAsked);

    bool pending() const { return m_pending; }
    CheckForUpdatesDialog *dialog() const { return m_dialog; }
    // The interface language asked when set (tests); else the program's.
    void setLanguage(int language) { m_language = language; }

signals:
    // A check ended; the text is what it showed (as plain text), empty when it showed nothing.
    void checkEnded(const QString &shown);

public slots:
    void CheckForUpdateFinished(QNetworkReply *reply);

protected:
    void answered(QNetworkReply *reply) override;

private:
    void makeDialog();
    void showDialog();
    void finish(const UpdateNotice::Notice &answer);
    void fail(const QString &message);

    QPointer<CheckForUpdatesDialog> m_dialog;
    bool m_pending = false;
    bool m_userAsked = false;
    QUrl m_previousTarget;
    int m_hops = 0;
    int m_language = -1;
};
