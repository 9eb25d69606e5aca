#pragma once

// Helpers of the developer and profile panel tests: versions made hot on the command stack, the
// option table of camera profiler mode, and what the command stack was given.

#include "BindingTestSupport.h"
#include "FactoryTables.h"
#include "Globals.h"
#include "SettingsChangedCmd.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace paneltest {

inline FactoryTables &profilerTables()
{
    static FactoryTables *const tables = lumoratest::keepForProcess(new FactoryTables(true));
    return *tables;
}

class PanelTest : public bindingtest::BindingTest
{
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        FactoryTables &tables = profilerTables();
        OptionList::s_table = tables.defaults();
        OptionList::s_ZeroTable = tables.zero();
        m_pushes = std::make_unique<QSignalSpy>(Commander::the(), &MUndoStack::indexChanged);
    }
    void TearDown() override
    {
        m_pushes.reset();
        BindingTest::TearDown();
    }

    // The commands pushed (and undone or redone) so far: a push that merges into the command
    // before it still tells the stack's index.
    int commands() const { return int(m_pushes->count()); }
    // The undo text of the last command pushed.
    static QString lastCaption() { return Commander::the()->text(Commander::the()->count() - 1); }

    // Pushes a change of the version's main layer, as another panel would.
    static void setMain(const AssetPtr<VersionAsset> &version, const std::function<void(OptionList &)> &fill,
                        int currentLayer = 0)
    {
        auto *change = new Settings(true);
        fill(*change->mainLayer()->options());
        change->setCurrentLayer(currentLayer);
        Commander::the()->push(new SettingsChangedCmd({version->getID()}, change, QStringLiteral("test")));
        settle();
    }

    // "<name>.png", or "<name>@2x.png" at device pixel ratio 2.
    static QString shotName(const QWidget &widget, const QString &name)
    {
        return name + (widget.devicePixelRatioF() > 1.0 ? QStringLiteral("@2x") : QString());
    }

    std::unique_ptr<QSignalSpy> m_pushes;
};

} // namespace paneltest
