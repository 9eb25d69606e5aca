/*
 * Picks the interface language and installs its Qt translations. Languages travel as indices into
 * one code table, which the look-ups search by code. initLanguage only settles the index from the
 * settings, or from the system's languages when none is stored; it installs nothing. setLanguage
 * does the loading, and since it reads the folder fields and the plug-in host, both must be in
 * place before a call that should find their files.
 */
#include "Globals.h"

#include "PluginHost.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QTranslator>

#include <algorithm>

namespace {

const QString kLanguageSettingKey = QStringLiteral("/Preferences/General/Language");

// The interface languages; the indices are stored in the settings and never change.
const char *const kLanguageCodes[Globals::kLanguageCount] = {"en", "de", "fr", "it", "nl", "ja"};

int languageIndexOfCode(QStringView code)
{
    for (int index = 0; index < Globals::kLanguageCount; ++index) {
        if (code.compare(QLatin1String(kLanguageCodes[index]), Qt::CaseInsensitive) == 0)
            return index;
    }
    // Kept apart from 0, which is English, so that defaultLanguage can go on to the user's next
    // language.
    return -1;
}

// The translation files of one folder that match the filter, by absolute path, sorted by name
// regardless of case.
QStringList translationFilesIn(const QString &folder, const QString &filter)
{
    const QDir dir(folder);
    QStringList files;
    // A missing folder gives an empty list. Within a folder the later name wins: "b_de.qm" is
    // installed after "a_de.qm" and so is asked first.
    for (const QString &name : dir.entryList({filter}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        files << QDir::cleanPath(dir.absoluteFilePath(name));
    return files;
}

void logText(const QString &text)
{
    qDebug().noquote() << text;
}

} // namespace

MString Globals::nameForLanguage(int index)
{
    return MString(index >= 0 && index < kLanguageCount ? kLanguageCodes[index] : "en");
}

int Globals::langIDforName(const QString &localeName)
{
    // "DE_at" is cut to "DE" and gives 1; "sv" gives -1, which max raises to 0.
    return std::max(languageIndexOfCode(QStringView(localeName).left(2)), 0);
}

int Globals::defaultLanguage()
{
    // The user's interface languages in order of preference (LANGUAGE, else the messages locale),
    // each as a tag such as "de-DE".
    for (const QString &tag : QLocale::system().uiLanguages()) {
        // Compares the whole language part, so "de-DE" matches as "de" but a three-letter code
        // matches nothing.
        const int index = languageIndexOfCode(tag.section(u'-', 0, 0).section(u'_', 0, 0));
        if (index >= 0)
            return index;
    }
    return 0;
}

void Globals::initLanguage()
{
    // A stored text that is not a number converts to 0, hence English.
    const int language = m_settings->value(kLanguageSettingKey, defaultLanguage()).toInt();
    m_language = language >= 0 && language < kLanguageCount ? language : 0;
}

void Globals::setLanguage(int index, bool systemOnly)
{
    if (index < 0 || index >= kLanguageCount)
        index = 0;
    const QString code = nameForLanguage(index);
    removeTranslators();

    const QString filter = QStringLiteral("*_") + code + QStringLiteral(".qm");
    QStringList candidates = translationFilesIn(m_systemHome.qstring() + QStringLiteral("/locale"), filter);
    if (!systemOnly) {
        candidates += translationFilesIn(m_userHome.qstring() + QStringLiteral("/locale"), filter);
        if (m_pluginHost) {
            // The expression is anchored at both ends, so it is matched against the bare file
            // name, not the path.
            const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(filter),
                                             QRegularExpression::CaseInsensitiveOption);
            for (const QString &file : m_pluginHost->localeFiles()) {
                if (pattern.match(QFileInfo(file).fileName()).hasMatch()) {
                    logText(QStringLiteral("Added plugin locale file: ") + file);
                    candidates << file;
                }
            }
        }
    }

    // A translator installed later is asked first, so user files override the program's and
    // plug-in files override both.
    for (const QString &file : std::as_const(candidates)) {
        // Frees the translator when loading fails; once installed, m_translators takes it over.
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(file)) {
            logText(QStringLiteral("Failed to load ") + file);
            continue;
        }
        logText(QStringLiteral("Loaded ") + file);
        QCoreApplication::installTranslator(translator.get());
        m_translators.append(translator.release());
    }

    // Reached even when no file loaded, so the choice is kept regardless.
    m_language = index;
    m_settings->setValue(kLanguageSettingKey, index);
}

void Globals::removeTranslators()
{
    for (QTranslator *translator : std::as_const(m_translators)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    // Leaves no deleted pointers for the next call.
    m_translators.clear();
}
