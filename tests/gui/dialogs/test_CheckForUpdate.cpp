#include "CheckForUpdate.h"
#include "CheckForUpdatesDialog.h"
#include "GetHelp.h"

#include "ProcessStatus.h"
#include "Screenshot.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDesktopServices>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

namespace {

// Runs the events until the condition holds or the time is up; whether it holds.
template <typename Condition>
bool waitUntil(Condition condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(10);
    return condition();
}

// A network manager that counts the requests it is given.
class CountingManager : public QNetworkAccessManager
{
public:
    int requests = 0;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        ++requests;
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

// The addresses the desktop was asked to open, recorded instead of opened.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    UrlRecorder()
    {
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "record");
    }
    ~UrlRecorder() override
    {
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;

public slots:
    void record(const QUrl &url) { urls << url; }
};

// The stand-in redirect service (tests/data/update/redirect_server.py), run by python3.
class RedirectServer
{
public:
    RedirectServer()
    {
        m_log = m_dir.filePath(QStringLiteral("requests.log"));
        m_process.start(QStringLiteral("python3"),
                        {lumoratest::dataFile(QStringLiteral("update/redirect_server.py")), m_log});
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(20000))
            return;
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~RedirectServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    QString address(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    // The paths with their queries, in the order the server received them.
    QStringList requests() const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_process;
    int m_port = 0;
};

LearningCenter::Service serviceAt(const QString &address)
{
    LearningCenter::Service service;
    service.address = address;
    service.licence = QStringLiteral("L-77");
    return service;
}

class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!lumoratest::haveTool(QStringLiteral("python3")))
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_GT(m_server.port(), 0) << "the stand-in service did not start";
        m_check.setTransferTimeout(5000);
    }

    // Runs a check against the service's path and waits for its end; what it showed.
    QString check(const QString &address, bool userAsked, int seconds = 20)
    {
        bool ended = false;
        QString shown;
        QObject::connect(&m_check, &CheckForUpdate::checkEnded, &m_check, [&](const QString &text) {
            ended = true;
            shown = text;
        });
        m_check.setService(serviceAt(address));
        m_check.Check(userAsked);
        EXPECT_TRUE(waitUntil([&] { return ended; }, seconds * 1000)) << address.toStdString();
        QObject::disconnect(&m_check, &CheckForUpdate::checkEnded, &m_check, nullptr);
        return shown;
    }
    QString dialogText() const { return m_check.dialog() ? m_check.dialog()->text() : QStringLiteral("<none>"); }
    bool dialogShown() const { return m_check.dialog() && m_check.dialog()->isVisible(); }

    RedirectServer m_server;
    CountingManager m_manager;
    CheckForUpdate m_check{&m_manager};
};

// The request's items in their order and values, as the server received them, for two languages
// and both kinds of check.
TEST_F(UpdateCheckTest, TheRequestCarriesItsItemsInOrder)
{
    struct Case
    {
        int language;
        bool userAsked;
        const char *lang;
        const char *number;
        const char *isuser;
    };
    const Case cases[] = {{5, false, "JP", "5", "0"}, {1, true, "DE", "1", "1"}};
    for (const Case &c : cases) {
        m_check.setLanguage(c.language);
        check(m_server.address(QStringLiteral("/empty/redirect")), c.userAsked);
        ASSERT_FALSE(m_server.requests().isEmpty());
        const QUrl received(m_server.requests().last());
        EXPECT_EQ(received.path(), QStringLiteral("/empty/redirect"));
        const auto items = QUrlQuery(received).queryItems(QUrl::FullyDecoded);
        const QList<QPair<QString, QString>> expected{
                {"_redirect", "command"}, {"function", "updates"},
                {"app", "Lumora"},        {"lang", c.lang},
                {"licenseid", "L-77"},    {"passprms", "true"},
                {"productversion", QCoreApplication::applicationVersion()},
                {"language", c.number},   {"isuser", c.isuser},
                {"OS", "linux"}};
        EXPECT_EQ(items, expected) << c.lang;
    }
}

