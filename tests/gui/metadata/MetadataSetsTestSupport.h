#pragma once

// Helpers of the metadata-set tests: globals with the option and field tables and a modulator, a
// scripted prompter, a metadata manager over a sets file written from text, and the sets
// described as text.

#include "CIptcData.h"
#include "CIptcDataController.h"
#include "CIptcDataManager.h"
#include "CIptcDataManagerWidget.h"
#include "CIptcDataModel.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"
#include "CIptcDataSetModel.h"
#include "Commander.h"
#include "FactoryTables.h"
#include "GlobalsTestSupport.h"
#include "MetadataTestSupport.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace metadatatest {

// The option and metadata field tables, built once for the test program.
inline void buildTables()
{
    static const bool built = [] {
        lumoratest::keepForProcess(new FactoryTables);
        lumoratest::keepForProcess(new lumoratest::ExifTables);
        return true;
    }();
    Q_UNUSED(built);
}

// "Camera[;TIFFTAG_MAKE,;TIFFTAG_MODEL] Empty[]"
inline QString describeSets(const CIptcDataSetController &controller)
{
    QStringList sets;
    for (int row = 0; row < controller.setCount(); ++row) {
        const CIptcDataSet *set = controller.getSet(row);
        sets << set->name() + u'[' + set->iptcDataList().join(u',') + u']';
    }
    return sets.join(u' ');
}

// The labels of the entries of every set: "Camera[EXIF:Make,EXIF:Model]".
inline QString describeLabels(const CIptcDataSetController &controller)
{
    QStringList sets;
    for (int row = 0; row < controller.setCount(); ++row) {
        const CIptcDataSet *set = controller.getSet(row);
        QStringList labels;
        for (const CIptcData *field : set->fields())
            labels << field->displayName();
        sets << set->name() + u'[' + labels.join(u',') + u']';
    }
    return sets.join(u' ');
}

// A sets file as the program writes it: the sets with their paths.
inline QByteArray setsFile(const QList<QPair<QString, QStringList>> &sets)
{
    QByteArray text = "<!DOCTYPE PropertyScribe>\n<PropertyScribe xmlns=\"http://ns.lumora-pro.org//PropertyScribe/\" "
                      "version=\"1\">\n";
    for (const auto &set : sets) {
        text += "    <CIptcDataSet name=\"" + set.first.toUtf8() + "\" isExpanded=\"false\"";
        if (set.second.isEmpty()) {
            text += "/>\n";
            continue;
        }
        text += ">\n        <StringList name=\"iptcDataList\">\n";
        for (const QString &path : set.second)
            text += "            <li>" + path.toUtf8() + "</li>\n";
        text += "        </StringList>\n    </CIptcDataSet>\n";
    }
    return text + "</PropertyScribe>\n";
}

// Globals on a temporary settings file with the tables and a modulator, a scripted prompter, and
// a metadata manager over the sets Camera (";TIFFTAG_MAKE", ";TIFFTAG_MODEL") and Caption
// (";title", ";description") written to its file first; the command stack is emptied after.
class SetsTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        buildTables();
        ASSERT_TRUE(m_dir.isValid());
        m_globals.emplace(m_dir.filePath(QStringLiteral("settings.ini")));
        globals->setStartingUp(false);
        MModulator::createForGlobals(**m_globals);
        m_previous = Prompter::install(&m_prompter);
        Commander::the()->clear();
        writeSets(initialSets());
        m_manager.emplace(setFile());
    }
    void TearDown() override
    {
        Commander::the()->clear();
        m_manager.reset();
        Prompter::install(m_previous);
        m_globals.reset();
    }

    virtual QList<QPair<QString, QStringList>> initialSets() const
    {
        return {{QStringLiteral("Camera"), {QStringLiteral(";TIFFTAG_MAKE"), QStringLiteral(";TIFFTAG_MODEL")}},
                {QStringLiteral("Caption"), {QStringLiteral(";title"), QStringLiteral(";description")}}};
    }
    void writeSets(const QList<QPair<QString, QStringList>> &sets)
    {
        QFile file(setFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(setsFile(sets)), setsFile(sets).size());
    }

    QString setFile() const { return m_dir.filePath(QStringLiteral("metaDataSets.xml")); }
    CIptcDataManager &manager() { return *m_manager; }
    CIptcDataManagerWidget &window() { return *m_manager->view(); }
    CIptcDataSetController &sets() { return *m_manager->setsController(); }
    CIptcDataController &fields() { return *m_manager->iptcDataController(); }
    CIptcDataSetModel &setModel() { return *window().setsModel(); }
    QString described() { return describeSets(sets()); }
    // Builds the field tree and matches the sets against it, as the window's first show does.
    void buildFields()
    {
        fields().loadIptcData();
        sets().synchronizeIptcData();
    }

    QTemporaryDir m_dir;
    std::optional<lumoratest::ScopedGlobals> m_globals;
    lumoratest::ScriptedPrompter m_prompter;
    Prompter *m_previous = nullptr;
    std::optional<CIptcDataManager> m_manager;
};

} // namespace metadatatest
