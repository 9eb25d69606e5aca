/*
 * Keeps a list of profile entries in step with an XML file: load() builds entries through the
 * property scribe, repairs their paths and takes ownership, while addData() swaps the list and
 * writes it at once. Lookups compare strings exactly, so they depend on both ways in storing
 * cleaned paths. The repairs made by load() stay in memory until the next save(). A failed load
 * can set a flag that makes save() refuse, which protects the file on disk.
 */
#include "SoftProofingDataController.h"

#include "Globals.h"
#include "SoftProofingData.h"
#include "UserLocaleFile.h"
#include "XMLPropertyScribe.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {
QString listFile()
{
    return (globals ? globals->getUserHome().qstring() : QString()) + QStringLiteral("/softProofProfiles.xml");
}

// The program's own profiles, where a profile the user's list names is looked for when its file
// is gone.
QString systemProfiles()
{
    return (globals ? globals->getSystemHome().qstring() : QString()) + QStringLiteral("/Profiles/");
}
} // namespace

SoftProofingDataController::SoftProofingDataController()
{
    // The list must be loaded before the current profile is checked against it. A failed load
    // leaves it empty, so the current profile is then cleared too; an empty current profile
    // matches no entry and also switches soft proofing off.
    load();
    if (globals && !containsProfile(globals->softProofingProfile().qstring())) {
        globals->setSoftProofingProfile(MString(QString()));
        globals->setUseSoftProofing(false);
    }
}

SoftProofingDataController::~SoftProofingDataController()
{
    clear();
}

void SoftProofingDataController::clear()
{
    // Pointers handed out by getData() and findProfile() dangle after this, so callers must not
    // keep them across load() or addData().
    qDeleteAll(m_data);
    m_data.clear();
}

SoftProofingData *SoftProofingDataController::findProfile(const QString &path) const
{
    // Only the argument is cleaned here: "/a/x/../b.icc" is looked up as "/a/b.icc". An entry
    // changed later through setProfileFullPath() has to be given a clean path to be found.
    const QString cleaned = QDir::cleanPath(path);
    for (SoftProofingData *data : m_data) {
        if (data->profileFullPath() == cleaned)
            return data;
    }
    return nullptr;
}

bool SoftProofingDataController::containsProfile(const QString &path) const
{
    return !m_data.isEmpty() && findProfile(path);
}

QStringList SoftProofingDataController::profileList() const
{
    QStringList paths;
    for (const SoftProofingData *data : m_data)
        paths.append(data->profileFullPath());
    return paths;
}

bool SoftProofingDataController::addData(const QList<SoftProofingData *> *entries)
{
    // The old entries are deleted first, so the caller must pass new objects and never ones this
    // controller already holds. A null list simply empties the stored one.
    clear();
    if (entries) {
        for (SoftProofingData *data : *entries) {
            if (!data)
                continue;
            data->setProfileFullPath(QDir::cleanPath(data->profileFullPath()));
            // Without a parent the entry has a single owner; a former parent would otherwise
            // delete it a second time.
            data->setParent(nullptr);
            m_data.append(data);
        }
    }
    return save();
}

bool SoftProofingDataController::save()
{
    // Set by load() when an unreadable list could not be moved aside; writing now would destroy
    // the user's only copy.
    if (m_fileBlocked) {
        qDebug().noquote() << QStringLiteral("The soft-proofing list %1 is not written over: it could not be read").arg(listFile());
        return false;
    }
    CXMLPropertyScribe scribe;
    QList<QObject *> objects;
    for (SoftProofingData *data : std::as_const(m_data))
        objects.append(data);
    const bool exported = scribe.exportXML(objects);
    const bool saved = scribe.saveDocument(listFile());
    if (!exported || !saved)
        qDebug().noquote() << QStringLiteral("SoftProofingDataController::save - Error saving softProofing");
    return exported && saved;
}

bool SoftProofingDataController::load()
{
    // A fresh home has no list yet: an empty list, and nothing wrong to report.
    if (!QFileInfo::exists(listFile())) {
        clear();
        return true;
    }
    CXMLPropertyScribe scribe;
    // The result is examined only after the import, so that both kinds of failure share one path,
    // which also deletes whatever objects were already created.
    const bool loaded = scribe.loadDocument(listFile());
    clear();
    QList<QObject *> objects;
    const bool imported = scribe.importXML(objects, &SoftProofingData::createSoftProofingData);
    if (!loaded || !imported) {
        qDeleteAll(objects);
        qDebug().noquote() << QStringLiteral("SoftProofingDataController::load - Error loading softProofing");
        // A list that is there but cannot be read is kept for the user, not written over by the
        // next change of the list.
        if (QFileInfo::exists(listFile()))
            m_fileBlocked = !userlocalefile::keepAside(
                    listFile(), QCoreApplication::translate("SoftProofingDataController", "Soft Proofing"),
                    QCoreApplication::translate("SoftProofingDataController",
                                                "The soft-proofing profile list %1 could not be read. It was kept as %2, "
                                                "and the list starts empty."),
                    QCoreApplication::translate("SoftProofingDataController",
                                                "The soft-proofing profile list %1 could not be read, nor moved aside. The "
                                                "list starts empty, and changes to it will not be saved."));
        return false;
    }
    for (QObject *object : std::as_const(objects)) {
        auto *data = qobject_cast<SoftProofingData *>(object);
        if (!data) {
            // The objects belong to this function until they are appended, so an unexpected type
            // has to be deleted here.
            delete object;
            continue;
        }
        // The user's own file wins over the bundled one. If "/old/A.icc" is gone but
        // "Profiles/A.icc" exists in the system home, the entry now points there; if neither
        // exists it is dropped. Two entries that fall back to the same bundled file both stay, and
        // findProfile() returns the first.
        const QFileInfo file(QDir::cleanPath(data->profileFullPath()));
        const QFileInfo bundled(systemProfiles() + file.fileName());
        if (file.isFile()) {
            data->setProfileFullPath(file.absoluteFilePath());
        } else if (!file.fileName().isEmpty() && bundled.isFile()) {
            data->setProfileFullPath(bundled.absoluteFilePath());
        } else {
            delete data;
            continue;
        }
        m_data.append(data);
    }
    return true;
}
