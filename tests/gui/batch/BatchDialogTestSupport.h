/*
 * Constructing the home writes preset and metadata set files into a queue home, then installs a
 * metadata manager and rename formats in the globals. Dialogs under test are built while it lives,
 * since its destructor takes the manager out again.
 */
#pragma once

// A user home for the batch settings dialogs: the queue home with rename formats, two presets
// ("Presets/Warm", "Presets/Looks/Cool"), the metadata sets "Default" and "Camera", and a scripted
// prompter.

#include "CIptcDataManager.h"
#include "QueueHomeSupport.h"
#include "RenameFormats.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace batchdialogtest {

class DialogHome
{
public:
    explicit DialogHome(const QMap<QString, QString> &renameFormats = defaultFormats())
    {
        const QString user = m_home.userHome();
        // One call makes both levels, Presets and Looks, that the two preset files need.
        QDir().mkpath(user + QStringLiteral("/Presets/Looks"));
        lumoratest::writeBytes(user + QStringLiteral("/Presets/Warm.xmp"), "x");
        lumoratest::writeBytes(user + QStringLiteral("/Presets/Looks/Cool.xmp"), "x");
        const QString sets = m_home.path(QStringLiteral("metaDataSets.xml"));
        lumoratest::writeBytes(sets, "<!DOCTYPE PropertyScribe>\n<PropertyScribe "
                                     "xmlns=\"http://ns.lumora-pro.org//PropertyScribe/\" version=\"1\">\n"
                                     "    <CIptcDataSet name=\"Default\" isExpanded=\"false\"/>\n"
                                     "    <CIptcDataSet name=\"Camera\" isExpanded=\"false\"/>\n"
                                     "</PropertyScribe>\n");
        // Emplaced here, not in an initializer list, so that the file it is given already exists.
        m_sets.emplace(sets);
        globals->setMetadataManager(&*m_sets);
        RenameFormats::createForGlobals(m_home.globalsObject());
        // A caller's map replaces the defaults. QMap iterates by key, capitals first: Date, Dated,
        // Job, default.
        for (auto it = renameFormats.constBegin(); it != renameFormats.constEnd(); ++it)
            globals->getRenameFormats()->add(it.key(), it.value(), false);
    }
    // Runs before the members are destroyed, so the global pointer never outlives m_sets.
    ~DialogHome() { globals->setMetadataManager(nullptr); }

    static QMap<QString, QString> defaultFormats()
    {
        return {{QStringLiteral("default"), QStringLiteral("[vname]")},
                {QStringLiteral("Date"), QStringLiteral("[date]_[4seq]")},
                {QStringLiteral("Dated"), QStringLiteral("[date]_[4seq]")},
                {QStringLiteral("Job"), QStringLiteral("[jobname]_[3seq]")}};
    }

    // Declared first, hence destroyed last, after the manager built on its file.
    queuetest::QueueHome m_home;
    std::optional<CIptcDataManager> m_sets;
    lumoratest::ScriptedPrompter prompter;
};

} // namespace batchdialogtest
