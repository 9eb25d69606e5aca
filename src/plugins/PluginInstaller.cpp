// Installing plug-in archives (".lmzplug"): one bundle folder per archive, extracted into the
// user's plug-in folder. The archive is first extracted whole into a hidden staging folder there,
// and only then moved into place, so a damaged archive never leaves half a bundle behind.

#include "PluginManager.h"

#include "FileUtils.h"
#include "Globals.h"
#include "PluginFileData.h"
#include "PluginLibrary.h"
#include "Prompter.h"
#include "QuaZipUtil.h"

#include <quazip.h>
#include <quazipfile.h>

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>

namespace {

// An error that ends one installation; the text is shown to the user.
struct InstallError
{
    QString text;
};

[[noreturn]] void fail(const QString &text)
{
    throw InstallError{text};
}

// What the archive holds: its manifest and the one folder every entry lies in.
struct ArchiveBundle
{
    QString folderName;
    bool hasManifest = false;
    QStringList entries; // every entry's name
};

ArchiveBundle readArchive(const QString &archivePath, PluginFileData &descriptor)
{
    ArchiveBundle found;
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip))
        fail(QObject::tr("Error opening plugin archive: %1").arg(zip.getZipError()));
    QStringList names;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        names << name;
        if (found.hasManifest || QFileInfo(name).fileName().compare(QStringLiteral("info.lmpxml"), Qt::CaseInsensitive) != 0)
            continue;
        found.hasManifest = true;
        const QString folderPart = name.left(std::max<qsizetype>(0, name.lastIndexOf(u'/')));
        found.folderName = folderPart.section(u'/', -1);
        // Read through a bound: the entry's declared size may lie, and a manifest that inflates
        // without end must not take the memory.
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly)) {
            zip.close();
            fail(QObject::tr("Error reading plugin manifest file from archive."));
        }
        QByteArray manifest = entry.read(PluginFileData::kMaxManifestBytes + 1);
        const bool tooLong = manifest.size() > PluginFileData::kMaxManifestBytes;
        entry.close();
        if (tooLong) {
            zip.close();
            fail(QObject::tr("The plugin's manifest (%1) is larger than %2 KiB: this is not a plugin archive.")
                         .arg(name)
                         .arg(PluginFileData::kMaxManifestBytes >> 10));
        }
        QBuffer buffer(&manifest);
        if (entry.getZipError() != 0 || !descriptor.load(&buffer)) {
            zip.close();
            fail(QObject::tr("Error reading plugin manifest file from archive."));
        }
        // The bundle folder is the archive's one top folder; a manifest deeper down would be
        // installed where the plug-in manager never looks.
        if (found.folderName.isEmpty() || found.folderName == u'.' || found.folderName == QStringLiteral("..")
            || folderPart != found.folderName) {
            zip.close();
            fail(QObject::tr("Plugin was not packaged properly as a bundle."));
        }
        // The loader reads the manifest by its exact name.
        if (QFileInfo(name).fileName() != PluginFileData::kManifestName) {
            zip.close();
            fail(QObject::tr("The plugin's manifest is named \"%1\": it would be loaded only as \"%2\".")
                         .arg(QFileInfo(name).fileName(), PluginFileData::kManifestName));
        }
        // The loader looks only at folders named so.
        if (!found.folderName.endsWith(QStringLiteral(".lmplugin"), Qt::CaseInsensitive)) {
            zip.close();
            fail(QObject::tr("Plugin was not packaged properly as a bundle: its folder \"%1\" does not end in "
                             "\".lmplugin\", so it would never be loaded.")
                         .arg(found.folderName));
        }
    }
    zip.close();
    if (found.hasManifest) {
        // Nothing outside the bundle folder is extracted: such an archive is refused whole.
        const QString prefix = found.folderName + u'/';
        for (const QString &name : std::as_const(names))
            if (!name.startsWith(prefix))
                fail(QObject::tr("Plugin was not packaged properly as a bundle."));
    }
    found.entries = names;
    return found;
}

