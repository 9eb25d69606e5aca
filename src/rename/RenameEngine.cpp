// The template engine of the renamer: the forms through which callers ask for names, the scan of a
// template into literal text and tokens, and the width, tail and case marks of a token.

#include "Rename.h"

#include "BatchItem.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "CatalogTables.h"
#include "ExifAsset.h"
#include "ImageMasterAsset.h"
#include "MAssert.h"
#include "MModulator.h"
#include "VersionAsset.h"

namespace {

// A width or tail count beyond any name's length is read as this: a template such as
// [4000000000seq] would otherwise ask for gigabytes of zeros.
constexpr uint kMostCount = 4096;

const QString kVname = QStringLiteral("vname");
const QString kOname = QStringLiteral("oname");

// A count as written: an unsigned decimal number, 0 when it does not read as one.
uint readCount(const QString &digits)
{
    bool ok = false;
    const uint count = digits.toUInt(&ok, 10);
    return ok ? std::min(count, kMostCount) : 0;
}

// The settings snapshot of a version, given back when the holder goes.
class HeldSettings
{
public:
    explicit HeldSettings(const AssetPtr<VersionAsset> &version)
        : m_version(version), m_settings(version.isNull() ? nullptr : version->processingSettingsAcquire())
    {
    }
    ~HeldSettings()
    {
        if (m_settings)
            m_version->processingSettingsRelease(m_settings);
    }
    HeldSettings(const HeldSettings &) = delete;
    HeldSettings &operator=(const HeldSettings &) = delete;
    const ProcessingSettings *get() const { return m_settings; }

private:
    AssetPtr<VersionAsset> m_version;
    ProcessingSettings *m_settings;
};

void assertValidMaster(const AssetPtr<ImageMasterAsset> &master)
{
    M_ASSERT(!master.isNull() && master->valid(), "Image asset not valid - validate it before starting the session");
}

bool isPrincipalVersion(ImageMasterAsset &master, VersionAsset &version)
{
    ContainerChildItem principal;
    principal.setHid(master.masterVersionHID());
    if (!principal.hid().isValid() || !CatalogTables::instance().containerTable()->getItemByHid(principal))
        return false;
    return principal.id().isValid() && principal.id() == version.getID();
}

// The version's name for a file name: without its last suffix for the principal version, which
// is named after its file.
QString versionNameForFile(const AssetPtr<ImageMasterAsset> &master, const AssetPtr<VersionAsset> &version)
{
    M_ASSERT(!version.isNull(), "a file name is made for a version");
    QString name = version->getName().qstring();
    if (isPrincipalVersion(*master.get(), *version.get())) {
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot >= 0)
            name.truncate(dot);
    }
    return name;
}

} // namespace

// --- the forms callers use -------------------------------------------------------------------

QString Rename::generateFilename(const AssetPtr<ImageMasterAsset> &master, const AssetPtr<VersionAsset> &version,
                                 const BatchItem *batchItem, int outputIndex, const std::optional<QString> &extension)
{
    assertSession();
    assertValidMaster(master);
    const HeldSettings settings(version);
    const QString name = tokenize(master, settings.get(), false, batchItem, outputIndex, extension, std::nullopt,
                                  versionNameForFile(master, version));
    return MModulator::quoteForFileName(name).qstring();
}

QString Rename::generateFilename(const AssetPtr<ImageMasterAsset> &master, const AssetPtr<VersionAsset> &version,
                                 const QString &pattern, const std::optional<QString> &extension, bool quote)
{
    assertSession();
    assertValidMaster(master);
    const HeldSettings settings(version);
    const QString name = tokenize(master, settings.get(), false, nullptr, 0, extension, pattern,
                                  versionNameForFile(master, version));
    return quote ? MModulator::quoteForFileName(name).qstring() : name;
}

QString Rename::generateDirname(const AssetPtr<ImageMasterAsset> &master, const AssetPtr<VersionAsset> &version,
                                const BatchItem *batchItem, int outputIndex, const std::optional<QString> &extension)
{
    assertSession();
    const HeldSettings settings(version);
    const QString name =
        tokenize(master, settings.get(), true, batchItem, outputIndex, extension, std::nullopt, std::nullopt);
    return MModulator::quoteForDirectoryName(name).qstring();
}

QString Rename::tokenize(const AssetPtr<ImageMasterAsset> &master, const AssetPtr<VersionAsset> &version,
                         bool folderMode, const BatchItem *batchItem, int outputIndex,
                         const std::optional<QString> &extension, const std::optional<QString> &pattern)
{
    assertSession();
    const HeldSettings settings(version);
    std::optional<QString> versionName;
    if (!version.isNull())
        versionName = version->getName().qstring();
    return tokenize(master, settings.get(), folderMode, batchItem, outputIndex, extension, pattern, versionName);
}

