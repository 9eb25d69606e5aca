// The Import & Cache page: its values loaded and stored again (a value beyond a box's range is
// stored as its bound), and the cache figures measured on a worker, checked against Python's
// walk of the folder and df.

#include "PreferencesPagesSupport.h"

#include "CachePreferencesWidget.h"

#include <QRegularExpression>
#include <QSignalSpy>

namespace {

using preferencestest::PagesTest;

// Stores a set of cache preferences, loads the page on them, and compares its boxes, the keys it
// writes back and its size label with expected values. Each test calls startWith() before
// loadedPage(), which returns once the worker's figures have arrived, so the label can be read
// straight away. The figures are held against two outside measurements, a Python walk for the size
// and df for the free space.
class CachePageTest : public PagesTest
{
protected:
    std::unique_ptr<CachePreferencesWidget> loadedPage()
    {
        auto page = std::make_unique<CachePreferencesWidget>(nullptr, nullptr, Qt::WindowFlags());
        // The spy is attached before loadSettings(), so a measurement that ends during the load is
        // counted too.
        QSignalSpy measured(page.get(), &CachePreferencesWidget::cacheMeasured);
        page->loadSettings();
        // wait() sees only signals that come after it is called, so the count is looked at first;
        // otherwise a measurement already finished would cost 20 seconds and then fail.
        EXPECT_TRUE(measured.count() == 1 || measured.wait(20000));
        return page;
    }

    // The free MB of the folder's volume as df reports them.
    static qint64 dfAvailableMB(const QString &folder)
    {
        // With these options df prints bytes: a heading line, then the figure.
        const QStringList lines = QString::fromUtf8(lumoratest::runTool(QStringLiteral("df"),
                                                                        {QStringLiteral("-B1"), QStringLiteral("--output=avail"), folder}))
                                          .split(u'\n', Qt::SkipEmptyParts);
        // -1 stands for no figure line. Otherwise the division drops the remainder: 5000000 bytes
        // give 4 MB.
        return lines.size() < 2 ? -1 : lines.at(1).trimmed().toLongLong() / 1048576;
    }
};

TEST_F(CachePageTest, StoredValuesShowAndAnOkStoresThemAsShown)
{
    struct Case
    {
        const char *name;
        QList<std::pair<QString, QVariant>> keys;
        bool previews;
        int sessions, time, units, size;
    };
    // A key missing from a case shows its default: "beyond the ranges" stores no units and expects
    // 1, "zero limits" stores no sessions and expects 1.
    const Case cases[] = {
            {"fresh", {}, true, 1, 2, 1, 1024},
            {"beyond the ranges",
             {{QStringLiteral("/Preferences/Cache/sessions"), 80}, {QStringLiteral("/Preferences/Cache/time"), 120},
              {QStringLiteral("/Preferences/Cache/sizeLimit"), 90000}, {QStringLiteral("/Preferences/Cache/makeImportPreviews"), false}},
             false, 50, 99, 1, 50000},
            {"zero limits",
             {{QStringLiteral("/Preferences/Cache/time"), 0}, {QStringLiteral("/Preferences/Cache/timeUnits"), 2},
              {QStringLiteral("/Preferences/Cache/sizeLimit"), 0}},
             true, 1, 0, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The round before saved all the keys while a case names only some: without this, the 50
        // sessions saved by the second round could show up in the third.
        settings().remove(QStringLiteral("Preferences/Cache"));
        startWith(c.keys);
        auto page = loadedPage();
        EXPECT_EQ(page->m_makeImportPreviews->isChecked(), c.previews);
        EXPECT_EQ(page->sessionsSpin->value(), c.sessions);
        EXPECT_EQ(page->timeSpin->value(), c.time);
        EXPECT_EQ(page->timeCombo->currentIndex(), c.units);
        EXPECT_EQ(page->sizeSpin->value(), c.size);
        // No box is touched between load and save, so a stored 80 turning into 50 comes from the
        // page alone.
        page->saveSettings();
        EXPECT_EQ(stored(QStringLiteral("/Preferences/Cache/makeImportPreviews")).toBool(), c.previews);
        EXPECT_EQ(stored(QStringLiteral("/Preferences/Cache/sessions")).toInt(), c.sessions);
        EXPECT_EQ(stored(QStringLiteral("/Preferences/Cache/time")).toInt(), c.time);
        EXPECT_EQ(stored(QStringLiteral("/Preferences/Cache/timeUnits")).toInt(), c.units);
        EXPECT_EQ(stored(QStringLiteral("/Preferences/Cache/sizeLimit")).toInt(), c.size);
        EXPECT_EQ((*m_globals)->makeImportPreviews(), c.previews) << "the next import of this run reads it";
    }
}

TEST_F(CachePageTest, TheFiguresAgreeWithPythonsWalkAndDf)
{
    if (!lumoratest::haveTool(QStringLiteral("python3")) || !lumoratest::haveTool(QStringLiteral("df")))
        GTEST_SKIP() << "python3 or df is missing";
    startWith({});
    const QString cache = (*m_globals)->getCacheHome().qstring();
    ASSERT_TRUE(QDir().mkpath(cache));
    {
        // Only the start of the text is compared, as the free space after it varies.
        auto empty = loadedPage();
        EXPECT_TRUE(empty->currentSizeLabel->text().startsWith(QStringLiteral("Current cache size: 0 MB with ")))
                << empty->currentSizeLabel->text().toStdString();
    }
    // Files of 3 MB less 4 KB in two folders: the folders' 4096 bytes each make it 3 MB.
    lumoratest::writeBytes(cache + QStringLiteral("/assets/a/one.jpg"), QByteArray(2 * 1048576, 'x'));
    lumoratest::writeBytes(cache + QStringLiteral("/assets/two.jpg"), QByteArray(1048576 - 4096, 'y'));
    const qint64 before = dfAvailableMB(cache);
    auto page = loadedPage();
    const qint64 after = dfAvailableMB(cache);

    // The walk adds 4096 for each folder below the cache folder, not for the cache folder itself,
    // and rounds down to whole MB.
    const QByteArray walked = lumoratest::runTool(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import os,sys\nt=0\nfor r,d,f in os.walk(sys.argv[1]):\n"
                            "    t+=sum(os.path.getsize(os.path.join(r,x)) for x in f)+4096*len(d)\nprint(t//1048576)"),
             cache});
    const QRegularExpressionMatch figures =
            QRegularExpression(QStringLiteral("^Current cache size: (\\d+) MB with (\\d+) MB available$"))
                    .match(page->currentSizeLabel->text());
    ASSERT_TRUE(figures.hasMatch()) << page->currentSizeLabel->text().toStdString();
    EXPECT_EQ(figures.captured(1).toLongLong(), walked.trimmed().toLongLong());
    // The files hold 2097152 + 1044480 = 3141632 bytes, which alone would round down to 2 MB; two
    // folders add 8192, giving 3149824 and so 3.
    EXPECT_EQ(figures.captured(1).toLongLong(), 3);
    // Others write to the volume meanwhile: the page's figure lies between df's before and after.
    const qint64 available = figures.captured(2).toLongLong();
    // Free space may rise or fall between the two readings, hence min and max; the 16 MB allow for
    // a swing that neither reading caught.
    EXPECT_GE(available, std::min(before, after) - 16);
    EXPECT_LE(available, std::max(before, after) + 16);
}

} // namespace
