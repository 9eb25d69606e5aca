// The preferences wiring of the start-up over a real main window: the shortcut table's question
// reaches the window's judge, which names a batch queue, a copy set of the store or an action,
// and frees the key from it; File > Preferences... runs the dialog.

#include "PreferencesSetup.h"

#include "BatchQueue.h"
#include "CEHandler.h"
#include "CopySetData.h"
#include "CopySetDataController.h"
#include "Globals.h"
#include "GlobalsTestSupport.h"
#include "MarletMainWindow.h"
#include "ModalAnswer.h"
#include "PreferencesDialog.h"
#include "ScriptedPrompter.h"
#include "ShortcutSettingsModel.h"
#include "XMPToolkit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>

#include <memory>

namespace {

// A batch queue that needs no file: the constructor sets its key, a save reports success without
// writing, and it says it is not on the heap because the fixture holds it by value.
class KeyedBatchQueue : public BatchQueue
{
public:
    KeyedBatchQueue(const char *name, const QKeySequence &key) : BatchQueue(MString(name)) { m_hotkey = key; }
    bool saveQueue() override { return true; }
    bool isOnHeap() const override { return false; }
};

class PreferencesSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The static makes the XMP toolkit initialize once per process; later tests reuse the
        // first answer.
        static const bool xmp = SXMPMeta::Initialize();
        ASSERT_TRUE(xmp);
        globals->setFolders(MString(m_dir.path()), MString(m_dir.path()));
        globals->setStartingUp(false);
        installPreferences();
        MarletMainWindow::setQueueLoading([this] { globals->addBatchQueue(&m_web); });
        m_window = std::make_unique<MarletMainWindow>();
        // The unique_ptr owns the window, so Qt must not delete it on close as well; that would
        // free it twice.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->loadShortcuts();
        startCopySets();
    }
    void TearDown() override
    {
        // The window goes while m_web still exists. The queue-loading callback captures this
        // fixture, so it is emptied before the fixture is gone.
        stopCopySets();
        m_window.reset();
        MarletMainWindow::setQueueLoading({});
        ShortcutModelNeighbours::installed() = ShortcutModelNeighbours();
        MarletMainWindow::commandNeighbours().runPreferences = nullptr;
        // The pointer in globals is set to null right after the delete, so that nothing is left
        // dangling.
        delete globals->getCEHandler();
        globals->setCEHandler(nullptr);
    }

    // Read from the window's action, not from the table, so a match shows that an edit in the
    // table took effect.
    QKeySequence slideshowKey() const { return m_window->getAction(MarletMainWindow::eSlideshow)->shortcut(); }
    QModelIndex slideshowCell() const
    {
        ShortcutSettingsModel *live = m_window->getShortcuts();
        return live->index(int(live->names().indexOf(QStringLiteral("Slideshow..."))), 1);
    }

    // The order of these members matters: the settings path comes from m_dir, which must outlive
    // m_globals.
    QTemporaryDir m_dir;
    lumoratest::ScopedGlobals m_globals{m_dir.filePath(QStringLiteral("settings.ini"))};
    KeyedBatchQueue m_web{"Web", QKeySequence(QStringLiteral("Ctrl+1"))};
    std::unique_ptr<MarletMainWindow> m_window;
    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace

TEST_F(PreferencesSetupTest, TheWindowJudgesAndFreesTheKeys)
{
    ShortcutSettingsModel *live = m_window->getShortcuts();
    ASSERT_EQ(live->rowCount(), m_window->defaultShortcuts()->rowCount());
    EXPECT_EQ(slideshowKey(), QKeySequence(QStringLiteral("V")));
    EXPECT_FALSE(live->isDirty());

    // A copy set of the store on Ctrl+2, registered with the window.
    CopySetDataController *store = CopySetDataController::current();
    ASSERT_NE(store, nullptr);
    auto *trip = new CopySetData();
    trip->setName(QStringLiteral("Trip"));
    QList<CopySetData *> list{trip};
    store->addList(&list);  // no settings: not written, still registered
    ASSERT_TRUE(store->setCopySetHotkey(QKeySequence(QStringLiteral("Ctrl+2")), store->getData(0), false));

    struct Case
    {
        const char *key;
        const char *named;
    };
    // Slideshow starts on V and takes a key from Web, then Trip, then Exit. Each round scripts a
    // yes to the replace question first, and the last warning recorded must name that round's
    // holder.
    for (const Case &test : {Case{"Ctrl+1", "Web"}, Case{"Ctrl+2", "Trip"}, Case{"Ctrl+Q", "Exit"}}) {
        SCOPED_TRACE(test.key);
        m_prompter.scriptRememberedWarning(true);
        EXPECT_TRUE(live->setData(slideshowCell(), QString::fromLatin1(test.key)));
        EXPECT_EQ(m_prompter.rememberedWarnings().last(),
                  QStringLiteral("Replace existing shortcut?: This shortcut is already assigned to %1 [ShortcutInUse|Replace]")
                          .arg(QString::fromLatin1(test.named)));
        EXPECT_EQ(slideshowKey(), QKeySequence(QString::fromLatin1(test.key)));
    }
    EXPECT_TRUE(m_web.m_hotkey.isEmpty());
    EXPECT_TRUE(store->getData(0)->hotkey().isEmpty());
    EXPECT_TRUE(m_window->getAction(MarletMainWindow::eExit)->shortcut().isEmpty());
    QString holder;
    // Trip lost Ctrl+2 to Slideshow, which gave it up in turn when it moved on to Ctrl+Q, so the
    // key is free.
    EXPECT_FALSE(m_window->hotkeyInUse(QKeySequence(QStringLiteral("Ctrl+2")), holder, nullptr));
}

// The Preferences command runs the dialog over the window; it is no longer greyed.
TEST_F(PreferencesSetupTest, ThePreferencesCommandRunsTheDialog)
{
    QString seen;
    // Must exist before the trigger below, since it answers the dialog while the command runs.
    const lumoratest::ModalAnswer<PreferencesDialog> answer([&](PreferencesDialog *dialog) {
        // The bool prints as a digit: with the main window as parent the text is "Preferences 1",
        // with any other it would be "Preferences 0".
        seen = dialog->windowTitle() + u' ' + QString::number(dialog->parentWidget() == m_window.get());
        dialog->reject();
    });
    m_window->getAction(MarletMainWindow::ePreferences)->trigger();
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(seen, QStringLiteral("Preferences 1"));
}
