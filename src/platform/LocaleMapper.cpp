#include "LocaleMapper.h"

#include "Globals.h"

#include <QFileInfo>
#include <QSettings>

LocaleMapper::LocaleMapper(const QString &folder, const QString &extension) : m_folder(folder), m_extension(extension)
{
    const QString path = m_folder.absoluteFilePath(QStringLiteral("locale.txt"));
    if (!QFileInfo::exists(path))
        return;
    // Qt reads INI files as UTF-8. Whatever part of a damaged file the reader makes out is used.
    QSettings file(path, QSettings::IniFormat);
    for (const QString &section : file.childGroups()) {
        file.beginGroup(section);
        QMap<QString, QString> names;
        for (const QString &code : file.childKeys()) {
            // The INI reader splits an unquoted value at its commas; the name is the whole text.
            const QVariant value = file.value(code);
            names.insert(code, value.typeId() == QMetaType::QStringList ? value.toStringList().join(QStringLiteral(", "))
                                                                        : value.toString());
        }
        file.endGroup();
        if (!names.isEmpty())
            m_table.insert(section, names);
    }
}

QString LocaleMapper::translate(const QString &name) const
{
    const auto entry = m_table.constFind(name);
    if (entry == m_table.constEnd())
        return name;
    const int language = globals ? globals->language() : 0;
    return entry->value(Globals::nameForLanguage(language).qstring(), name);
}
