#pragma once

// Start-up's part for benchmarks of the catalog object assets: globals with the modulator, the
// option and metadata tables, the XMP toolkit with the program's schemas, the IO threads.

#include "BenchCatalog.h"

#include "AssetPtr.h"

#include "ExifList.h"
#include "Globals.h"
#include "MModulator.h"
#include "OptionList.h"
#include "ResourceManager.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <thread>

namespace benchcatalog {

// The home the start-up below makes for the process when it finds no globals: removed with the
// process's static objects, or at once by a yardstick that ends without them.
inline QTemporaryDir &temporaryHome()
{
    static QTemporaryDir home;
    return home;
}

inline bool catalogAssetsStartUp()
{
    static const bool started = [] {
        benchcatalog::ensureApplication();
        if (!globals) {
            // A home of its own, with the catalog folder inside it: the catalog manager's start-up
            // makes its default catalog there, not in the user's pictures.
            QTemporaryDir &home = temporaryHome();
            const QString settingsFile = home.filePath(QStringLiteral("settings.ini"));
            QSettings(settingsFile, QSettings::IniFormat)
                .setValue(QStringLiteral("/Preferences/General/CatalogFolder"), home.filePath(QStringLiteral("Catalogs")));
            globals = new Globals(std::make_unique<QSettings>(settingsFile, QSettings::IniFormat));
            globals->setFolders(MString(home.path()), MString(home.path()));
        }
        if (!globals->modulator())
            MModulator::createForGlobals(*globals);
        if (!OptionList::s_table)
            OptionList::buildFactoryDefaults(false);
        if (!ExifList::s_table)
            ExifList::buildFactoryDefaults();
        if (!ResourceManager::io())
            new ResourceManager(2, 2);
        if (!SXMPMeta::Initialize())
            return false;
        SXMPMeta schemas;
        registerXMP(schemas);
        return true;
    }();
    return started;
}

// Waits for the asset on a thread of its own, as a consumer outside the scheduler does, and
// answers the wait's error.
inline int waitOnThread(const BaseAssetPtr &asset)
{
    int error = -1;
    std::thread([&] {
        AutoUser user;
        error = asset->waitBlock(user);
    }).join();
    return error;
}

} // namespace benchcatalog
