#pragma once

// Copy sets over a user home of their own: the XMP toolkit and the factory option tables started,
// a "CopySets" folder, and the main window stood in for by a widget whose judge of keys asks the
// store first and then one menu action, "Exit" on Ctrl+Q.

#include "CopySetData.h"
#include "CopySetDataController.h"
#include "PresetsTestSupport.h"
#include "SettingsSelectionTestSupport.h"
#include "ShortcutSettingsModel.h"

#include <QAction>
#include <QDir>
#include <QWidget>

#include <memory>

namespace copysettest {

class CopySetTest : public presetstest::PresetsHomeTest
{
protected:
    void SetUp() override
    {
        PresetsHomeTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(folder()));
        auto *exit = new QAction(QStringLiteral("Exit"), &m_window);
        exit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
        m_window.addAction(exit);
        m_shortcuts.addAction(exit, QStringLiteral("Exit"), QString());
        ShortcutModelNeighbours &window = ShortcutModelNeighbours::installed();
        window.window = [this] { return &m_window; };
        window.liveShortcuts = [this] { return &m_shortcuts; };
        window.hotkeyInUse = [this](const QKeySequence &key, QString &holder, ShortcutSettingsModel *model) {
            if (CopySetDataController *store = CopySetDataController::current(); store && store->hotkeyInUse(key, holder))
                return true;
            holder = (model ? model : &m_shortcuts)->keyInUse(key);
            return !holder.isEmpty();
        };
        window.setHotkeyForQueue = [this](const QString &kind, const QString &name, const QKeySequence &key) {
            m_freed << kind + u'|' + name;
            if (kind == QLatin1String("CopySet") && CopySetDataController::current())
                CopySetDataController::current()->setHotkeyForCopySet(name, key);
        };
    }
    void TearDown() override
    {
        m_store.reset();
        CopySetDataController::setCurrent(nullptr);
        ShortcutModelNeighbours::installed() = ShortcutModelNeighbours();
        PresetsHomeTest::TearDown();
    }

    QString folder() const { return m_home + QStringLiteral("/CopySets"); }
    // The store as the start-up makes it, over the folder as it is now.
    CopySetDataController &start()
    {
        m_store.reset();
        m_store = std::make_unique<CopySetDataController>();
        CopySetDataController::setCurrent(m_store.get());
        return *m_store;
    }
    CopySetData *named(const char *name) const
    {
        for (int i = 0; m_store && i < m_store->count(); ++i)
            if (m_store->getData(i)->name() == QString::fromUtf8(name))
                return m_store->getData(i);
        return nullptr;
    }
    // A record with the settings' main-layer values.
    static CopySetData *record(const char *name, const char *key, const settingsselectiontest::Values &values,
                               CopySetData::CopyLayers layers = CopySetData::CopyLayersNone)
    {
        auto *data = new CopySetData();
        data->setName(QString::fromUtf8(name));
        data->hotkey(QKeySequence(QString::fromLatin1(key)));
        data->settings(settingsselectiontest::mainOnly(values).release());
        data->copyLayers(layers);
        return data;
    }
    // The files the store writes for the records, as a commit writes them, made by a store of
    // their own.
    void writeFiles(const QList<CopySetData *> &records)
    {
        CopySetDataController writer;
        for (CopySetData *data : records) {
            EXPECT_TRUE(writer.save(data)) << data->name().toStdString();
            delete data;
        }
    }

    QWidget m_window;
    ShortcutSettingsModel m_shortcuts;
    std::unique_ptr<CopySetDataController> m_store;
    QStringList m_freed;
};

} // namespace copysettest
