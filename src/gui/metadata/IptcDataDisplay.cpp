/*
 * Turns the name of a metadata field into its label, its group, its value for a picture version
 * and the kind of control that edits it. Each name is sought first among the options, then among
 * the EXIF fields, then among a few miscellaneous ones, and that decides where the value comes
 * from. Stored values pass through variantValue and, for display, through the modulator. Texts
 * with a language tag lose it on the way to the user and regain it in setOptionListValue.
 */
#include "IptcDataDisplay.h"

#include "ExifAsset.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "LanguageTag.h"
#include "MModulator.h"
#include "MSqlQuery.h"
#include "OptionTable.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>

#include <algorithm>

namespace {

const QString kDefaultLanguage = QStringLiteral("x-default|");

QString translated(const char *text)
{
    return QCoreApplication::translate("IptcDataDisplay", text);
}

QString modulated(const QVariant &value, const QString &name)
{
    MModulator *modulator = globals ? globals->modulator() : nullptr;
    // Without globals or a modulator the value is shown as plain text, so callers always get a
    // usable string.
    return modulator ? modulator->displayString(value, name) : value.toString();
}

// The fields whose text is stored behind a language tag. getDisplayValue removes the tag and
// setOptionListValue adds it, so both must go by this one list.
bool isLanguageAlternative(const QString &name)
{
    return name == QLatin1String("title") || name == QLatin1String("rights") || name == QLatin1String("description") ||
           name == QLatin1String("UsageTerms");
}

// The text of a stored language alternative as the user reads it: without the language tag it is
// stored with, and without the tags a copy from elsewhere put before that one
// ("x-default|x-default|(c) 2026" from a file whose notice carried the stored form).
QString alternativeText(QString text)
{
    while (hasLanguageTag(text))
        text = withoutLanguageTag(text);
    return text;
}

} // namespace

// The options are read first because they win: an EXIF name that is also an option is logged and
// left out, which keeps it from appearing twice in properties(). Both name tables end with a null
// pointer. A clash with a miscellaneous name is only logged.
IptcDataDisplay::IptcDataDisplay() : m_optionList(false)
{
    addMiscMetadata();
    for (const char *const *name = OptionList::metadataNames; *name; ++name)
        m_optionFields << QString::fromLatin1(*name);
    for (const char *const *name = ExifList::metadataNames; *name; ++name) {
        const QString field = QString::fromLatin1(*name);
        if (m_optionFields.contains(field))
            qDebug().noquote() << QStringLiteral("iptcdatadisplay exifmetadata contained in options ") + field;
        else
            m_exifFields << field;
    }
    for (const QString &key : m_miscFields.keys())
        if (m_optionFields.contains(key) || m_exifFields.contains(key))
            qDebug().noquote() << QStringLiteral("iptcdatadisplay miscmetadata contained in another list ") + key;
}

void IptcDataDisplay::addMiscMetadata()
{
    m_miscFields.clear();
    m_miscFields.insert(QStringLiteral("filename"), {QStringLiteral("filename"), translated("Filename")});
    m_miscFields.insert(QStringLiteral("fullfilename"), {QStringLiteral("fullfilename"), translated("Full Filename")});
}

QString IptcDataDisplay::getDisplayName(const QString &name) const
{
    if (isOptionField(name))
        return m_optionList.getDisplayName(name, 0);
    if (isExifField(name))
        return m_exifList.getDisplayName(name, 0);
    return m_miscFields.value(name).displayName;
}

QString IptcDataDisplay::getGroupName(const QString &name) const
{
    if (isOptionField(name))
        return m_optionList.groupName(name, 0);
    if (isExifField(name))
        return m_exifList.groupName(name, 0);
    return isMiscField(name) ? translated("Misc") : QString();
}

// The list returned is borrowed. The asset pointers made here end with the function, so callers
// read the list while the AutoUser they passed in is still alive. Null stands for any missing link
// on the way from the version to its options.
const BaseOptionList *IptcDataDisplay::optionsOf(const AssetPtr<VersionAsset> &version, AutoUser &user)
{
    if (version.isNull())
        return nullptr;
    AssetPtr<SettingsAsset> settings = version->settingsAsset();
    if (settings.isNull())
        return nullptr;
    // The wait's code is not looked at: a failed load leaves settings without a main layer.
    settings->waitBlock(user);
    const SettingsLayer *main = settings->settings() ? settings->settings()->mainLayer() : nullptr;
    return main ? main->options() : nullptr;
}

const BaseOptionList *IptcDataDisplay::exifOf(const AssetPtr<VersionAsset> &version, AutoUser &user)
{
    if (version.isNull())
        return nullptr;
    AssetPtr<ImageMasterAsset> master = version->imageMaster();
    if (master.isNull())
        return nullptr;
    user.use(BaseAssetPtr(master.get()));
    AssetPtr<ExifAsset> exif = master->exifAsset();
    if (exif.isNull())
        return nullptr;
    // The load has to be waited for before the list is asked for.
    exif->waitBlock(user);
    return exif->exifList();
}