// An empty answer: nothing at start-up; "You have the latest version" when asked. News shows
// either way.
TEST_F(UpdateCheckTest, AnswersAreShownByKindOfCheck)
{
    EXPECT_EQ(check(m_server.address(QStringLiteral("/empty/redirect")), false), QString());
    EXPECT_EQ(m_check.dialog(), nullptr);

    EXPECT_EQ(check(m_server.address(QStringLiteral("/empty/redirect")), true),
              QStringLiteral("You have the latest version"));
    EXPECT_EQ(dialogText(), QStringLiteral("You have the latest version"));
    EXPECT_TRUE(dialogShown());
    QTest::mouseClick(m_check.dialog()->findChild<QPushButton *>(QStringLiteral("m_OKButton")), Qt::LeftButton);
    QTRY_COMPARE(m_check.dialog(), nullptr);

    check(m_server.address(QStringLiteral("/news/redirect")), false);
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ(dialogText(), QStringLiteral("Version 9.0 is out"));
    // A notice with a link, as the dialog shows one (in the palette's link colour).
    m_check.dialog()->SetNotice(UpdateNotice::read(QStringLiteral(
            "<h1>Version 9.0 is out</h1><p>Read <a href=\"https://example.org/notes\">what is new</a>.</p>")));
    EXPECT_EQ(dialogText(), QStringLiteral("Version 9.0 is out\nRead what is new."));
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(m_check.dialog(), QStringLiteral("check-for-updates-news")).isEmpty());
}

// Absolute and relative redirects are followed; a target that repeats the one before ends the
// chain with that reply's body; an endless chain stops after ten hops and counts as a failure.
TEST_F(UpdateCheckTest, RedirectsAreFollowedWithinLimits)
{
    struct Case
    {
        const char *path;
        const char *shown;
        QStringList pathsAfterFirst;
    };
    const Case cases[] = {
            {"/abs/redirect", "Version 9.0 is out", {"/news/redirect"}},
            {"/rel/redirect", "Version 9.0 is out", {"/rel/next"}},
            {"/loop/redirect", "loop end", {"/loop/again"}},
    };
    for (const Case &c : cases) {
        const int before = m_server.requests().size();
        EXPECT_EQ(QTextDocumentFragment::fromHtml(check(m_server.address(QString::fromLatin1(c.path)), true)).toPlainText(),
                  QString::fromLatin1(c.shown))
                << c.path;
        const QStringList sent = m_server.requests().mid(before);
        QStringList paths;
        for (const QString &request : sent.mid(1))
            paths << QUrl(request).path();
        EXPECT_EQ(paths, c.pathsAfterFirst) << c.path;
    }

    const int before = m_server.requests().size();
    EXPECT_EQ(check(m_server.address(QStringLiteral("/chain/0")), true),
              QStringLiteral("The server redirected the request too many times. Please try again later."));
    const QStringList sent = m_server.requests().mid(before);
    ASSERT_EQ(sent.size(), 1 + CheckForUpdate::kMaxHops);
    EXPECT_EQ(QUrl(sent.last()).path(), QStringLiteral("/chain/10"));
}

// Hostile answers: each check ends within its time limit with a clear message, the memory peak
// grows by less than 20 MB, and the event loop keeps turning throughout (the longest pause
// between the ticks of a 20-ms timer). The start-up check tells nothing of the same answers.
TEST_F(UpdateCheckTest, HostileAnswersEndTheCheckWithinItsBounds)
{
    // The peak of the resident memory is reset per case (clear_refs 5); without that, the growth is
    // read from the current size, which a peak freed again would hide.
    const bool peakResets = [] {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    }();
    constexpr int kExchangeMs = 3000;
    m_check.setTransferTimeout(10000);
    m_check.setExchangeTimeout(kExchangeMs);
    const struct
    {
        const char *path;
        const char *shown;
    } cases[] = {
            {"/hostile/endless", "The server's answer is too long to be an update notice. Please try again later."},
            {"/hostile/drip", "The server did not answer in time. Please try again later."},
            {"/hostile/big", "The server's answer is too long to be an update notice. Please try again later."},
            {"/hostile/nested", "Version 9.0 is out"},
            {"/hostile/ping", "The server redirected the request too many times. Please try again later."},
            {"/hostile/slowhead", "The server did not answer in time. Please try again later."},
            {"/hostile/ftp", "Unable to connect to the server. Please try again later."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        for (const bool userAsked : {true, false}) {
            if (peakResets) {
                QFile clear(QStringLiteral("/proc/self/clear_refs"));
                ASSERT_TRUE(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
            }
            const qint64 before = lumoratest::statusKilobytes("VmRSS");
            QElapsedTimer ticks;
            ticks.start();
            qint64 lastTick = 0;
            qint64 longestPause = 0;
            QTimer ticker;
            ticker.setInterval(20);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                longestPause = std::max(longestPause, ticks.elapsed() - lastTick);
                lastTick = ticks.elapsed();
            });
            ticker.start();
            const QString shown = check(m_server.address(QString::fromLatin1(c.path)), userAsked, 30);
            const qint64 took = ticks.elapsed();
            ticker.stop();
            const qint64 after = lumoratest::statusKilobytes(peakResets ? "VmHWM" : "VmRSS");
            // Cut for the report: a fault here may have shown megabytes.
            EXPECT_EQ(shown.left(200), userAsked || QLatin1String(c.shown) == QLatin1String("Version 9.0 is out")
                                               ? QString::fromLatin1(c.shown)
                                               : QString())
                    << "asked " << userAsked;
            // The time limit and what a loaded machine adds to it.
            EXPECT_LT(took, kExchangeMs + 5000) << "asked " << userAsked;
            EXPECT_LT(after - before, 20 * 1024) << "kB, asked " << userAsked;
            EXPECT_LT(longestPause, 2000) << "ms, asked " << userAsked;
            if (m_check.dialog()) {
                EXPECT_EQ(dialogText().left(200), shown.left(200));
                m_check.dialog()->OKClicked();
                QTRY_COMPARE(m_check.dialog(), nullptr);
            }
        }
    }
}

