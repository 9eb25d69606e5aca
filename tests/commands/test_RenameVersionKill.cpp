// A child renaming 30 masters with their side files is killed at random moments
// and started again: after every kill, once the next start settled what was
// left, each master's files and rows agree, old names or new; at the end every
// master has its new name.

#include "RenameVersionCommand.h"

#include "CatalogTestSupport.h"
#include "ChildProcess.h"
#include "Commander.h"
#include "Database.h"
#include "FileMover.h"
#include "Globals.h"
#include "MSqlQuery.h"
#include "PathAllocator.h"
#include "Rename.h"
#include "SelectionList.h"
#include "VersionCommandTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

constexpr int kMasters = 30;
// Each child process opens the catalogue anew, so the id is a constant that all of them pass to
// openCatalog.
const QUuid kRenameCatalogue =
    QUuid::fromString(QStringLiteral("{7c3b1f0e-2a44-4d5b-8e19-6f0a2b3c4d5e}"));

// Pads the number to two digits: 3 gives "m03" and 12 gives "m12". With 30 masters no name is the
// start of another, and none holds an "x", so the number of trailing x's alone tells how often a
// master was renamed.
QString masterName(int i) {
  return QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
}

} // namespace

// Arguments: a home folder, the catalogue's folder, the pictures' folder and a
// mode. "setup" makes the catalogue and catalogues 30 copies of the corpus JPEG
// with an .xmp and a .thm side file each, their principal versions placed in
// the folder's container; "settle" settles what a killed run left and ends;
// "run" with a campaign number k settles, then renames every master whose name
// does not yet end in k "x" by one more "x", in one command, and prints "done".
LUMORA_TEST_CHILD(versionRenamer) {
  lumoratest::CatalogHome home(arguments.value(0));
  lumoratest::ReportingPrompter prompter;
  DbManager::instance();
  const QString catalogFolder = arguments.value(1);
  const QString pictures = arguments.value(2);
  const QString mode = arguments.value(3);
  QString error;
  // Only setup makes the catalogue files; the other modes open what setup left on disk. Any
  // non-zero return makes runRenamer report the child as not finished.
  if (mode == QLatin1String("setup") &&
      !Database::createCatalogFiles(catalogFolder, &error))
    return 2;
  const DbIndex db = DbManagerTestAccess::openCatalog(
      catalogFolder, QStringLiteral("Test"), kRenameCatalogue);
  if (db == 0 || (mode == QLatin1String("setup") &&
                  !AssetDB::initializeDb(db, DbManager::instance()->spec(db))))
    return 2;
  if (!librarytest::startCatalogObjects())
    return 2;
  librarytest::VersionChildDoubles children;
  if (!globals->getRenamer())
    Rename::createForGlobals(*globals);
  const BaseAssetPtr node =
      PathAllocator::instance()->findAsset(MString(pictures), db);
  if (node.isNull() || assettest::waitOnThread(node) != 0)
    return 2;

  if (mode == QLatin1String("setup")) {
    ContainerItem folder;
    folder.setPathID(node->id());
    if (!CatalogTables::instance().containerInfoTable()->addItem(folder, db))
      return 2;
    for (int i = 0; i < kMasters; ++i) {
      const AssetPtr<ImageMasterAsset> master =
          ImageMasterAllocator::instance()->findAsset(
              MString(masterName(i) + QStringLiteral(".jpg")), node->id());
      if (master.isNull() ||
          assettest::waitOnThread(BaseAssetPtr(master.get())) != 0)
        return 3;
      // The outcome of these two waits is not looked at; only the master's own load decides
      // whether setup fails.
      assettest::waitOnThread(BaseAssetPtr(master->cameraReaderAsset().get()));
      assettest::waitOnThread(BaseAssetPtr(master->exifAsset().get()));
      const DbID settings =
          CatalogTables::instance().settingsTable()->addSettings(
              SettingsTableItem(), db);
      const DbID version = master->createVersion(settings, DbID());
      master->appendVersion(version);
      ContainerChildItem child;
      // The child entry stands for the version, not the master, and its type 2 is what the query
      // of the "run" mode filters on.
      child.setID(version);
      child.setMaster(master->getID());
      child.setType(2);
      if (!CatalogTables::instance().containerTable()->addChildItem(
              folder, child, false))
        return 3;
      // The new child's hid goes both into the loaded master and into its row, because the later
      // processes know only what the database holds.
      master->setMasterVersionHID(child.hid());
      MSqlQuery query(db, true);
      if (!query.run(QStringLiteral(
                         "UPDATE Master SET masterVersionHID = ? WHERE id = ?"),
                     {qint64(child.hid().id()), qint64(master->getID().id())}))
        return 3;
    }
    return 0;
  }

  // This must come before the query below: settling can still change which name a master has, and
  // the query chooses masters by the file name in their rows.
  FileMover::settleLeft();
  if (mode == QLatin1String("settle"))
    return 0;
  QList<SelectionRecord> records;
  {
    // For k = 2 the pattern is "%xx.jpg": "m03x.jpg" is picked and "m03xx.jpg" is left out. A run
    // started after a kill therefore takes up only the masters still to be renamed. The block ends
    // the query before the rename begins.
    MSqlQuery query(db, false);
    if (!query.run(
            QStringLiteral("SELECT C.hid, C.childID, C.id FROM Container C "
                           "JOIN Version V ON V.id = C.childID "
                           "JOIN MasterFile F ON F.id = V.masterID WHERE "
                           "C.remove = 0 AND C.type = 2 "
                           "AND F.filename NOT LIKE ?"),
            {QStringLiteral("%") + QString(arguments.value(4).toInt(), u'x') +
             QStringLiteral(".jpg")}))
      return 4;
    // The record takes the container row's id before the version's, so column 2 is read ahead of
    // column 1.
    while (query.next())
      records << SelectionRecord(HID(db, query.value(0).toULongLong()),
                                 DbID(db, query.value(2).toULongLong()),
                                 DbID(db, query.value(1).toULongLong()));
  }
  // An earlier run may have been killed after its last rename; then nothing is selected and the
  // child goes straight on to "done".
  if (!records.isEmpty()) {
    // Each file's move takes a little while, so that the parent's kills land
    // inside the work.
    FileMover::setFault([](const FileMover::Move &) {
      // Thirty masters with three files each make 90 moves, at least 1350 ms if they run one after
      // another, which is about the range the kill delays are drawn from.
      QThread::msleep(15);
      return 0;
    });
    SelectionList selection;
    selection.beginChange();
    selection.setList(records);
    selection.endChange();
    // Constructing the command does the renaming; no push or redo follows. The pattern puts one
    // "x" before the extension, so "m03x.jpg" becomes "m03xx.jpg".
    RenameVersionCommand command(selection,
                                 MString(QStringLiteral("[oname]x[oext]")),
                                 false, 1, QString());
    std::printf("renamed %d\n", int(command.records().size()));
  }
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}