QVariant IptcDataDisplay::storedValue(const QString &name, const AssetPtr<VersionAsset> &version) const
{
    AutoUser user;
    // The lens goes first, because the option lookup below would return the placeholder as if it
    // were a real value.
    if (name == QLatin1String("lens"))
        return lensValue(version, user);
    if (isOptionField(name))
        return variantValue(optionsOf(version, user), name);
    if (isExifField(name))
        return variantValue(exifOf(version, user), name);
    // Miscellaneous and unknown names have no stored value; getDisplayValue works out the file
    // names itself.
    return QVariant();
}

QVariant IptcDataDisplay::lensValue(const AssetPtr<VersionAsset> &version, AutoUser &user)
{
    // Every version holds the lens option at the table's default ("Lens") until a lens is
    // chosen: that text is a placeholder, not the picture's lens, which the EXIF names if
    // anything does.
    const BaseOptionList *options = optionsOf(version, user);
    const QVariant chosen = variantValue(options, QStringLiteral("lens"));
    // The placeholder is read from the option table rather than written here, so the comparison
    // follows the table. With "Lens" as default, a stored "Lens" or a blank text falls through to
    // the EXIF, while "50mm" is returned as chosen.
    const BaseOptionList *defaults = options && options->constTable() ? options->constTable()->constDefaultList() : nullptr;
    bool found = false;
    const QString placeholder = defaults ? defaults->getString(QStringLiteral("lens"), 0, found).qstring() : QString();
    const QString text = chosen.toString().trimmed();
    if (!text.isEmpty() && text != placeholder)
        return chosen;
    const QVariant recorded = variantValue(exifOf(version, user), QStringLiteral("TIFFTAG_LENS"));
    // A blank EXIF entry counts as none, so the caller gets an invalid value instead of empty
    // text.
    return recorded.toString().trimmed().isEmpty() ? QVariant() : recorded;
}

QString IptcDataDisplay::getDisplayValue(const QString &name, const AssetPtr<VersionAsset> &version) const
{
    if (isOptionField(name) && isLanguageAlternative(name)) {
        // Shown as text here, whatever converter is installed: the stored form is never shown.
        const QVariant stored = storedValue(name, version);
        return stored.isValid() ? modulated(alternativeText(stored.toString()), name) : QString();
    }
    if (isOptionField(name) || isExifField(name))
        return modulated(storedValue(name, version), name);
    // The version is tested only here, since the stored fields above cope with a null version on
    // their own.
    if (version.isNull())
        return QString();
    if (name == QLatin1String("filename"))
        return version->getName().qstring();
    if (name == QLatin1String("fullfilename")) {
        AssetPtr<ImageMasterAsset> master = version->imageMaster();
        return master.isNull() ? QString() : master->filePathName().qstring();
    }
    return QString();
}

QString IptcDataDisplay::getUnModulatedDisplayValue(const QString &name, const AssetPtr<VersionAsset> &version) const
{
    // The stored form, language tag included: a title kept as "x-default|Sunset" comes back as it
    // is, where getDisplayValue strips the tag first.
    return storedValue(name, version).toString();
}

QVariant IptcDataDisplay::variantValue(const BaseOptionList *list, const QString &name)
{
    // Asking first keeps a missing field apart from one that holds 0 or an empty text: the former
    // gives an invalid value. It is also why the found flag is not looked at below.
    if (!list || !list->contains(name, 0))
        return QVariant();
    bool found = false;
    switch (list->getType(name, 0, found)) {
    case OptionTable::eInt: return list->getInt(name, 0, found);
    case OptionTable::eDouble: return list->getDouble(name, 0, found);
    case OptionTable::eBool: return list->getBool(name, 0, found);
    case OptionTable::eString: return list->getString(name, 0, found).qstring();
    default:
        qDebug().noquote() << QStringLiteral("Unknown option type for tag ") + name;
        return QVariant();
    }
}

