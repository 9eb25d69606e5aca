#pragma once

#include "MSettings.h"

#include <QLatin1String>
#include <QString>

#include <cmath>

// The typed entries of one group of a queue file (".batch", ".queue", ".layout"). The files are
// read and written whole as an MSettingsHeading, never through MSettings' key paths, which refuse
// a file name holding "=" (a queue named "a=b" would be stored nowhere). The conversions are the
// settings store's: integers in decimal, doubles with six significant digits, booleans "true" and
// "false".
namespace queuefile {

// A queue file is a few KB; a bigger file is no queue file, and reading it whole could exhaust
// memory.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// Writes the entries of one group. Empty and null texts are both written empty, never as the
// store's null marker.
class GroupWriter
{
public:
    explicit GroupWriter(MSettingsGroup &group) : m_group(group) {}
    void text(const char *key, const QString &value) { text(QLatin1String(key), value); }
    void text(const QString &key, const QString &value) { m_group.insert(key, value.isNull() ? QStringLiteral("") : value); }
    void flag(const char *key, bool value) { text(key, value ? QStringLiteral("true") : QStringLiteral("false")); }
    void number(const char *key, int value) { text(key, QString::number(value)); }
    void real(const char *key, double value) { text(key, QString::number(value, 'g', 6)); }

private:
    MSettingsGroup &m_group;
};

// Reads the entries of one group. Booleans take any case of "true" and "false", and "1" and "0";
// a text that does not convert gives the default and a warning, as a missing key gives the
// default silently.
class GroupReader
{
public:
    explicit GroupReader(const MSettingsGroup &group) : m_group(group) {}
    bool has(const char *key) const { return has(QLatin1String(key)); }
    bool has(const QString &key) const { return m_group.contains(key); }
    QString text(const char *key, const QString &def = QString()) const { return text(QLatin1String(key), def); }
    QString text(const QString &key, const QString &def = QString()) const { return m_group.value(key, def); }
    bool flag(const char *key, bool def) const
    {
        if (!has(key))
            return def;
        const QString value = text(key);
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1"))
            return true;
        if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || value == QLatin1String("0"))
            return false;
        if (!value.isEmpty())
            qWarning("Queue file: '%s' of %s is not 'true' or 'false'", qUtf8Printable(value), key);
        return def;
    }
    int number(const char *key, int def) const
    {
        const QString value = text(key).trimmed();
        if (value.isEmpty())
            return def;
        bool converted = false;
        const int result = value.toInt(&converted, 10);
        if (!converted)
            qWarning("Queue file: '%s' of %s is not a number", qUtf8Printable(value), key);
        return converted ? result : def;
    }
    double real(const char *key, double def) const
    {
        const QString value = text(key);
        if (value.isEmpty())
            return def;
        bool converted = false;
        const double result = value.toDouble(&converted);
        // "nan" and "inf" convert, but no setting of a queue is either.
        converted = converted && std::isfinite(result);
        if (!converted)
            qWarning("Queue file: '%s' of %s is not a number", qUtf8Printable(value), key);
        return converted ? result : def;
    }

private:
    const MSettingsGroup m_group;
};

// A queue's name as one file name of its folder: "/", "\\", "%", control characters and a leading
// "." are percent-encoded (UTF-8 bytes, upper-case hex), so no name reaches another folder or
// hides its file, and two names never share a file; other names keep their text.
inline QString encodedName(const QString &name)
{
    QString fileName;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool encode = c == u'/' || c == u'\\' || c == u'%' || c.category() == QChar::Other_Control
                            || (i == 0 && c == u'.');
        if (!encode) {
            fileName += c;
            continue;
        }
        for (const char byte : QString(c).toUtf8())
            fileName += QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return fileName;
}

} // namespace queuefile
