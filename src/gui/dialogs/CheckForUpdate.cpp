/*
 * Runs the update check from request to dialog. Check sends the request built by updateRequest,
 * and each reply comes back through answered to CheckForUpdateFinished, which follows a redirect,
 * reports a failure through fail or hands the parsed notice to finish. m_pending is true from the
 * first request to the end of the last reply and keeps a second check from starting. m_userAsked
 * decides at the end whether the outcome is shown or kept silent. Each check that ends in fail or
 * finish emits checkEnded once.
 */
#include "CheckForUpdate.h"

#include "CheckForUpdatesDialog.h"
#include "Globals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace {

// QUrl keeps the scheme in lower case, so an address written with HTTP matches as well.
bool isWebScheme(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

CheckForUpdate *CheckForUpdate::instance()
{
    // The application object becomes the parent, so the first call has to come after it was
    // created.
    static CheckForUpdate *const check = new CheckForUpdate(nullptr, qApp);
    return check;
}

CheckForUpdate::CheckForUpdate(QNetworkAccessManager *manager, QObject *parent)
    : ServiceRequester(manager, parent)
{
}

CheckForUpdate::~CheckForUpdate()
{
    // The guarded pointer is null if the dialog's parent already deleted it, and deleting null
    // does nothing.
    delete m_dialog.data();
}

QUrl CheckForUpdate::updateRequest(const LearningCenter::Service &service, int language, const QString &version,
                                   bool userAsked)
{
    QUrl url = LearningCenter::commandUrl(service.address.trimmed(), QStringLiteral("updates"), language,
                                          service.licence);
    // Starts from the query commandUrl has already built, so the items added here follow those
    // instead of replacing them.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("passprms"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("productversion"), version);
    query.addQueryItem(QStringLiteral("language"), QString::number(language));
    query.addQueryItem(QStringLiteral("isuser"), userAsked ? QStringLiteral("1") : QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("OS"), QStringLiteral("linux"));
    url.setQuery(query);
    return url;
}

QUrl CheckForUpdate::redirectUrl(const QUrl &possibleTarget, const QUrl &previousTarget, const QUrl &replyUrl)
{
    // The target is compared twice: as received, and again once resolved, because the previous
    // target is stored in its absolute form. A target "c" in an answer from /a/b becomes /a/c.
    if (possibleTarget.isEmpty() || possibleTarget == previousTarget)
        return {};
    if (!possibleTarget.isRelative())
        return possibleTarget;
    // Resolved as a browser would, so that the port and the folder of the answering address stay.
    const QUrl resolved = replyUrl.resolved(possibleTarget);
    return resolved == previousTarget ? QUrl() : resolved;
}

// Does nothing while a dialog exists. Call it before using m_dialog, which turns null when the
// dialog is deleted.
void CheckForUpdate::makeDialog()
{
    if (m_dialog)
        return;
    m_dialog = new CheckForUpdatesDialog(dialogParent());
    connect(m_dialog, &CheckForUpdatesDialog::okPressed, this, &CheckForUpdate::ClosedDialog);
}

void CheckForUpdate::showDialog()
{
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void CheckForUpdate::Check(bool userAsked)
{
    // Set even when a check is under way: a user who asks during the silent start-up check then
    // gets its outcome shown.
    m_userAsked = userAsked;
    if (m_pending) {
        if (userAsked) {
            makeDialog();
            showDialog();
        }
        return;
    }
    // A dialog left open (or hidden by OK while an earlier check was pending) is reused and
    // brought forward: the user asked again and expects to see it.
    if (userAsked) {
        const bool fresh = !m_dialog;
        makeDialog();
        // A new dialog already shows this text; a reused one still holds the last outcome.
        if (!fresh)
            m_dialog->SetText(CheckForUpdatesDialog::tr("Connecting to the server. Please wait..."));
        showDialog();
    }
    const LearningCenter::Service asked = service();
    if (!asked.configured()) {
        qDebug("CheckForUpdate: no update service is set up, nothing is sent");
        fail(tr("Unable to connect to the server. Please try again later."));
        return;
    }
    m_hops = 0;
    m_previousTarget = QUrl();
    // Set before the request goes out, since CheckForUpdateFinished ignores any reply while
    // nothing is pending.
    m_pending = true;
    // The language set on this object wins, then the program's, then 0 when there are no globals.
    const int language = m_language >= 0 ? m_language : globals ? globals->language() : 0;
    beginExchange();
    get(updateRequest(asked, language, QCoreApplication::applicationVersion(), userAsked));
}

void CheckForUpdate::answered(QNetworkReply *reply)
{
    CheckForUpdateFinished(reply);
}

void CheckForUpdate::CheckForUpdateFinished(QNetworkReply *reply)
{
    if (!m_pending)
        return;
    const QByteArray body = takeBody();
    // Tested before the reply's error, so that a time-out or an oversized answer gets its own
    // message and not the general one.
    switch (cut()) {
    case Cut::TimedOut:
        qDebug("CheckForUpdate: the exchange took too long and was ended");
        // Cleared before fail, whose signal may lead a receiver to start the next check.
        m_pending = false;
        endExchange();
        fail(tr("The server did not answer in time. Please try again later."));
        return;
    case Cut::TooLarge:
        qDebug("CheckForUpdate: the answer is over %lld bytes and was not read further", kMaxAnswerBytes);
        m_pending = false;
        endExchange();
        fail(tr("The server's answer is too long to be an update notice. Please try again later."));
        return;
    case Cut::None:
    case Cut::HeadersSeen:
        break;
    }
    const QUrl possible = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    const QUrl next = redirectUrl(possible, m_previousTarget, reply->url());
    const bool failed = reply->error() != QNetworkReply::NoError;
    if (!next.isEmpty() && !failed) {
        // m_hops starts at 0, so ten redirects are followed and the eleventh is refused. The
        // exchange is not ended between hops, so its time limit covers the whole chain.
        if (isWebScheme(next) && m_hops < kMaxHops) {
            ++m_hops;
            m_previousTarget = next;
            get(next);
            return;
        }
        qDebug().noquote() << QStringLiteral("CheckForUpdate: redirect to %1 not followed").arg(next.toString());
        m_pending = false;
        m_previousTarget = QUrl();
        endExchange();
        // A redirect to another scheme leaves the web: no answer about versions comes from there.
        fail(isWebScheme(next) ? tr("The server redirected the request too many times. Please try again later.")
                               : tr("Unable to connect to the server. Please try again later."));
        return;
    }
    m_pending = false;
    m_previousTarget = QUrl();
    endExchange();
    if (failed) {
        qDebug().noquote() << QStringLiteral("CheckForUpdate: %1").arg(reply->errorString());
        fail(tr("Unable to connect to the server. Please try again later."));
        return;
    }
    finish(UpdateNotice::read(QString::fromUtf8(body)));
}

// Sets the text without showing the dialog: Check has already shown it, and one the user hid with
// OK stays hidden.
void CheckForUpdate::fail(const QString &message)
{
    // The check at start-up tells nothing of a failure.
    if (!m_userAsked) {
        emit checkEnded(QString());
        return;
    }
    makeDialog();
    m_dialog->SetText(message);
    emit checkEnded(message);
}

void CheckForUpdate::finish(const UpdateNotice::Notice &answer)
{
    if (answer.isEmpty()) {
        if (m_userAsked) {
            const QString latest = tr("You have the latest version");
            makeDialog();
            m_dialog->SetText(latest);
            emit checkEnded(latest);
        } else {
            emit checkEnded(QString());
        }
        return;
    }
    makeDialog();
    m_dialog->SetNotice(answer);
    // For a check the user asked for, Check has already shown the dialog; a start-up check shows
    // it only now that there is news.
    if (!m_userAsked)
        showDialog();
    emit checkEnded(answer.plainText());
}

// While a check is pending the hidden dialog is kept to take the outcome. Deletion is deferred
// because this runs inside the dialog's own okPressed signal, and the pointer is cleared at once
// so that the next check makes a new one.
void CheckForUpdate::ClosedDialog()
{
    if (m_pending || !m_dialog)
        return;
    m_dialog->deleteLater();
    m_dialog = nullptr;
}
