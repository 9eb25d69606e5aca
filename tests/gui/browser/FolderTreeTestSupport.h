#pragma once

#include "ContainerSelectionListener.h"
#include "DirectoryView.h"
#include "FavouriteFolder.h"
#include "GlobalsTestSupport.h"
#include "LinuxFolderPlatform.h"
#include "RegisteredQueue.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace lumoratest {

// The system's folder facts with a home folder and volumes of the test's choice, counting the
// folders it lists; installed as the current platform while it lives.
class FakeFolderPlatform : public LinuxFolderPlatform
{
public:
    FakeFolderPlatform() { FolderPlatform::setCurrent(this); }
    ~FakeFolderPlatform() override { FolderPlatform::setCurrent(nullptr); }

    QString homeFolder() const override { return home; }
    QStringList volumes() const override { return mounted; }
    QString iconName(const QString &path) const override
    {
        return path == home ? QStringLiteral("user-home") : LinuxFolderPlatform::iconName(path);
    }
    std::optional<QList<FolderEntry>> list(const QString &path) const override
    {
        listed << path;
        return LinuxFolderPlatform::list(path);
    }

    QString home;
    QStringList mounted;
    mutable QStringList listed;
};

// A favourite folder as the globals' folder list holds it.
class TestFavourite : public RegisteredQueue, public FavouriteFolder
{
public:
    TestFavourite(QString name, QString path, QKeySequence key = {})
        : m_name(std::move(name)), m_path(std::move(path)), m_key(std::move(key))
    {
    }
    QString name() const override { return m_name; }
    QString path() const override { return m_path; }
    QKeySequence hotkey() const override { return m_key; }
    void rename(const QString &name) { m_name = name; }
    void setKey(const QKeySequence &key) { m_key = key; }

private:
    QString m_name;
    QString m_path;
    QKeySequence m_key;
};

// Records what the tree tells the container-selection controller, with the tree's dir() then.
class RecordingController : public ContainerSelectionListener
{
public:
    void containerSelectionAboutToChange(QWidget *view) override
    {
        events << QStringLiteral("about:") + static_cast<DirectoryView *>(view)->dir();
    }
    void containerSelectionChanged(QWidget *view, bool addSelection) override
    {
        events << QStringLiteral("changed:") + static_cast<DirectoryView *>(view)->dir()
                      + (addSelection ? QStringLiteral("+") : QString());
    }
    QStringList events;
};

// A temporary folder with globals on a settings file in it, a system home holding the star, and
// helpers to make folders.
class FolderTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_root = QDir(m_tmp.path()).canonicalPath();
        m_globals.emplace(m_root + QStringLiteral("/settings.ini"));
        writeBytes(m_root + QStringLiteral("/system/images/star_on.svg"),
                   "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                   "<path d='M8 1 L10 6 L15 6 L11 9 L12 15 L8 12 L4 15 L5 9 L1 6 L6 6 Z' fill='#f5c518'/></svg>");
        (*m_globals)->setFolders(m_root + QStringLiteral("/user"), m_root + QStringLiteral("/system"));
    }
    void TearDown() override
    {
        for (RegisteredQueue *queue : (*m_globals)->getFolderList())
            delete queue;
        (*m_globals)->getFolderList().clear();
    }

    // Makes the folders (relative to the temporary folder) and answers the first one's path.
    QString makeFolders(const QStringList &relative)
    {
        for (const QString &folder : relative)
            EXPECT_TRUE(QDir(m_root).mkpath(folder)) << folder.toStdString();
        return relative.isEmpty() ? m_root : m_root + u'/' + relative.first();
    }
    QString path(const QString &relative) const { return m_root + u'/' + relative; }
    QSettings &settings() { return *(*m_globals)->appSettings(); }
    TestFavourite *addFavourite(const QString &name, const QString &target, QKeySequence key = {})
    {
        auto *favourite = new TestFavourite(name, target, std::move(key));
        (*m_globals)->addFolderQueue(favourite);
        return favourite;
    }

    QTemporaryDir m_tmp;
    QString m_root;
    std::optional<ScopedGlobals> m_globals;
    FakeFolderPlatform m_platform;
};

} // namespace lumoratest
