#pragma once

#include <QDir>
#include <QMap>
#include <QString>

// Display names in the interface language for items kept as files in one folder (presets, copy
// sets). The folder's "locale.txt", an INI file read as UTF-8, has one section per item name and
// in it one key per language code ("en", "de", ...) holding the name in that language. The file
// is read once, when the mapper is made; the interface language is taken at every translate(), so
// a change of language shows at once. Made and used on the GUI thread; only read afterwards.
class LocaleMapper
{
public:
    // The folder whose "locale.txt" is read, and the extension of its item files.
    LocaleMapper(const QString &folder, const QString &extension);

    // The name in the current interface language, or the name itself when the file has nothing
    // for it. Names and language codes compare exactly, with case.
    QString translate(const QString &name) const;

private:
    QDir m_folder;
    QString m_extension;
    // Item name to (language code to translated name); only names with a translation are here.
    QMap<QString, QMap<QString, QString>> m_table;
};