QString Rename::tokenize(const AssetPtr<ImageMasterAsset> &master, const ProcessingSettings *settings, bool folderMode,
                         const BatchItem *batchItem, int outputIndex, const std::optional<QString> &extension,
                         const std::optional<QString> &pattern, const std::optional<QString> &versionName)
{
    assertSession();
    assertValidMaster(master);
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    M_ASSERT(!exif.isNull() && exif->valid(), "Exif asset not valid - validate it before starting the session");

    RenameInputs inputs;
    inputs.masterPath = master->filePathName().qstring();
    inputs.settings = settings;
    inputs.exif = exif->exifList();
    inputs.folderMode = folderMode;
    inputs.batchItem = batchItem;
    inputs.outputIndex = outputIndex;
    inputs.extension = extension;
    inputs.pattern = pattern;
    inputs.versionName = versionName;
    return tokenize(inputs);
}

// --- the scan --------------------------------------------------------------------------------

QString Rename::tokenize(const RenameInputs &inputs)
{
    assertSession();
    QString pattern;
    if (inputs.pattern || !inputs.batchItem) {
        pattern = inputs.pattern.value_or(QString());
    } else {
        const OutputList &outputs = inputs.batchItem->m_outputs;
        M_ASSERT(inputs.outputIndex >= 0 && inputs.outputIndex < outputs.size(),
                 "the output index addresses one of the batch item's outputs");
        const OutputFormat *output = outputs.at(inputs.outputIndex);
        pattern = (inputs.folderMode ? output->m_subDir : output->m_rename).qstring();
    }
    if (pattern.simplified().isEmpty()) {
        qDebug("Empty rename format in the renamer");
        return QString();
    }

    pattern.replace(u'\\', u'/');
    if (pattern.contains(kVname) && (!inputs.versionName || inputs.versionName->simplified().isEmpty()))
        pattern.replace(kVname, kOname);

    QString name;
    const qsizetype length = pattern.size();
    qsizetype i = 0;
    while (i < length) {
        const QChar c = pattern.at(i);
        ++i;
        if (c == u'[') {
            // A token runs to the next "]", or to the end of the template when none comes.
            const qsizetype close = pattern.indexOf(u']', i);
            const qsizetype end = close < 0 ? length : close;
            QString token = pattern.mid(i, end - i);
            i = end + 1;
            dealWithEverything(token, inputs);
            name += token;
        } else if (c != u']') {
            name += c;
        }
    }
    return name;
}

bool Rename::dealWithEverything(QString &token, const RenameInputs &inputs)
{
    assertSession();
    if (token.isEmpty())
        return false;

    // Prefix: width digits and case marks, in any order.
    QString widthDigits;
    bool lower = false;
    bool upper = false;
    qsizetype start = 0;
    while (start < token.size()) {
        const QChar c = token.at(start);
        if (c.isNumber())
            widthDigits += c;
        else if (c == u'<')
            lower = true;
        else if (c == u'>')
            upper = true;
        else
            break;
        ++start;
    }
    token.remove(0, start);
    if (token.isEmpty())
        return false;

    // Tail count: trailing digits, except in the folder-path tokens, whose digits are their own.
    qsizetype end = token.size();
    if (!token.contains(QStringLiteral("path")))
        while (end > 0 && token.at(end - 1).isNumber())
            --end;
    const QString tailDigits = token.mid(end);
    token.truncate(end);

    const uint width = readCount(widthDigits);
    const uint tail = readCount(tailDigits);
    if ((!widthDigits.isEmpty() && width == 0) || (!tailDigits.isEmpty() && tail == 0)) {
        token.clear();
        return true;
    }

    // Only counters, file numbers and sub-seconds are padded, and the name decides as written.
    const bool zeroPad = token.endsWith(QStringLiteral("seq")) || token.endsWith(QStringLiteral("onum"))
                         || token.startsWith(QStringLiteral("SUBSEC"));

    if (!replaceToken(token, inputs))
        return false;

    const QString value = token;
    const uint n = uint(value.size());
    QString out;
    bool cut = false;
    bool widthDropped = false;
    bool tailDropped = false;
    if (width > n) {
        if (zeroPad)
            out = QString(width - n, u'0');
        else
            widthDropped = true;
    } else if (width > 0 && width < n) {
        out = value.left(width);
        cut = true;
    }
    if (tail > n) {
        if (zeroPad)
            out += QString(tail - n, u'0');
        else
            tailDropped = true;
    } else if (tail > 0 && tail < n) {
        out += value.right(tail);
        cut = true;
    }
    if (!cut) {
        if (width > 0 && !widthDropped)
            out.insert(width > n ? width - n : 0, value);
        else if (tail > 0 && !tailDropped)
            out.prepend(value);
        else
            out += value;
    }
    if (upper)
        out = out.toUpper();
    if (lower)
        out = out.toLower();
    token = out;
    return true;
}