// Why the loader would refuse a bundle of this manifest beside the plug-ins already there, or an
// empty string: another bundle than the one it replaces holds its identifier or name, or the
// archive lacks the library the manifest names.
QString conflict(const PluginManager &manager, const QString &pluginFolder, const QString &installedPath,
                 const PluginFileData &fresh, const ArchiveBundle &bundle)
{
    if (!bundle.entries.contains(bundle.folderName + u'/' + QDir::cleanPath(fresh.libFile())))
        return QObject::tr("The archive does not hold the plugin's library (%1).").arg(fresh.libFile());
    const auto other = [&installedPath](const QString &path) {
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath()) != QDir::cleanPath(installedPath);
    };
    for (const PluginLibrary *library : manager.libs()) {
        if (library->bundlePath() == PluginLibrary::kBuiltinBundle || !other(library->bundlePath()))
            continue;
        if (library->bundle()->identifier() == fresh.identifier())
            return QObject::tr("The plugin identifier %1 is already used by the plugin at %2.")
                    .arg(fresh.identifier(), library->bundlePath());
        if (library->bundle()->name() == fresh.name())
            return QObject::tr("A plugin named %1 is already installed at %2.").arg(fresh.name(), library->bundlePath());
    }
    // Bundles installed since the start, not loaded yet, count as well.
    const QStringList folders = QDir(pluginFolder).entryList({QStringLiteral("*.lmplugin")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders) {
        const QString path = QDir(pluginFolder).filePath(folder);
        PluginFileData there;
        if (!other(path) || !there.loadBundle(path))
            continue;
        if (there.identifier() == fresh.identifier())
            return QObject::tr("The plugin identifier %1 is already used by the plugin at %2.").arg(fresh.identifier(), path);
        if (there.name() == fresh.name())
            return QObject::tr("A plugin named %1 is already installed at %2.").arg(fresh.name(), path);
    }
    return {};
}

// The staged bundle checked as the loader checks it at the next start, or the reason it would
// be refused.
QString loaderFault(const QString &staged)
{
    PluginFileData descriptor;
    if (!descriptor.loadBundle(staged))
        return QObject::tr("Error reading plugin manifest (Info.lmpxml).");
    QStringList faults;
    if (!descriptor.isValid(faults))
        return QObject::tr("Plugin did not validate:\n\t%1").arg(faults.join(QStringLiteral("\n\t")));
    const QString library = QDir(staged).filePath(descriptor.libFile());
    if (!QFileInfo(library).isFile() || !QLibrary::isLibrary(library))
        return QObject::tr("Plugin lib file is not a library: %1").arg(descriptor.libFile());
    return {};
}

// The upgrade prompt's lines for the new plug-in: its name only when it differs in more than case.
QString upgradeLines(const PluginFileData &fresh, const PluginFileData &installed)
{
    QString lines;
    if (fresh.name().compare(installed.name(), Qt::CaseInsensitive) != 0 && !fresh.name().isEmpty())
        lines += QObject::tr("Name:\t%1\n").arg(fresh.name());
    if (!fresh.author().isEmpty())
        lines += QObject::tr("Author:\t%1\n").arg(fresh.author());
    if (!fresh.website().isEmpty())
        lines += QObject::tr("Website:\t%1\n").arg(fresh.website());
    lines += QObject::tr("Version:\t%1\n").arg(fresh.displayableVersion());
    return lines;
}

bool accepted(const std::optional<bool> &answer)
{
    return answer.value_or(false);
}