// A refused port and a server that never answers: the asked check tells so within the time-out,
// the start-up check shows nothing.
TEST_F(UpdateCheckTest, NoConnectionIsToldOnlyWhenAsked)
{
    QTcpServer refused;
    ASSERT_TRUE(refused.listen(QHostAddress::LocalHost));
    const quint16 closedPort = refused.serverPort();
    refused.close();
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held.emplace_back(socket);
    });
    m_check.setTransferTimeout(300);
    for (const quint16 port : {closedPort, silent.serverPort()}) {
        const QString address = QStringLiteral("http://127.0.0.1:%1/redirect").arg(port);
        EXPECT_EQ(check(address, false, 10), QString()) << port;
        EXPECT_EQ(m_check.dialog(), nullptr);
        EXPECT_EQ(check(address, true, 10), QStringLiteral("Unable to connect to the server. Please try again later."))
                << port;
        EXPECT_EQ(dialogText(), QStringLiteral("Unable to connect to the server. Please try again later."));
        m_check.dialog()->OKClicked();
        QTRY_COMPARE(m_check.dialog(), nullptr);
    }
}

// Asking while the start-up check is pending shows the dialog at once and sends nothing more; the
// pending check's failure is then told in it, as for an asked check.
TEST_F(UpdateCheckTest, AnAskedCheckJoinsThePendingOne)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    m_check.setTransferTimeout(500);
    m_check.setService(serviceAt(QStringLiteral("http://127.0.0.1:%1/redirect").arg(silent.serverPort())));
    QString shown = QStringLiteral("<nothing>");
    QObject::connect(&m_check, &CheckForUpdate::checkEnded, [&](const QString &text) { shown = text; });
    m_check.Check(false);
    EXPECT_EQ(m_check.dialog(), nullptr);
    m_check.Check(true);
    EXPECT_EQ(m_manager.requests, 1);
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialogText(), QStringLiteral("Connecting to the server. Please wait..."));
    // OK while pending only hides the dialog; the answer is written into it.
    m_check.dialog()->OKClicked();
    ASSERT_NE(m_check.dialog(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !m_check.pending(); }, 10000));
    EXPECT_EQ(m_manager.requests, 1);
    EXPECT_EQ(shown, QStringLiteral("Unable to connect to the server. Please try again later."));
    EXPECT_EQ(dialogText(), shown);
}

// With the settings' defaults (the placeholder address) nothing is sent by the update check or
// the help; the asked check says it cannot connect and the help opens the local index.
TEST(UpdateServiceDefaults, NothingIsSent)
{
    CountingManager manager;
    CheckForUpdate check(&manager);
    QString shown = QStringLiteral("<nothing>");
    QObject::connect(&check, &CheckForUpdate::checkEnded, [&](const QString &text) { shown = text; });
    check.Check(false);
    EXPECT_EQ(shown, QString());
    EXPECT_EQ(check.dialog(), nullptr);
    check.Check(true);
    EXPECT_EQ(shown, QStringLiteral("Unable to connect to the server. Please try again later."));
    ASSERT_NE(check.dialog(), nullptr);
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(check.dialog(), QStringLiteral("check-for-updates")).isEmpty());

    UrlRecorder recorder;
    GetHelp help(&manager);
    help.Check(QStringLiteral("detail_tools.html#lenscor"));
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_TRUE(recorder.urls.first().isLocalFile());
    EXPECT_TRUE(recorder.urls.first().path().endsWith(QStringLiteral("/webhelp/en/index.html")));
    EXPECT_EQ(manager.requests, 0);
}

