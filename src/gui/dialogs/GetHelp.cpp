/*
 * Opens a help page in the desktop's browser after finding out whether the online help can be
 * reached. Check() sends a probe and raises m_pending; the reply comes in through answered(), and
 * GetHelpFinished() lowers the flag, picks the online or the local address and opens it. The same
 * flag keeps the waiting dialog alive, since ClosedDialog() does nothing while a lookup runs.
 */
#include "GetHelp.h"

#include "CheckForUpdatesDialog.h"
#include "Globals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

GetHelp *GetHelp::instance()
{
    static GetHelp *const help = new GetHelp(nullptr, qApp);
    return help;
}

GetHelp::GetHelp(QNetworkAccessManager *manager, QObject *parent)
    : ServiceRequester(manager, parent)
{
}

GetHelp::~GetHelp()
{
    // The dialog's parent is dialogParent() and not this object, so it is deleted here. The
    // QPointer is null if that parent has already deleted it.
    delete m_dialog.data();
}

QUrl GetHelp::onlineHelpUrl(const LearningCenter::Service &service, int language, const QString &topic)
{
    QUrl url = LearningCenter::commandUrl(service.address.trimmed(), QStringLiteral("help"), language,
                                          service.licence);
    if (topic.isEmpty())
        return url;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("passprms"), QStringLiteral("true"));
    url.setQuery(query);
    // The topic is joined as plain text and the whole is parsed again: "page.html#top" gives
    // "passprms=true&page.html#top", with "top" as the fragment. As a query item its "#" would be
    // encoded.
    return QUrl(url.toString() + QLatin1Char('&') + topic);
}

QUrl GetHelp::localHelpUrl(const QString &systemHome, int language)
{
    const QString location = QStringLiteral("/webhelp/") + Globals::nameForLanguage(language).qstring() +
                             QStringLiteral("/index.html");
    return QUrl::fromLocalFile(QFileInfo(systemHome + location).absoluteFilePath());
}

QUrl GetHelp::localHelp() const
{
    return localHelpUrl(globals ? globals->getSystemHome().qstring() : QCoreApplication::applicationDirPath(),
                        globals ? globals->language() : 0);
}

void GetHelp::Check(const QString &topic)
{
    // A call during a lookup brings the dialog forward at most; its topic is dropped and the first
    // one is opened.
    if (m_pending) {
        if (m_dialog) {
            m_dialog->show();
            m_dialog->raise();
            m_dialog->activateWindow();
        }
        return;
    }
    const LearningCenter::Service asked = service();
    if (!asked.configured()) {
        qDebug("Help : no help service is set up, the local help opens");
        open(localHelp());
        return;
    }
    m_topic = topic;
    if (!m_dialog) {
        m_dialog = new CheckForUpdatesDialog(dialogParent());
        connect(m_dialog, &CheckForUpdatesDialog::okPressed, this, &GetHelp::ClosedDialog);
        m_dialog->SetText(tr("Loading help, please wait."));
        m_dialog->setWindowTitle(tr("Lumora Pro"));
        m_dialog->show();
        m_dialog->raise();
        m_dialog->activateWindow();
    }
    // Raised before the request goes out, because GetHelpFinished() ignores a reply that finds the
    // flag down.
    m_pending = true;
    beginExchange();
    get(asked.probeUrl(), 0, true);
}

void GetHelp::answered(QNetworkReply *reply)
{
    GetHelpFinished(reply);
}

void GetHelp::GetHelpFinished(QNetworkReply *reply)
{
    if (!m_pending)
        return;
    m_pending = false;
    endExchange();
    // A probe ended once its status came counts by that status: the service answers.
    const bool reached = cut() == Cut::HeadersSeen ? status() < 400
                                                   : cut() == Cut::None && reply->error() == QNetworkReply::NoError;
    QUrl url;
    // Once headers were seen, a status of 302 counts as reached, while 404 leads to the local
    // page.
    if (!reached) {
        url = localHelp();
        qDebug("Help : %s", url.toEncoded().constData());
    } else {
        url = onlineHelpUrl(service(), globals ? globals->language() : 0, m_topic);
    }
    open(url);
    // This takes effect because m_pending was lowered above.
    ClosedDialog();
}

void GetHelp::open(const QUrl &url)
{
    qDebug("Help url : %s", url.toEncoded().constData());
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened)
        qDebug("loading help failed");
    emit helpOpened(url, opened);
}

void GetHelp::ClosedDialog()
{
    if (m_pending || !m_dialog)
        return;
    // The dialog's own okPressed signal can lead here, so it must not be deleted on the spot.
    // Clearing the pointer at once lets the next Check() make a new dialog instead of showing the
    // dying one.
    m_dialog->deleteLater();
    m_dialog = nullptr;
}