bool IptcDataDisplay::getControlType(const QString &name, ControlType &type, bool &readOnly) const
{
    // Both results are set before any test, so an unknown name also leaves a read-only label
    // behind. The return value alone tells whether the name is known. EXIF fields keep these
    // defaults.
    readOnly = true;
    type = TextLabel;
    bool known = true;
    if (isOptionField(name)) {
        readOnly = false;
        if (name == QLatin1String("keywordlist") || name == QLatin1String("Category") ||
            name == QLatin1String("SupplementalCategory"))
            type = KeywordList;
        else if (name == QLatin1String("description"))
            type = MultiLine;
        else if (name == QLatin1String("Date") || name == QLatin1String("DigitizedDateTime") ||
                 name == QLatin1String("GPSTimeStamp"))
            type = DateTime;
        else if (name == QLatin1String("lens"))
            type = Combo;
        else if (name == QLatin1String("rating"))
            type = Rating;
        else if (name == QLatin1String("label"))
            type = ColorLabel;
        else if (name == QLatin1String("tag"))
            type = Tag;
        else
            type = SingleLine;
    } else if (!isExifField(name)) {
        known = isMiscField(name);
    }
    // The GPS values come from the camera or a track log; the time stamp alone stays editable.
    static const QStringList readOnlyGps = {
        QStringLiteral("GPSAltitude"),    QStringLiteral("GPSAltitudeRef"),      QStringLiteral("GPSAreaInformation"),
        QStringLiteral("GPSLongitude"),   QStringLiteral("GPSLatitude"),         QStringLiteral("GPSMapDatum"),
        QStringLiteral("GPSMeasureMode"), QStringLiteral("GPSProcessingMethod"), QStringLiteral("GPSSatellites"),
        QStringLiteral("GPSStatus"),      QStringLiteral("GPSDateStamp"),        QStringLiteral("GPSVersionID"),
    };
    // Runs after the choice above, because it has to overrule it for names that are options too.
    // GPSTimeStamp is not in the list and so keeps its date control.
    if (readOnlyGps.contains(name)) {
        readOnly = true;
        type = TextLabel;
    }
    return known;
}

void IptcDataDisplay::setOptionListValue(OptionList *list, const QString &name, const QVariant &value)
{
    if (!list)
        return;
    bool found = false;
    // The list's own type for the field decides the conversion, not the type of the value handed
    // in: the text "5" is stored as the number 5 in an integer field. Text that is no number
    // becomes 0, as QVariant converts it.
    switch (list->getType(name, 0, found)) {
    case OptionTable::eInt: list->setInt(name, 0, value.toInt()); break;
    case OptionTable::eDouble: list->setDouble(name, 0, value.toDouble()); break;
    case OptionTable::eBool: list->setBool(name, 0, value.toBool()); break;
    case OptionTable::eString: {
        QString text = value.toString();
        // A text that carries a language of its own keeps it, as the sidecar reader keeps it.
        if (isLanguageAlternative(name) && !hasLanguageTag(text))
            text.prepend(kDefaultLanguage);
        list->setString(name, 0, text);
        break;
    }
    default: qDebug().noquote() << QStringLiteral("Unknown option type for tag ") + name; break;
    }
}

QStringList IptcDataDisplay::autoCompleteList(const QString &name, unsigned long long catalogue) const
{
    // These three fields hold several values each and are counted in a table of their own. They
    // are the same names that getControlType gives a keyword list.
    const bool multi = name == QLatin1String("keywordlist") || name == QLatin1String("Category") ||
                       name == QLatin1String("SupplementalCategory");
    // The single values through the view, which counts the values sets take from their defaults.
    const QString statement = multi ? QStringLiteral("SELECT value, count(*) AS uses FROM NewSettingsMulti WHERE name = ? "
                                                     "GROUP BY value")
                                    : QStringLiteral("SELECT value, count(*) AS uses FROM SettingsValue WHERE name = ? "
                                                     "GROUP BY value");
    // Stored forms that show as one text ("x-default|Sunset" and "Sunset") count together.
    QHash<QString, qint64> uses;
    try {
        MSqlQuery query(catalogue, true);
        if (!query.run(statement, {name}))
            return {};
        while (query.next()) {
            QString text = query.value(0).toString();
            const qint64 count = query.value(1).toLongLong();
            if (text.isEmpty() || count <= 0)
                continue;
            // Just one default tag is cut off, so a text in another language keeps its tag and
            // counts separately.
            if (text.startsWith(kDefaultLanguage))
                text.remove(0, kDefaultLanguage.size());
            const QString shown = modulated(QVariant(text), name);
            // Added up, not assigned, because several rows can lead to the same text:
            // "x-default|Sunset" used 3 times and "Sunset" used twice make 5 for "Sunset".
            if (!shown.isEmpty())
                uses[shown] += count;
        }
    } catch (...) {
        // Completion is only a help in typing, so an error costs the suggestions and goes no
        // further than the log. Counts gathered before it are dropped as well.
        qDebug().noquote() << QStringLiteral("IptcDataDisplay: no completion for %1 from catalogue %2").arg(name).arg(catalogue);
        return {};
    }
    QStringList texts = uses.keys();
    // Most used first, equal counts by text: Beach 5, Sunset 5, Alps 2. Without the second rule
    // the order of equals would follow the hash, which can differ from run to run.
    std::sort(texts.begin(), texts.end(), [&uses](const QString &a, const QString &b) {
        const qint64 left = uses.value(a);
        const qint64 right = uses.value(b);
        return left != right ? left > right : a < b;
    });
    return texts;
}

QStringList IptcDataDisplay::properties() const
{
    // Options, EXIF, then miscellaneous: the same order in which the lookups try the lists.
    return m_optionFields + m_exifFields + m_miscFields.keys();
}