namespace {

// Runs one child and returns its standard output followed by its standard error. A negative
// killAfterMs lets it work for up to five minutes; otherwise it is killed if still running after
// that many milliseconds. finished becomes true only when the child ended by itself with exit code
// 0.
QString runRenamer(const QStringList &arguments, int killAfterMs,
                   bool &finished) {
  QProcess child;
  lumoratest::startChild(child, "versionRenamer", arguments);
  finished = false;
  // SIGKILL cannot be caught, so the child gets no chance to tidy up. The wait afterwards makes
  // sure it is gone before the next child opens the same catalogue.
  if (killAfterMs >= 0 && !child.waitForFinished(killAfterMs)) {
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(30000);
  } else {
    // With a delay given, the wait above has already seen the child end. Asking again would return
    // false, as waitForFinished does for a process that has finished.
    finished = killAfterMs >= 0 || child.waitForFinished(300000);
    finished = finished && child.exitStatus() == QProcess::NormalExit &&
               child.exitCode() == 0;
  }
  return QString::fromUtf8(child.readAllStandardOutput() +
                           child.readAllStandardError());
}

// A file that can't be opened gives an empty array, which never equals the non-empty text expected
// of a side file.
QByteArray contentsOf(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One setup run is followed by four campaigns, each adding an "x" to every name. Within a campaign
// a killed run is followed by a settling run and a full check, until a run finishes or all masters
// have the new name.
TEST(RenameVersionKill, EachMasterWholeAfterKills) {
  if (!lumoratest::haveSqlite3())
    GTEST_SKIP() << "the sqlite3 program is not installed";
  LUMORA_REQUIRE_TEST_IMAGES();
  QTemporaryDir dir;
  const QString home = dir.path() + QStringLiteral("/home");
  const QString catalog = dir.path() + QStringLiteral("/catalog");
  // The canonical path is asked of the temporary folder, which exists, and "/pictures" is added
  // afterwards; for a folder not made yet it would be empty.
  const QString pictures =
      QDir(dir.path()).canonicalPath() + QStringLiteral("/pictures");
  for (const QString &folder : {home, catalog, pictures})
    ASSERT_TRUE(QDir().mkpath(folder));
  const QByteArray jpeg = contentsOf(librarytest::corpusJpeg());
  ASSERT_FALSE(jpeg.isEmpty());
  for (int i = 0; i < kMasters; ++i) {
    // Each side file holds its own first name as text, such as "m03.xmp", so that a later check
    // can tell whose file it is whatever it is called by then.
    for (const QString &suffix :
         {QStringLiteral(".jpg"), QStringLiteral(".xmp"),
          QStringLiteral(".thm")}) {
      QFile file(pictures + u'/' + masterName(i) + suffix);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(suffix == QLatin1String(".jpg")
                     ? jpeg
                     : (masterName(i) + suffix).toUtf8());
    }
  }
  bool finished = false;
  const QStringList arguments{home, catalog, pictures};
  const QString setup = runRenamer(
      arguments + QStringList{QStringLiteral("setup")}, -1, finished);
  ASSERT_TRUE(finished) << setup.toStdString();

  // Each master with its three files under one name, the row naming it; old
  // names or new.
  int campaign = 0;
  // Reads campaign by reference, so it follows the loop below and must not be called while
  // campaign is 0. In campaign 2 the old ending is "x" and the new one "xx". Returns how many
  // masters have the new name.
  const auto expectWhole = [&](const char *when) -> int {
    SCOPED_TRACE(when);
    const QString before(campaign - 1, u'x');
    const QString after(campaign, u'x');
    const QStringList rows = lumoratest::cliLines(
        catalog + QStringLiteral("/base"),
        QStringLiteral("SELECT F.filename || '|' || V.name FROM MasterFile F "
                       "JOIN Version V ON V.masterID = F.id "
                       "WHERE F.remove = 0 ORDER BY F.filename;"));
    int renamed = 0;
    for (int i = 0; i < kMasters; ++i) {
      // The picture decides which name the master should have; its side files must then agree, and
      // nothing may remain under the other name. A master moved only in part fails one of the two
      // checks.
      const bool isNew = QFile::exists(pictures + u'/' + masterName(i) + after +
                                       QStringLiteral(".jpg"));
      const QString base = masterName(i) + (isNew ? after : before);
      renamed += isNew ? 1 : 0;
      for (const QString &suffix :
           {QStringLiteral(".jpg"), QStringLiteral(".xmp"),
            QStringLiteral(".thm")}) {
        EXPECT_TRUE(QFile::exists(pictures + u'/' + base + suffix))
            << (base + suffix).toStdString();
        const QString other = masterName(i) + (isNew ? before : after) + suffix;
        EXPECT_FALSE(QFile::exists(pictures + u'/' + other))
            << other.toStdString();
      }
      EXPECT_EQ(contentsOf(pictures + u'/' + base + QStringLiteral(".xmp")),
                (masterName(i) + QStringLiteral(".xmp")).toUtf8());
      // The principal version takes the master's new file name; before its
      // first rename it has the name the version was made with.
      const bool named = rows.contains(base + QStringLiteral(".jpg|") + base +
                                       QStringLiteral(".jpg"));
      // This exception holds only in the first campaign and for a master not yet renamed: its row
      // need only start with the file name, whatever the version is called.
      const bool first =
          before.isEmpty() && !isNew &&
          std::any_of(rows.begin(), rows.end(), [&](const QString &row) {
            return row.startsWith(base + QStringLiteral(".jpg|"));
          });
      EXPECT_TRUE(named || first) << base.toStdString() << " in:\n"
                                  << rows.join(u'\n').toStdString();
    }
    // No move may still be on record once the settling or the finished run has ended.
    EXPECT_EQ(lumoratest::cli(home + QStringLiteral("/rootdb"),
                              QStringLiteral("SELECT count(*) FROM FileMove;")),
              QStringLiteral("0"));
    return renamed;
  };

  // The fixed seed gives the same series of delays in every run of the test, though where a kill
  // lands still depends on the machine's speed.
  QRandomGenerator random(143);
  int kills = 0;
  int midway = 0;
  for (campaign = 1; campaign <= 4; ++campaign) {
    SCOPED_TRACE(campaign);
    finished = false;
    for (int round = 0; round < 40 && !finished; ++round) {
      // Rounds 0 to 24 are killed after 100 to 1599 ms. Later rounds run without a kill, so a
      // campaign can end even on a machine too slow to finish within those delays.
      const int delay = round < 25 ? 100 + int(random.bounded(1500)) : -1;
      const QString output =
          runRenamer(arguments + QStringList{QStringLiteral("run"),
                                             QString::number(campaign)},
                     delay, finished);
      ASSERT_FALSE(output.contains(QStringLiteral("critical:")))
          << output.toStdString();
      if (finished) {
        ASSERT_TRUE(output.contains(QStringLiteral("done")))
            << output.toStdString();
        break;
      }
      ++kills;
      bool settled = false;
      const QString settleOutput = runRenamer(
          arguments + QStringList{QStringLiteral("settle")}, -1, settled);
      ASSERT_TRUE(settled) << settleOutput.toStdString();
      const int renamed = expectWhole("after a kill");
      // Counts kills that left, say, 12 of 30 renamed; 0 or 30 do not count. The sum is only
      // printed, since chance decides it.
      midway += renamed > 0 && renamed < kMasters ? 1 : 0;
      // The kill may land after the last rename but before the child exits; the campaign is then
      // complete although no run reported it.
      if (renamed == kMasters)
        finished = true;
    }
    ASSERT_TRUE(finished) << "the renamer never finished";
    // The next campaign takes this one's new names as its old names, so all 30 must have arrived.
    EXPECT_EQ(expectWhole("at the end"), kMasters);
  }
  std::printf("%d kills, %d of them with some masters renamed and others not\n",
              kills, midway);
}
