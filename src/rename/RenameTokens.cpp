// The values of the rename tokens: the master file's name and folders, the batch item's job,
// queue and format, the counters, the capture date and the metadata fields, and the two tag
// tables behind the metadata tokens.

#include "Rename.h"

#include "BatchItem.h"
#include "ExifList.h"
#include "Globals.h"
#include "MAssert.h"
#include "MModulator.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Settings.h"

#include <QDateTime>
#include <QLocale>

namespace {

// The EXIF field ids of the image's metadata list. The field names in the comments are stored
// data ("TIFFTAG_EXPOSEURETIME" is spelt so in every catalog).
struct TagRow
{
    const char *token;
    int id;
};

constexpr TagRow kExifTags[] = {
    {"iso", 48},             // TIFFTAG_ISO
    {"lens", 49},            // TIFFTAG_LENS
    {"make", 0},             // TIFFTAG_MAKE
    {"model", 1},            // TIFFTAG_MODEL
    {"width", 2},            // TIFFTAG_IMAGEWIDTH
    {"length", 3},           // TIFFTAG_IMAGELENGTH
    {"fnumber", 17},         // TIFFTAG_FNUMBER
    {"software", 9},         // TIFFTAG_SOFTWARE
    {"exposure", 15},        // TIFFTAG_EXPOSEURETIME
    {"maxaperture", 19},     // TIFFTAG_MAXAPERTURE
    {"focallength", 21},     // TIFFTAG_FOCALLENGTH
    {"exposurebias", 20},    // TIFFTAG_EXPOSUREBIAS
    {"meteringmode", 38},    // TIFFTAG_METERINGMODE
    {"exposureprogram", 35}, // TIFFTAG_EXPOSUREPROGRAM
    {"subsec", 98},          // TIFFTAG_SUBSECTIME, never looked up: [subsec] is a date token
};

// The metadata options of the version's settings.
constexpr TagRow kIptcTags[] = {
    {"copyright", optionid::rights},
    {"imagename", optionid::title},
    {"priority", optionid::Priority},
    {"category", optionid::Category},
    {"date", optionid::Date}, // never looked up: [date] is a date token
    {"byline", optionid::creator},
    {"bylinetitle", optionid::AuthorsPosition},
    {"title", optionid::title},
    {"jobid", optionid::TransmissionReference},
    {"caption", optionid::description},
    {"captionwriter", optionid::CaptionWriter},
    {"city", optionid::City},
    {"location", optionid::Location},
    {"state", optionid::State},
    {"country", optionid::Country},
    {"source", optionid::Source},
    {"headline", optionid::Headline},
    {"label", optionid::label},
    {"rating", optionid::rating},
    {"tag", optionid::tag}, // the pick state
    {"flag", optionid::tag}, // as [tag]
    {"keywords", optionid::keywordlist},
    {"creatorcity", optionid::CiAdrCity},
    {"creatorcountry", optionid::CiAdrCtry},
    {"creatoraddress", optionid::CiAdrExtadr},
    {"creatorpostalcode", optionid::CiAdrPcode},
    {"creatorregion", optionid::CiAdrRegion},
    {"creatoremail", optionid::CiEmailWork},
    {"creatorphone", optionid::CiTelWork},
    {"creatorwww", optionid::CiUrlWork},
    {"usageterms", optionid::UsageTerms},
};

constexpr int kSubsecTag = 98;

const OptionList *baseOptions(const ProcessingSettings *settings, bool log)
{
    const SettingsLayer *layer = settings->mainLayer();
    if (!layer) {
        if (log)
            qDebug("Rename::replaceWithSetting() - no layer 0 in the settings");
        return nullptr;
    }
    if (!layer->options() && log)
        qDebug("Rename::replaceWithSetting() - no option list for layer 0 in the settings");
    return layer->options();
}

// The display text of one field or option of a list, by its type; nullopt (with the log line)
// when the list cannot say.
std::optional<QString> displayValue(const BaseOptionList &list, int id, const QString &lower)
{
    bool found = false;
    const int type = list.getType(id, 0, found);
    if (!found) {
        qDebug("Rename::replaceWithSetting() couldn't get type for tag %s", qPrintable(lower));
        return std::nullopt;
    }
    const QString name = list.getName(id, 0);
    if (name.isEmpty()) {
        qDebug("Rename::replaceWithSetting() couldn't get name of option for tag %s", qPrintable(lower));
        return std::nullopt;
    }
    // A value the list does not hold reads as the table's default.
    QVariant value;
    switch (type) {
    case 1:
        value = list.getInt(id, 0, found);
        break;
    case 2:
        value = list.getDouble(id, 0, found);
        break;
    case 3:
        value = list.getBool(id, 0, found);
        break;
    case 4:
        value = list.getString(id, 0, found).qstring();
        break;
    default:
        qDebug("Unknown option type for tag %s", qPrintable(name));
        return std::nullopt;
    }
    const MModulator *modulator = globals ? globals->modulator() : nullptr;
    M_ASSERT(modulator, "the metadata tokens need the globals' modulator");
    return modulator->displayString(value, name);
}

QDateTime captureDate(const ProcessingSettings *settings)
{
    if (!settings)
        return QDateTime();
    const OptionList *options = baseOptions(settings, false);
    if (!options)
        return QDateTime();
    bool found = false;
    return MModulator::toQDateTime(options->getString(optionid::Date, 0, found));
}

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The file name without its last suffix.
QString baseNameOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? fileName : fileName.left(dot);
}

} // namespace

