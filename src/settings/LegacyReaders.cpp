// Readers of older and simpler file forms: ".mib" sidecars, settings files and ".work" queues,
// and the splitting of command strings.

#include "utils.h"

#include "Settings.h"
#include "OptionList.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMap>
#include <QStringConverter>
#include <QTextStream>

namespace {

// Sidecars and settings files are small; anything far larger is not one of them and is not read
// into memory.
constexpr qint64 kMaxMibBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxSettingsBytes = 64 * 1024 * 1024;

// The value that stands for an empty field in a sidecar.
const QString &emptyField()
{
    static const QString text = QStringLiteral("\\0");
    return text;
}

using MibGroups = QMap<QString, QMap<QString, QString>>;

// The groups of a sidecar by the line rules of the format. Counts the lines that follow none of
// them.
MibGroups parseMib(QTextStream &stream, int &notUnderstood)
{
    MibGroups groups;
    QString current;
    bool haveGroup = false;
    QString line;
    while (stream.readLineInto(&line)) {
        const QString text = line.trimmed();
        if (text.isEmpty())
            continue;
        if (text.startsWith(u'[')) {
            const qsizetype close = text.indexOf(u']');
            if (close < 0) {
                ++notUnderstood;
                continue;
            }
            current = text.mid(1, close - 1).trimmed();
            haveGroup = true;
            groups[current]; // a repeated header continues the same group
            continue;
        }
        const qsizetype equals = text.indexOf(u'=');
        if (equals < 0 || !haveGroup) {
            ++notUnderstood;
            continue;
        }
        const QString key = text.left(equals);
        const QString value = text.mid(equals + 1);
        if (key.isEmpty() || value.isEmpty())
            continue;
        groups[current].insert(key, value);
    }
    return groups;
}

void setMibString(OptionList &options, const char *option, const QString &value)
{
    const int id = options.idFromName(QString::fromLatin1(option), 0);
    if (id >= 0)
        options.setString(id, 0, value, false);
}

void setMibInt(OptionList &options, const char *option, int value)
{
    const int id = options.idFromName(QString::fromLatin1(option), 0);
    if (id >= 0)
        options.setInt(id, 0, value, false);
}

void applyMib(const MibGroups &groups, OptionList &options)
{
    const auto general = groups.constFind(QStringLiteral("nogroup"));
    if (general != groups.cend()) {
        const auto rating = general->constFind(QStringLiteral("Rating"));
        if (rating != general->cend()) {
            bool ok = false;
            const int value = rating->toInt(&ok, 10);
            if (ok && value >= 0 && value <= 5)
                setMibInt(options, "rating", value);
        }
        const auto tag = general->constFind(QStringLiteral("tag"));
        if (tag != general->cend()) {
            if (tag->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                setMibInt(options, "tag", 1);
            else if (tag->compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                setMibInt(options, "tag", 0);
        }
    }

    const auto iptc = groups.constFind(QStringLiteral("iptc"));
    if (iptc == groups.cend())
        return;
    enum Form { Plain, LanguageAlternative, Keywords };
    struct Field
    {
        const char *key;
        const char *option;
        Form form;
    };
    static constexpr Field kFields[] = {
        {"BYLINE", "creator", Plain},
        {"BYLINETITLE", "AuthorsPosition", Plain},
        {"CAPTION", "description", LanguageAlternative},
        {"CAPTIONWRIT", "CaptionWriter", Plain},
        {"CATAGORY", "Category", Plain},
        {"CITY", "City", Plain},
        {"COPYRIGHT", "rights", LanguageAlternative},
        {"COUNTRY", "Country", Plain},
        {"COUNTRYCODE", "CountryCode", Plain},
        {"CREDIT", "Credit", Plain},
        {"HEADLINE", "Headline", Plain},
        {"IMAGENAME", "title", LanguageAlternative},
        {"INSTRUCTIONS", "Instructions", Plain},
        {"KEYWORDS", "keywordlist", Keywords},
        {"PRIORITY", "Priority", Plain},
        {"REFERENCE", "TransmissionReference", Plain},
        {"SOURCE", "Source", Plain},
        {"STATE", "State", Plain},
        {"SUPCAT", "SupplementalCategory", Plain},
    };
    for (const Field &field : kFields) {
        const auto entry = iptc->constFind(QString::fromLatin1(field.key));
        if (entry == iptc->cend() || *entry == emptyField())
            continue;
        QString value = *entry;
        if (field.form == LanguageAlternative) {
            value.prepend(QLatin1String("x-default|"));
        } else if (field.form == Keywords) {
            value.replace(u';', u',');
            value = trimKeywordList(value);
        }
        setMibString(options, field.option, value);
    }
}

} // namespace

namespace marlet {

bool loadMibFile(QString path, OptionList *options)
{
    if (!options) {
        qDebug("No optionlist passed into loadMibFile");
        return false;
    }
    QFile file(path);
    if (!file.exists())
        return false;
    if (file.size() > kMaxMibBytes) {
        qDebug().noquote() << QStringLiteral("loadMibFile: %1 is too large for a sidecar; not read").arg(path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::System);
    int notUnderstood = 0;
    const MibGroups groups = parseMib(stream, notUnderstood);
    file.close();
    if (notUnderstood > 0)
        qDebug().noquote() << QStringLiteral("loadMibFile: %1: lines not understood, skipped: %2").arg(path).arg(notUnderstood);
    applyMib(groups, *options);
    return true;
}

bool loadSettings(QString path, Settings *settings)
{
    if (!settings) {
        qDebug("No settings passed into loadSettings");
        return false;
    }
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("File does not exist or could not be opened: %1").arg(path);
        return false;
    }
    if (file.size() > kMaxSettingsBytes) {
        qDebug().noquote() << QStringLiteral("Error reading Settings file: %1 (too large)").arg(path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Error reading Settings file: %1").arg(path);
        return false;
    }

    try {
        SXMPMeta meta;
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()), 0);
        XQString prefix;
        if (!SXMPMeta::GetNamespacePrefix(kXMP_NS_TopLevel, &prefix))
            return false;
        const QString settingsPath = QString(prefix) + QLatin1String("settings");
        if (!meta.DoesPropertyExist(kXMP_NS_TopLevel, settingsPath.toUtf8().constData()))
            return false;
        return settings->importXMP(meta, settingsPath + u'/', QString::fromLatin1(kXMP_NS_TopLevel));
    } catch (const XMP_Error &e) {
        qDebug().noquote() << QStringLiteral("XMP Error: %1, %2 %3").arg(e.GetID()).arg(QString::fromUtf8(e.GetErrMsg()), path);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Unknown XMP Error. %1").arg(path);
    }
    return false;
}

} // namespace marlet

bool readM4WorkQueue(QString path, QStringList &files, QString &name, QKeySequence &hotKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << QStringLiteral("readM4WorkQueue couldn't open file %1").arg(file.fileName());
        return false;
    }
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    QString line;
    for (int number = 1; stream.readLineInto(&line); ++number) {
        if (number == 1)
            name = line;
        else if (number == 2)
            hotKey = QKeySequence::fromString(line, QKeySequence::PortableText);
        else
            files.append(line);
    }
    return true;
}

QStringList parseCombinedArgString(const QString &command)
{
    QStringList arguments;
    QString argument;
    int quotes = 0;
    bool inQuotes = false;
    for (const QChar c : command) {
        if (c == u'"') {
            if (++quotes == 3) {
                // Three quotes in a row stand for one literal quote.
                quotes = 0;
                argument += c;
            }
            continue;
        }
        if (quotes != 0) {
            // One quote opens or closes a quoted part; two are an empty pair.
            if (quotes == 1)
                inQuotes = !inQuotes;
            quotes = 0;
        }
        if (!inQuotes && c.isSpace()) {
            if (!argument.isEmpty()) {
                arguments.append(argument);
                argument.clear();
            }
        } else {
            argument += c;
        }
    }
    if (!argument.isEmpty())
        arguments.append(argument);
    return arguments;
}