// Moves the staged bundle's files into the installed bundle folder, replacing files of the same
// name; folders and files the archive does not hold stay.
bool moveIntoPlace(const QString &staged, const QString &target)
{
    std::error_code error;
    if (!QFileInfo::exists(target)) {
        std::filesystem::rename(staged.toStdString(), target.toStdString(), error);
        return !error;
    }
    QDirIterator it(staged, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext()) {
        it.next();
        const QString relative = QDir(staged).relativeFilePath(it.filePath());
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink()) {
            if (!QDir().mkpath(QDir(target).filePath(relative)))
                return false;
        } else {
            files << relative;
        }
    }
    for (const QString &relative : std::as_const(files)) {
        const QString destination = QDir(target).filePath(relative);
        if (QFileInfo(destination).isDir() && !QFileInfo(destination).isSymLink())
            return false;
        std::filesystem::rename(QDir(staged).filePath(relative).toStdString(), destination.toStdString(), error);
        if (error)
            return false;
    }
    return true;
}

// A complete copy of the folder's tree (files, folders, links as links), for putting an installed
// bundle back when its replacement fails half way.
bool copyTree(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::copy(from.toStdString(), to.toStdString(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    return !error;
}

// Puts the copy back in place of whatever the failed replacement left at the target.
bool restoreTree(const QString &copy, const QString &target)
{
    std::error_code error;
    std::filesystem::remove_all(target.toStdString(), error);
    if (error)
        return false;
    std::filesystem::rename(copy.toStdString(), target.toStdString(), error);
    return !error;
}

} // namespace

QString PluginManager::userPluginFolder() const
{
    QString home = m_userHome;
    if (home.isEmpty() && globals)
        home = globals->getUserHome().qstring();
    return home + QStringLiteral("/Plugins");
}

void PluginManager::installPlugins(const QStringList &archives, QWidget *parent)
{
    for (const QString &archive : archives)
        installPlugin(archive, parent);
}

void PluginManager::installPlugin(const QString &archive, QWidget *parent)
{
    const QString pluginFolder = userPluginFolder();
    PluginFileData fresh;
    Prompter *prompter = Prompter::current();
    try {
        const ArchiveBundle bundle = readArchive(archive, fresh);
        if (fresh.libFile().isEmpty())
            fail(QObject::tr("The selected plugin is not supported on this platform."));
        if (!m_sdkVersions.contains(fresh.sdkVersion()))
            fail(QObject::tr("Plugin was packaged with an unsupported SDK: %1. The plugin should be built and "
                             "packaged with the current SDK.")
                         .arg(fresh.sdkVersion()));

        const QString installedPath = QFileInfo(QDir(pluginFolder).filePath(bundle.folderName)).absoluteFilePath();
        const QString refusal = conflict(*this, pluginFolder, installedPath, fresh, bundle);
        if (!refusal.isEmpty())
            fail(refusal);
        enum class Existing { None, Readable, Damaged } existing = Existing::None;
        PluginFileData installed;
        bool agreed = false;
        if (QFileInfo::exists(installedPath)) {
            if (installed.loadBundle(installedPath)) {
                existing = Existing::Readable;
                if (fresh.isNewerVersionThan(&installed)) {
                    agreed = accepted(prompter->askRememberedWarning(
                            QObject::tr("Upgrade existing plugin: %1?").arg(installed.name()),
                            QObject::tr("Would you like to upgrade the %1 plugin (%2) to version %3?\n\n")
                                            .arg(installed.name(), installed.displayableVersion(),
                                                 fresh.displayableVersion())
                                    + upgradeLines(fresh, installed),
                            QStringLiteral("plugin.install.upgrade"), QObject::tr("Upgrade"), parent));
                } else {
                    agreed = accepted(prompter->askRememberedWarning(
                            QObject::tr("Replace existing plugin: %1?").arg(installed.name()),
                            QObject::tr("The same or newer version (%1) of this plugin is already installed. ")
                                            .arg(installed.displayableVersion())
                                    + QObject::tr("Do you want to replace the current version with this one (%1)?\n\n")
                                              .arg(fresh.displayableVersion())
                                    + fresh.dialogInfoString(),
                            QString(), QObject::tr("Replace"), parent));
                }
            } else {
                existing = Existing::Damaged;
                agreed = accepted(prompter->askRememberedWarning(
                        QObject::tr("Replace damaged plugin: %1?").arg(bundle.folderName),
                        QObject::tr("There appears to be an existing plugin that is damaged. Do you want to replace "
                                    "it?\n\n")
                                + QObject::tr("All existing files will be deleted in %1\n\n.").arg(installedPath)
                                + fresh.dialogInfoString(),
                        QString(), QObject::tr("Replace"), parent));
            }
        } else {
            agreed = accepted(prompter->askRememberedWarning(QObject::tr("Install plugin: %1?").arg(fresh.name()),
                                                             fresh.dialogInfoString(),
                                                             QStringLiteral("plugin.install.install"),
                                                             QObject::tr("Install"), parent));
        }
        if (!agreed)
            return;

        // The whole archive first, beside the installed bundle; the old one is touched only once
        // the new one is complete.
        if (!QDir().mkpath(pluginFolder))
            fail(QObject::tr("Unable to extract plugin files to %1").arg(installedPath));
        auto staging = std::make_unique<QTemporaryDir>(QDir(pluginFolder).filePath(QStringLiteral(".installing-XXXXXX")));
        if (!staging->isValid() || !QuaZipUtil::unzip(QFileInfo(archive), staging->path()))
            fail(QObject::tr("Unable to extract plugin files to %1").arg(installedPath));
        const QString staged = QDir(staging->path()).filePath(bundle.folderName);
        const QString fault = loaderFault(staged);
        if (!fault.isEmpty())
            fail(fault);

        // The installed bundle as it is, so that a deletion or move failing half way puts it back
        // rather than leave half of each.
        const QString previous = QDir(staging->path()).filePath(QStringLiteral(".previous"));
        const bool hadBundle = existing != Existing::None;
        if (hadBundle && !copyTree(installedPath, previous))
            fail(QObject::tr("Unable to extract plugin files to %1").arg(installedPath));
        const auto failRestoring = [&](const QString &message) {
            if (hadBundle && !restoreTree(previous, installedPath))
                qWarning().noquote() << "PluginManager - the installed bundle could not be put back:" << installedPath;
            fail(message);
        };
        if (existing == Existing::Readable) {
            try {
                installed.deleteFiles();
            } catch (const QString &message) {
                failRestoring(QObject::tr("Unable to uninstall existing plugin: %1\n\t%2").arg(bundle.folderName, message));
            }
        } else if (existing == Existing::Damaged) {
            if (!marlet::rmdir(MString(installedPath)))
                failRestoring(QObject::tr("Unabled to remove all files in %1").arg(installedPath));
        }
        if (!moveIntoPlace(staged, installedPath))
            failRestoring(QObject::tr("Unable to extract plugin files to %1").arg(installedPath));
        staging.reset();
        // A bundle turned off after it stopped a start may load again as this fresh copy.
        m_startRecord.enable(installedPath);

        const std::optional<bool> later = prompter->askWarningChoice(
                QObject::tr("Plugin Successfully Installed"),
                QObject::tr("Plugin \"%1\" was successfully installed.\n\n").arg(fresh.name())
                        + QObject::tr("Restart the application to apply the plugin changes. Restart now?"),
                QObject::tr("Restart Later"), QObject::tr("Restart Now"), parent);
        // Only the button restarts: closing the question is no choice to restart.
        if (later == false) {
            if (m_restart)
                m_restart();
            else if (globals)
                globals->restartMarlet();
        }
    } catch (const InstallError &error) {
        QString text = QObject::tr("%1\n\n%2\n\n").arg(archive, error.text) + QObject::tr("Please contact the plugin author");
        if (!fresh.website().isEmpty())
            text += QStringLiteral(" (") + fresh.website() + QStringLiteral(")");
        text += u'.';
        // Logged before the box, which may stay open.
        qDebug().noquote() << QStringLiteral("Error installing plugin: ") + archive;
        qDebug().noquote() << QStringLiteral("   ") + error.text;
        prompter->tellInformationBox(QObject::tr("There was an error installing the plugin:"), text, QString(), parent);
    }
}