void Rename::init()
{
    if (m_exifTags.isEmpty())
        for (const TagRow &row : kExifTags)
            m_exifTags.insert(QString::fromLatin1(row.token), row.id);
    if (m_iptcTags.isEmpty())
        for (const TagRow &row : kIptcTags)
            m_iptcTags.insert(QString::fromLatin1(row.token), row.id);
}

QString Rename::jobName(const RenameInputs &inputs) const
{
    if (inputs.batchItem)
        return inputs.batchItem->m_jobName.qstring();
    QMutexLocker lock(&m_jobnameMutex);
    return m_jobname;
}

bool Rename::replaceToken(QString &token, const RenameInputs &inputs)
{
    assertSession();
    const QString written = token;
    const QString lower = token.toLower();

    // The folder tokens keep their slashes: they name folders.
    if (lower.contains(QStringLiteral("opath")))
        return replaceFolderPathToken(token, lower, inputs.masterPath);

    bool resolved = replaceWithSetting(token, inputs) || replaceOutputToken(token, lower, inputs);
    if (!resolved) {
        const QDateTime captured = captureDate(inputs.settings);
        resolved = replaceFileToken(token, lower, inputs);
        if (!resolved) {
            if (captured.isValid()) {
                resolved = replaceDateToken(token, lower, captured);
            } else {
                // Without a date no name is unknown: it shows in brackets, so the user sees it.
                token = u'[' + written + u']';
                resolved = true;
            }
        }
    }
    token.replace(u'/', u'-');
    return resolved;
}

bool Rename::replaceWithSetting(QString &token, const RenameInputs &inputs)
{
    assertSession();
    const QString lower = token.toLower();
    if (inputs.exif) {
        const auto tag = m_exifTags.constFind(lower);
        if (tag != m_exifTags.constEnd()) {
            if (*tag == kSubsecTag)
                return false;
            const std::optional<QString> text = displayValue(*inputs.exif, *tag, lower);
            if (!text)
                return false;
            // The image's own values, "1/250 sec" among them, are made fit for a file name.
            token = MModulator::quoteForFileName(*text).qstring();
            return true;
        }
    }
    if (inputs.settings) {
        const auto option = m_iptcTags.constFind(lower);
        if (option != m_iptcTags.constEnd()) {
            if (*option == optionid::Date)
                return false;
            const OptionList *options = baseOptions(inputs.settings, true);
            if (!options)
                return false;
            const std::optional<QString> text = displayValue(*options, *option, lower);
            if (!text)
                return false;
            token = *text;
            return true;
        }
    }
    return false;
}

bool Rename::replaceOutputToken(QString &token, const QString &lower, const RenameInputs &inputs)
{
    const BatchItem *item = inputs.batchItem;
    if (lower == QLatin1String("jobname")) {
        token = jobName(inputs);
    } else if (lower == QLatin1String("jobseq")) {
        useJobSequence(token, jobName(inputs));
    } else if (item && lower == QLatin1String("queuename")) {
        token = item->m_queueName.qstring();
    } else if (item && (lower == QLatin1String("queseq") || lower == QLatin1String("queueseq"))) {
        useQueueSequence(token, item->m_queueName.qstring());
    } else if (lower == QLatin1String("ext")) {
        const bool hasOutput = item && inputs.outputIndex >= 0 && inputs.outputIndex < item->m_outputs.size();
        if (!hasOutput && !inputs.extension)
            return false;
        const int format = hasOutput ? item->m_outputs.at(inputs.outputIndex)->m_fileFormat : -1;
        switch (format) {
        case OutputFormat::Jpeg:
            token = QStringLiteral(".jpg");
            break;
        case OutputFormat::Tiff8:
        case OutputFormat::Tiff16:
            token = QStringLiteral(".tif");
            break;
        case OutputFormat::Png8:
        case OutputFormat::Png16:
            token = QStringLiteral(".png");
            break;
        default:
            token = inputs.extension.value_or(QString());
        }
    } else {
        return false;
    }
    return true;
}