class HelpTest : public UpdateCheckTest
{
protected:
    // Looks up the topic with the probe at the address; the address the desktop got.
    QUrl lookUp(const QString &probe, const QString &topic)
    {
        LearningCenter::Service service = serviceAt(m_server.address(QStringLiteral("/redirect")));
        service.helpProbe = probe;
        m_help.setService(service);
        m_help.setTransferTimeout(2000);
        const int before = m_recorder.urls.size();
        m_help.Check(topic);
        EXPECT_TRUE(waitUntil([&] { return m_recorder.urls.size() > before; }, 20000)) << probe.toStdString();
        if (m_recorder.urls.size() <= before)
            return {};
        return m_recorder.urls.last();
    }

    UrlRecorder m_recorder;
    GetHelp m_help{&m_manager};
};

// An answered probe opens the service's help at the topic; a refused one the local index.
TEST_F(HelpTest, TheProbeChoosesOnlineOrLocalHelp)
{
    const QUrl online = lookUp(m_server.address(QStringLiteral("/help")), QStringLiteral("detail_tools.html#lenscor"));
    EXPECT_EQ(online.path(), QStringLiteral("/redirect"));
    EXPECT_TRUE(online.query().endsWith(QStringLiteral("passprms=true&detail_tools.html"))) << online.toString().toStdString();
    EXPECT_TRUE(online.query().startsWith(QStringLiteral("_redirect=command&function=help&app=Lumora&lang=EN"
                                                         "&licenseid=L-77")))
            << online.toString().toStdString();
    EXPECT_EQ(online.fragment(), QStringLiteral("lenscor"));
    EXPECT_EQ(QUrl(m_server.requests().last()).path(), QStringLiteral("/help"));
    QTRY_COMPARE(m_help.dialog(), nullptr);

    const QUrl start = lookUp(m_server.address(QStringLiteral("/help")), QString());
    EXPECT_FALSE(start.query().contains(QStringLiteral("passprms"))) << start.toString().toStdString();

    QTcpServer refused;
    ASSERT_TRUE(refused.listen(QHostAddress::LocalHost));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/help").arg(refused.serverPort());
    refused.close();
    const QUrl local = lookUp(closed, QStringLiteral("detail_tools.html#lenscor"));
    EXPECT_TRUE(local.isLocalFile());
    EXPECT_TRUE(local.path().endsWith(QStringLiteral("/webhelp/en/index.html"))) << local.toString().toStdString();
    EXPECT_TRUE(local.fragment().isEmpty());
}

// The probe waits for the status line only: a service that then streams without end is
// reached at once, within little memory; one that trickles its status line is given up within the
// time-outs for the local help.
TEST_F(HelpTest, AHostileProbeEndsWithinItsBounds)
{
    m_help.setExchangeTimeout(3000);
    const qint64 before = lumoratest::statusKilobytes("VmRSS");
    QElapsedTimer clock;
    clock.start();
    const QUrl online = lookUp(m_server.address(QStringLiteral("/hostile/endless")), QString());
    EXPECT_EQ(online.path(), QStringLiteral("/redirect")) << online.toString().toStdString();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_LT(lumoratest::statusKilobytes("VmRSS") - before, 20 * 1024) << "kB";
    QTRY_COMPARE(m_help.dialog(), nullptr);

    clock.restart();
    const QUrl local = lookUp(m_server.address(QStringLiteral("/hostile/slowhead")), QString());
    EXPECT_TRUE(local.isLocalFile()) << local.toString().toStdString();
    EXPECT_LT(clock.elapsed(), 3000 + 5000);
}

// A second lookup while one is pending sends nothing more; OK before the end hides the
// "Loading help" dialog, which goes when the lookup ends.
TEST_F(HelpTest, ASecondLookupWhilePendingOnlyRaisesTheDialog)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    LearningCenter::Service service = serviceAt(m_server.address(QStringLiteral("/redirect")));
    service.helpProbe = QStringLiteral("http://127.0.0.1:%1/help").arg(silent.serverPort());
    m_help.setService(service);
    m_help.setTransferTimeout(1500);
    m_help.Check(QString());
    m_help.Check(QStringLiteral("other.html"));
    EXPECT_EQ(m_manager.requests, 1);
    ASSERT_NE(m_help.dialog(), nullptr);
    EXPECT_EQ(m_help.dialog()->text(), QStringLiteral("Loading help, please wait."));
    EXPECT_EQ(m_help.dialog()->windowTitle(), QStringLiteral("Lumora Pro"));
    m_help.dialog()->OKClicked();
    EXPECT_NE(m_help.dialog(), nullptr);
    EXPECT_FALSE(m_help.dialog()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!m_recorder.urls.isEmpty(), 20000);
    EXPECT_TRUE(m_recorder.urls.last().isLocalFile());
    QTRY_COMPARE(m_help.dialog(), nullptr);
}

} // namespace

#include "test_CheckForUpdate.moc"
