/*
 * Keeps two values in QSettings: the one bundle being loaded and the list of disabled ones. A
 * scope writes the first and removes it at its end, so a value still there at the next start means
 * the program stopped in between, and that bundle moves to the list. Paths are cleaned before they
 * are stored or compared, so "a//b/" and "a/b" match.
 */
#include "PluginStartRecord.h"

#include "PluginLibrary.h"

#include <QDebug>
#include <QDir>
#include <QSettings>

namespace {

const QString kLoading = QStringLiteral("Plugins/loading");
const QString kDisabled = QStringLiteral("Plugins/disabled");

QString normal(const QString &path)
{
    return QDir::cleanPath(path);
}

} // namespace

QString PluginStartRecord::takeBundleLeftLoading()
{
    if (!m_settings)
        return {};
    const QString bundle = m_settings->value(kLoading).toString();
    if (bundle.isEmpty())
        return {};
    QStringList disabled = m_settings->value(kDisabled).toStringList();
    if (!disabled.contains(normal(bundle)))
        disabled << normal(bundle);
    // Both changes go out with the one sync below, so the loading mark is dropped together with
    // the listing.
    m_settings->setValue(kDisabled, disabled);
    m_settings->remove(kLoading);
    writeNow();
    return normal(bundle);
}

bool PluginStartRecord::isDisabled(const QString &bundlePath) const
{
    return m_settings && m_settings->value(kDisabled).toStringList().contains(normal(bundlePath));
}

bool PluginStartRecord::beginLoading(const QString &bundlePath)
{
    if (!m_settings)
        return true;
    m_settings->setValue(kLoading, normal(bundlePath));
    return writeNow();
}

bool PluginStartRecord::endLoading()
{
    if (!m_settings)
        return true;
    m_settings->remove(kLoading);
    return writeNow();
}

void PluginStartRecord::enable(const QString &bundlePath)
{
    if (!m_settings)
        return;
    QStringList disabled = m_settings->value(kDisabled).toStringList();
    // The bundle was not listed, so no disk write is needed.
    if (disabled.removeAll(normal(bundlePath)) == 0)
        return;
    if (disabled.isEmpty())
        m_settings->remove(kDisabled);
    else
        m_settings->setValue(kDisabled, disabled);
    writeNow();
}

PluginStartRecord::Scope::Scope(PluginStartRecord *record, const QString &bundlePath)
{
    // m_record stays null here, which also keeps the destructor from removing a mark this scope
    // never set.
    if (!record || bundlePath.isEmpty() || bundlePath == PluginLibrary::kBuiltinBundle)
        return;
    m_record = record;
    m_record->beginLoading(bundlePath);
}

PluginStartRecord::Scope::~Scope()
{
    if (m_record)
        m_record->endLoading();
}

bool PluginStartRecord::writeNow()
{
    // On disk before the plug-in's code runs: a crash inside it must find the record there.
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return true;
    qWarning("The plug-in start record could not be written");
    return false;
}