bool Rename::replaceFileToken(QString &token, const QString &lower, const RenameInputs &inputs)
{
    const QString fileName = fileNameOf(inputs.masterPath);
    if (lower == QLatin1String("ofullname")) {
        token = fileName;
    } else if (lower == QLatin1String("oname")) {
        token = baseNameOf(fileName);
    } else if (lower == QLatin1String("vname") && inputs.versionName) {
        token = fileNameOf(*inputs.versionName);
    } else if (lower == QLatin1String("onum")) {
        const QString base = baseNameOf(fileName);
        qsizetype start = base.size();
        while (start > 0 && base.at(start - 1).isDigit())
            --start;
        token = start < base.size() ? base.mid(start) : base;
    } else if (lower == QLatin1String("oext")) {
        const qsizetype dot = fileName.lastIndexOf(u'.');
        token = dot < 0 ? QStringLiteral(".") : fileName.mid(dot);
    } else if (lower == QLatin1String("cseq")) {
        useSequence(token, QStringLiteral("cseq"), m_cseqUsed);
    } else if (lower == QLatin1String("seq")) {
        useSequence(token, QStringLiteral("seq"), m_seqUsed);
    } else if (lower == QLatin1String("rseq")) {
        useSequence(token, QStringLiteral("rseq"), m_rseqUsed);
    } else {
        return false;
    }
    return true;
}

bool Rename::replaceFolderPathToken(QString &token, const QString &lower, const QString &masterPath)
{
    const QString folder = masterPath.left(std::max<qsizetype>(masterPath.lastIndexOf(u'/'), 0));
    bool ok = false;
    const qsizetype dash = lower.lastIndexOf(u'-');
    const int level = dash < 0 ? 0 : lower.mid(dash + 1).toInt(&ok, 10);
    if (!ok || level < 1) {
        token = folder;
    } else {
        const QStringList names = folder.split(u'/', Qt::SkipEmptyParts);
        token = level <= names.size() ? names.at(names.size() - level) : QString();
    }
    token.remove(u':');
    return true;
}

bool Rename::replaceDateToken(QString &token, const QString &lower, const QDateTime &captured)
{
    // Day and month names and the text form come in the language of the platform's locale.
    const QLocale locale;
    static const QHash<QString, QString> kPatterns = {
        {QStringLiteral("datetime"), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")},
        {QStringLiteral("date"), QStringLiteral("yyyy-MM-dd")},
        {QStringLiteral("time"), QStringLiteral("HH-mm-ss")},
        {QStringLiteral("hour"), QStringLiteral("HH")},
        {QStringLiteral("minute"), QStringLiteral("mm")},
        {QStringLiteral("second"), QStringLiteral("ss")},
        {QStringLiteral("subsec"), QStringLiteral("zzz")},
        {QStringLiteral("year"), QStringLiteral("yyyy")},
        {QStringLiteral("month"), QStringLiteral("MM")},
        {QStringLiteral("day"), QStringLiteral("dd")},
        {QStringLiteral("dayname"), QStringLiteral("dddd")},
        {QStringLiteral("dayshort"), QStringLiteral("ddd")},
        {QStringLiteral("monthname"), QStringLiteral("MMMM")},
        {QStringLiteral("monthshort"), QStringLiteral("MMM")},
        // Qt's text form, without the zone that Qt 6 adds to it: the stored date is a clock time.
        {QStringLiteral("datetext"), QStringLiteral("ddd MMM d HH:mm:ss yyyy")},
        {QStringLiteral("timeap"), QStringLiteral("ap")},
    };
    if (lower == QLatin1String("dateiso")) {
        token = captured.timeSpec() == Qt::OffsetFromUTC ? captured.toString(Qt::ISODate)
                                                         : captured.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
        return true;
    }
    const auto pattern = kPatterns.constFind(lower);
    if (pattern == kPatterns.constEnd())
        return false;
    token = locale.toString(captured, *pattern);
    if (lower == QLatin1String("datetime"))
        token.replace(u':', u'-');
    return true;
}
