#include "MetaBrowseAppend.h"

#include "BaseOptionList.h"
#include "Globals.h"
#include "LanguageTag.h"
#include "MAssert.h"
#include "MModulator.h"

#include <QDateTime>

MetaBrowseSink::~MetaBrowseSink() = default;

namespace {

// The display name of a field or option id, as the metadata browser labels its EXIF nodes.
QString browseName(int id)
{
    const MModulator *modulator = globals ? globals->modulator() : nullptr;
    M_ASSERT(modulator != nullptr, "the globals own a modulator");
    return modulator->getName(id).qstring();
}

bool isLanguageAlternative(const QString &name)
{
    return name == QLatin1String("title") || name == QLatin1String("description")
           || name == QLatin1String("UsageTerms") || name == QLatin1String("rights");
}

} // namespace

namespace metabrowse {

bool appendMetaString(const BaseOptionList &list, int id, int, MetaBrowseSink &sink, const MString &prefix,
                      const MString &label)
{
    bool found = false;
    QString value = list.getString(id, 0, found).qstring();
    if (!list.contains(id, 0) || value.simplified().isEmpty())
        return true;
    if (isLanguageAlternative(list.getName(id, 0)))
        value = withoutLanguageTag(value);
    // A value never starts with an empty component.
    qsizetype lead = 0;
    while (lead < value.size() && value.at(lead) == u';')
        ++lead;
    value.remove(0, lead);
    const QString path = prefix.isEmpty()
                             ? list.getMetaName(id, 0).qstring()
                             : prefix.qstring() + (label.isEmpty() ? browseName(id) : label.qstring());
    return sink.insert(path + u';' + value, QStringLiteral("STRING"));
}

bool appendMetaDate(const BaseOptionList &list, int id, int, MetaBrowseSink &sink, const MString &prefix)
{
    bool found = false;
    const QString text = list.getString(id, 0, found).qstring().simplified();
    if (!list.contains(id, 0) || text.isEmpty())
        return true;
    QString path = (prefix.isEmpty() ? QStringLiteral("Root of All Meta;EXIF;") : prefix.qstring()) + browseName(id)
                   + u';';
    const QDateTime when = MModulator::toQDateTime(MString(text));
    if (when.isValid())
        path += when.toString(QStringLiteral("yyyy;MM;dd;HH"));
    else
        path += QString(text).remove(u';');
    return sink.insert(path, QStringLiteral("DATETIME"));
}

bool appendMetaInteger(const BaseOptionList &list, int id, int, MetaBrowseSink &sink, const MString &prefix)
{
    if (!list.contains(id, 0))
        return true;
    bool found = false;
    return sink.insert(prefix.qstring() + browseName(id) + u';' + QString::number(list.getInt(id, 0, found)),
                       QStringLiteral("INTEGER"));
}

bool appendMetaRational(const BaseOptionList &list, int id, int, MetaBrowseSink &sink, const MString &prefix)
{
    if (!list.contains(id, 0))
        return true;
    bool found = false;
    const float value = float(list.getDouble(id, 0, found));
    return sink.insert(prefix.qstring() + browseName(id) + u';' + QString::number(value, 'g', 6),
                       QStringLiteral("RATIONAL"));
}

} // namespace metabrowse
