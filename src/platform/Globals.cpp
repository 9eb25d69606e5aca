#include "Globals.h"

#include "FileUtils.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

Globals *globals = nullptr;

const char *const Globals::kOrganisationName = "Lumora";
const char *const Globals::kApplicationName = "Lumora Pro";

Globals::Globals()
    : Globals(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                          QString::fromLatin1(kOrganisationName), QString::fromLatin1(kApplicationName)))
{
}

Globals::Globals(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings))
{
    initFolders();
}

Globals::~Globals() = default;

void Globals::initFolders()
{
    // The defaults: the per-user application data folder (also when it does not exist yet; it is
    // only a proposal) and a catalog folder in the user's pictures.
    QString dataFolder = macUserApplicationSupportPath();
    if (dataFolder.isEmpty())
        dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString userFolder = QDir::fromNativeSeparators(dataFolder + QStringLiteral("/Lumora Pro"));
    const QString catalogFolder = QDir::fromNativeSeparators(QDir::homePath() + QStringLiteral("/Pictures/Lumora Pro Catalog"));

    m_userHome = m_settings->value(QStringLiteral("/Preferences/General/UserFolder"), userFolder).toString();
    m_dbHome = m_settings->value(QStringLiteral("/Preferences/General/CatalogFolder"), catalogFolder).toString();

    const QString resources = bundleResourcesPath();
    m_systemHome = resources.isEmpty() ? QStringLiteral("../../../supportfiles") : resources + QStringLiteral("/supportfiles");
}

void Globals::setUserHome(const MString &path)
{
    m_settings->setValue(QStringLiteral("/Preferences/General/UserFolder"), path.qstring());
}

void Globals::setDBHome(const MString &path)
{
    m_settings->setValue(QStringLiteral("/Preferences/General/CatalogFolder"), path.qstring());
}

void Globals::setFolders(const MString &userHome, const MString &systemHome)
{
    m_userHome = userHome;
    m_systemHome = systemHome;
}
