/*
 * Builds plug-in bundles on disk for tests to load. A FixtureBundle gathers the choices through
 * chained setters, and makeFixtureBundle turns them into folders, a copied library, optional
 * settings and locale files, and a manifest that names what was copied. The library choice decides
 * which of these steps happen, and the returned path lets a test find the bundle's contents again.
 */
#pragma once

// Bundles of the fixture plug-ins for the plug-in tests: a folder "<dir>.lmplugin" with its
// manifest, the fixture library (or the one without symbols) in "lib" and its "fixture.ini".

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>

namespace lumoratest {

struct FixtureBundle
{
    // NoManifest leaves just the empty "lib" and "locale" folders, even when libraryFile is set;
    // otherwise libraryFile wins over this choice.
    enum Library { Fixture, NoSymbols, NoManifest, SdkFixture };
    FixtureBundle(QString dirName, QString pluginName = {}, QString id = {})
        : dir(std::move(dirName)), name(std::move(pluginName)), identifier(std::move(id))
    {
    }
    // The setters return the object itself, so a temporary can be configured and passed on in one
    // expression; a reference kept beyond that expression would dangle.
    FixtureBundle &withGroup(const QString &value) { group = value; return *this; }
    FixtureBundle &withPriority(int value) { priority = value; return *this; }
    FixtureBundle &withVersion(int value) { version = value; return *this; }
    FixtureBundle &failingInit() { initResult = false; return *this; }
    FixtureBundle &withLibrary(Library value) { library = value; return *this; }
    FixtureBundle &withLocaleFiles(const QStringList &value) { localeFiles = value; return *this; }
    // A library built elsewhere (a routine plug-in), copied into "lib" under its own file name.
    FixtureBundle &withLibraryFile(const QString &value) { libraryFile = value; return *this; }

    QString dir;            // folder name without ".lmplugin"
    QString name;           // the plug-in's name() (empty: no fixture.ini)
    QString identifier;     // manifest identifier
    QString group;          // empty: the name
    // Like group, version and initResult, this reaches the plug-in through "fixture.ini" alone, so
    // it has no effect with the other libraries.
    int priority = 0;
    int version = 3;
    bool initResult = true;
    Library library = Fixture;
    QString version3 = QStringLiteral("1.0.0"); // manifest version (major.minor.bugfix)
    QStringList localeFiles; // copied into "locale"
    QString libraryFile;     // set: this library instead of the fixture ones
};

// Give each bundle a folder name not used before: QFile::copy does not overwrite, so an older
// library or locale file would stay in place.
inline QString makeFixtureBundle(const QString &folder, const FixtureBundle &b)
{
    const QString bundle = folder + u'/' + b.dir + QStringLiteral(".lmplugin");
    QDir().mkpath(bundle + QStringLiteral("/lib"));
    QDir().mkpath(bundle + QStringLiteral("/locale"));
    if (b.library == FixtureBundle::NoManifest)
        return bundle;
    const bool own = !b.libraryFile.isEmpty();
    const bool fixture = !own && b.library == FixtureBundle::Fixture;
    const bool sdk = !own && b.library == FixtureBundle::SdkFixture;
    // The part after the last slash is kept, so "/a/b/libx.so" becomes "libx.so". The copy below
    // tests the cases in the same order, which keeps the manifest's name matched to the copied
    // file.
    const QString libName = own     ? b.libraryFile.section(u'/', -1)
                            : fixture ? QStringLiteral("libfixture.so")
                            : sdk     ? QStringLiteral("libsdkfixture.so")
                                      : QStringLiteral("libnosymbols.so");
    QFile::copy(own       ? b.libraryFile
                : fixture ? QString::fromUtf8(LUMORA_FIXTURE_PLUGIN)
                : sdk     ? QString::fromUtf8(LUMORA_SDK_FIXTURE_PLUGIN)
                          : QString::fromUtf8(LUMORA_NOSYMBOLS_PLUGIN),
                bundle + QStringLiteral("/lib/") + libName);
    if (fixture) {
        QSettings ini(bundle + QStringLiteral("/lib/fixture.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("name"), b.name);
        ini.setValue(QStringLiteral("group"), b.group.isEmpty() ? b.name : b.group);
        ini.setValue(QStringLiteral("priority"), b.priority);
        ini.setValue(QStringLiteral("version"), b.version);
        ini.setValue(QStringLiteral("init"), b.initResult);
        ini.sync();
    }
    // Collects one list entry per file, with a path relative to the bundle: "/t/de.qm" adds
    // "<li>locale/de.qm</li>". If it stays empty, the manifest gets no localeFiles list at all.
    QString locales;
    for (const QString &file : b.localeFiles) {
        const QString name = file.section(u'/', -1);
        QFile::copy(file, bundle + QStringLiteral("/locale/") + name);
        locales += QStringLiteral("<li>locale/") + name + QStringLiteral("</li>");
    }
    // "1.0.0" gives 1, 0 and 0; with "2.1" the third value(2) is an empty string instead of an
    // out-of-range access.
    const QStringList v = b.version3.split(u'.');
    // One arg call fills all seven places at once, so a "%1" inside a name or path is not replaced
    // again. An empty name falls back to the folder name.
    const QString manifest =
            QStringLiteral("<!DOCTYPE PropertyScribe>\n<PropertyScribe version=\"1\">\n"
                           "<PluginFileData name=\"%1\" identifier=\"%2\" linuxLibFile=\"lib/%3\" majorVersion=\"%4\" "
                           "minorVersion=\"%5\" bugfixVersion=\"%6\">%7</PluginFileData>\n</PropertyScribe>\n")
                    .arg(b.name.isEmpty() ? b.dir : b.name, b.identifier, libName, v.value(0), v.value(1), v.value(2),
                         locales.isEmpty() ? QString()
                                           : QStringLiteral("<StringList name=\"localeFiles\">") + locales
                                                     + QStringLiteral("</StringList>"));
    writeBytes(bundle + QStringLiteral("/Info.lmpxml"), manifest.toUtf8());
    return bundle;
}

} // namespace lumoratest
