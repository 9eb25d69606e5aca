// The queue file: one settings file per queue, group "batch" for the queue's settings and one
// group "output<n>" per output, numbered from 1. Written whole from memory and read with the
// defaults of a file that lacks a key.

#include "BatchQueue.h"

#include "CheckedSave.h"
#include "Globals.h"
#include "ICCManager.h"
#include "MSettings.h"
#include "QueueFileEntries.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using queuefile::GroupReader;
using queuefile::GroupWriter;

// The position is the language number: names are saved and loaded by this index, and loadQueue
// picks the display name with it. Reordering the codes would attach stored names to the wrong
// language. The code becomes part of the key, as in "name-en".
const char *const kLanguageCodes[Globals::kLanguageCount] = {"en", "de", "fr", "it", "nl", "ja"};

// The writer and the reader both build group names here, so the numbering cannot drift apart: the
// first output is "output1", the second "output2".
QString outputGroupName(int number) { return QStringLiteral("output%1").arg(number); }

// These words must match the ones readOutput compares. "null" is not among those, so a group
// carrying it is skipped on loading, while the outputs after it are still read.
QString typeWord(int type)
{
    switch (type) {
    case OutputFormat::Gallery: return QStringLiteral("gallery");
    case OutputFormat::File: return QStringLiteral("file");
    case OutputFormat::Copy: return QStringLiteral("copy");
    case OutputFormat::Exif: return QStringLiteral("exif");
    default: return QStringLiteral("null");
    }
}

// The position in the table is the stored value of m_fileFormat: 2 is written as "tif16" and read
// back as 2. A new word belongs at the end, with the count raised, or the existing values would
// change their meaning.
const char *const kFileFormatWords[] = {"jpeg", "tif8", "tif16", "png8", "png16"};
constexpr int kFileFormatWordCount = 5;

// Writes the keys every kind of output shares. The kind's own keys are added to the same group
// afterwards, so a new key here must not reuse one of their names.
void writeCommonKeys(GroupWriter &out, const OutputFormat &output)
{
    out.text("type", typeWord(output.getType()));
    out.flag("enabled", output.m_enabled);
    out.text("rename", output.m_rename);
    out.text("subdir", output.m_subDir);
    // A size with either side negative is invalid, and then both sides are written as -1, which
    // reads back as an invalid size. A size of 800 by -1 therefore loses its 800.
    out.number("width1", output.m_size.isValid() ? output.m_size.width() : -1);
    out.number("height1", output.m_size.isValid() ? output.m_size.height() : -1);
    out.number("mipQuality", output.m_mipQuality);
    out.flag("dontenlarge", output.m_dontEnlarge);
    out.number("newscalemode", output.m_newScaleMode);
    // Only 0 is told apart: any other value is written as "reduce" and comes back as 1.
    out.text("scalemode", output.m_scaleMode == 0 ? QStringLiteral("crop") : QStringLiteral("reduce"));
    // The preview output of the preview-building queue (5) has no word and is never stored.
    if (output.m_fileFormat >= 0 && output.m_fileFormat < kFileFormatWordCount)
        out.text("fileformat", QLatin1String(kFileFormatWords[output.m_fileFormat]));
    out.number("quality", output.m_quality);
    out.number("dpi", output.m_tiffDpi);
    out.flag("saveprofile", output.m_saveProfile);
    out.flag("allowoverwrite", output.m_allowOverwrite);
    out.flag("askForJob", output.m_askForJob);
}

// Serves gallery outputs as well, since they are file outputs with more settings. The keys that
// begin with "m_" are part of the file format and are spelled the same in readFileKeys, so
// renaming a member must not rename its key.
void writeFileKeys(GroupWriter &out, const FileOutputFormat &output)
{
    out.flag("openexternal", output.m_openExternal);
    out.text("externalviewer", output.m_viewer);
    out.text("externalviewerArgs", output.m_viewerArgs);
    out.text("presets", output.m_presets.join(u','));
    out.text("outputProfileName", output.m_outputProfileName);
    out.text("outputProfilePath", output.m_outputProfilePath);
    out.number("outputSharpenAmt", output.m_outputSharpenAmt);
    out.number("outputSharpThresh", output.m_outputSharpThresh);
    out.real("outputSharpRad", output.m_outputSharpRad);
    out.flag("m_outputSharpOn", output.m_outputSharpOn);
    out.flag("m_embedExif", output.m_embedExif);
    out.flag("m_embedIPTC", output.m_embedIPTC);
    out.flag("m_embedProfile", output.m_embedProfile);
    out.flag("m_embedXMP", output.m_embedXMP);
    out.flag("m_embedCopyright", output.m_embedCopyright);
}

void writeGalleryKeys(GroupWriter &out, const GalleryOutputFormat &output)
{
    out.number("thumbWidth", output.m_thumbSize.width());
    out.number("thumbHeight", output.m_thumbSize.height());
    out.number("previewWidth", output.m_previewSize.width());
    out.number("previewHeight", output.m_previewSize.height());
    // Style 1 is "row" and 2 is "grid"; any other number is stored as "columns", which reads back
    // as 0.
    const QString style = output.m_galleryStyle == 1   ? QStringLiteral("row")
                          : output.m_galleryStyle == 2 ? QStringLiteral("grid")
                                                       : QStringLiteral("columns");
    out.text("gallerystyle", style);
    out.flag("galleryOutputMetaData", output.m_galleryOutputMetaData);
    out.text("galleryMetaDataSet", output.m_galleryMetaDataSet);
    out.text("galleryTitle", output.m_galleryTitle);
    out.text("galleryHeading", output.m_galleryHeading);
    out.flag("showThumbNames", output.m_showThumbName);
}

// A copy output that asks for its catalog folder each time stores none, and keeps none in memory.
void writeCopyKeys(GroupWriter &out, CopyOutputFormat &output)
{
    out.flag("removeoriginal", output.m_removeOriginal);
    out.flag("importaftercopy", output.m_importAfterCopy);
    out.flag("promptforlibrary", output.m_promptForLibrary);
    // The clearing has to come before toString below, or the last folder chosen would still reach
    // the file. It changes the queue's live output, which is why the parameter is not const.
    if (output.m_promptForLibrary) {
        output.m_importSettings.LibraryLoc.clear();
        output.m_importSettings.LibraryID = 0;
        output.m_importSettings.LibraryUuid.clear();
    }
    out.text("importSettings", output.m_importSettings.toString());
    out.text("presets", output.m_presets.join(u','));
}

// The defaults here apply to keys the group lacks and decide how a sparse or hand-edited file
// behaves. An output without an "enabled" key, for instance, comes out disabled.
void readCommonKeys(const GroupReader &in, OutputFormat &output)
{
    output.m_enabled = in.flag("enabled", false);
    output.m_rename = in.text("rename");
    output.m_subDir = in.text("subdir");
    // Missing keys give 0 by 0, which Qt counts as a valid size, whereas a stored -1 by -1 gives
    // an invalid one. The two cases stay distinguishable after loading.
    output.m_size = QSize(in.number("width1", 0), in.number("height1", 0));
    output.m_mipQuality = in.number("mipQuality", 0);
    output.m_dontEnlarge = in.flag("dontenlarge", false);
    // Only the exact word "crop" gives 0; a missing or unknown word gives 1.
    output.m_scaleMode = in.text("scalemode") == QLatin1String("crop") ? 0 : 1;
    const int newScaleMode = in.number("newscalemode", 0);
    // Values outside 0 to 2 fall back to 0, so a stored 7 is read as 0 and later code sees only
    // the three modes.
    output.m_newScaleMode = newScaleMode >= 0 && newScaleMode <= 2 ? newScaleMode : 0;
    const QString format = in.text("fileformat");
    // Set before the search, so a missing or unknown word leaves 0, the "jpeg" entry.
    output.m_fileFormat = 0;
    for (int i = 0; i < kFileFormatWordCount; ++i) {
        if (format == QLatin1String(kFileFormatWords[i]))
            output.m_fileFormat = i;
    }
    output.m_quality = in.number("quality", 100);
    output.m_tiffDpi = in.number("dpi", 150);
    output.m_saveProfile = in.flag("saveprofile", true);
    output.m_allowOverwrite = in.flag("allowoverwrite", false);
}

// These paths name profiles of the ICC manager and need not exist as files, so checkOutputProfile
// must ask here before it looks on disk. The comparison is exact, including case.
bool isBuiltInProfile(const QString &path)
{
    for (int i = 0; i < ICCManager::kWorkingSpaceCount; ++i) {
        if (path == ICCManager::workingSpace(i).qstring())
            return true;
    }
    return false;
}

// A profile file that has gone missing would fail every output of the queue: the output takes
// sRGB instead, and says so.
void checkOutputProfile(FileOutputFormat &output, const QString &queueName)
{
    const QString path = output.m_outputProfilePath;
    // The order of the tests matters: an empty path and a built-in one are ruled out before the
    // disk is asked.
    const bool missingFile = !path.isEmpty() && !isBuiltInProfile(path) && !QFileInfo::exists(path);
    if (missingFile) {
        qDebug().noquote() << QStringLiteral("Output profile file not found : ") + path;
        qDebug().noquote() << QStringLiteral("Setting output to srgb for queue ") + queueName;
    }
    // An empty path takes sRGB without a word, while a lost file is logged first. Name and path
    // are set together, so the name shown matches the profile used. The replacement is in memory
    // only and reaches the queue file with the next save.
    if (missingFile || path.isEmpty()) {
        output.m_outputProfileName = MString("sRGB");
        output.m_outputProfilePath = MString("srgb.icm");
    }
}

void readFileKeys(const GroupReader &in, FileOutputFormat &output, const QString &queueName)
{
    output.m_openExternal = in.flag("openexternal", false);
    output.m_viewer = in.text("externalviewer");
    output.m_viewerArgs = in.text("externalviewerArgs", QStringLiteral("%1"));
    output.m_outputProfileName = in.text("outputProfileName", QStringLiteral("sRGB"));
    output.m_outputProfilePath = in.text("outputProfilePath", QStringLiteral("srgb.icm"));
    // Runs once both profile keys are in, because it may replace the name and the path just read.
    checkOutputProfile(output, queueName);
    output.m_outputSharpenAmt = in.number("outputSharpenAmt", 100);
    output.m_outputSharpThresh = in.number("outputSharpThresh", 0);
    output.m_outputSharpRad = float(in.real("outputSharpRad", 0.8));
    output.m_outputSharpOn = in.flag("m_outputSharpOn", false);
    output.m_embedExif = in.flag("m_embedExif", true);
    output.m_embedIPTC = in.flag("m_embedIPTC", true);
    output.m_embedProfile = in.flag("m_embedProfile", true);
    output.m_embedXMP = in.flag("m_embedXMP", true);
    output.m_embedCopyright = in.flag("m_embedCopyright", true);
    // Every part is kept, so an empty value is a list of one empty name, as it was written.
    output.m_presets = in.text("presets").split(u',');
}

void readGalleryKeys(const GroupReader &in, GalleryOutputFormat &output)
{
    // Each side has its own default, so a group that holds only a thumbWidth of 100 gives 100 by
    // 64.
    output.m_thumbSize = QSize(in.number("thumbWidth", 64), in.number("thumbHeight", 64));
    output.m_previewSize = QSize(in.number("previewWidth", 320), in.number("previewHeight", 240));
    // There is no final else: a missing or unknown word leaves the style the new output was
    // constructed with.
    const QString style = in.text("gallerystyle");
    if (style == QLatin1String("columns"))
        output.m_galleryStyle = 0;
    else if (style == QLatin1String("row"))
        output.m_galleryStyle = 1;
    else if (style == QLatin1String("grid"))
        output.m_galleryStyle = 2;
    output.m_galleryOutputMetaData = in.flag("galleryOutputMetaData", true);
    output.m_galleryMetaDataSet = in.text("galleryMetaDataSet", QStringLiteral("Default"));
    output.m_galleryTitle = in.text("galleryTitle", QStringLiteral("Lumora Web Gallery"));
    output.m_galleryHeading = in.text("galleryHeading", QStringLiteral("Gallery of Photographs"));
    // Files written before the key was kept showed the names, the settings form's default.
    output.m_showThumbName = in.flag("showThumbNames", true);
}

void readCopyKeys(const GroupReader &in, CopyOutputFormat &output)
{
    output.m_removeOriginal = in.flag("removeoriginal", false);
    output.m_importAfterCopy = in.flag("importaftercopy", false);
    const QString importText = in.text("importSettings");
    // Without a stored text the import settings stay as the constructor made them, rather than
    // being parsed from nothing.
    if (!importText.isEmpty())
        output.m_importSettings.fromString(importText);
    output.m_promptForLibrary = in.flag("promptforlibrary", false);
    output.m_askForJob = in.flag("askForJob", false);
    output.m_presets = in.text("presets").split(u',');
}

// The output of the group, or null for a type word the reader does not make.
OutputFormat *readOutput(const GroupReader &in, const QString &queueName)
{
    // The type is settled before anything is allocated for it, so the null return leaves nothing
    // to free. Otherwise the caller owns the new output.
    const QString type = in.text("type");
    OutputFormat *output = nullptr;
    if (type == QLatin1String("gallery"))
        output = new GalleryOutputFormat;
    else if (type == QLatin1String("file"))
        output = new FileOutputFormat;
    else if (type == QLatin1String("copy"))
        output = new CopyOutputFormat;
    else if (type == QLatin1String("exif"))
        output = new ExifOutputFormat;
    else
        return nullptr;
    // Fills the shared part first, whatever the kind; the branches below add only what is special
    // to each.
    readCommonKeys(in, *output);
    // The cast also succeeds for a gallery output, which therefore gets the file keys here and its
    // own keys in the nested test. A separate branch for galleries after this one would never be
    // reached.
    if (auto *file = dynamic_cast<FileOutputFormat *>(output)) {
        file->m_askForJob = in.flag("askForJob", false);
        readFileKeys(in, *file, queueName);
        if (auto *gallery = dynamic_cast<GalleryOutputFormat *>(output))
            readGalleryKeys(in, *gallery);
    } else if (auto *copy = dynamic_cast<CopyOutputFormat *>(output)) {
        readCopyKeys(in, *copy);
    } else if (auto *exif = dynamic_cast<ExifOutputFormat *>(output)) {
        exif->m_exifFormat = in.number("exifformat", 0);
        exif->m_headers = in.flag("headers", false);
    }
    return output;
}

} // namespace

QString BatchQueue::buildFilename(const QString &name)
{
    const QString home = globals ? globals->getUserHome().qstring() : QString();
    // A queue named "Proofs" is stored as "batches/Proofs.batch" under the user home. The name is
    // encoded before the suffix is added, so the suffix itself stays readable.
    return home + QStringLiteral("/batches/") + queuefile::encodedName(name) + QStringLiteral(".batch");
}

QString BatchQueue::queueFilePath() const
{
    // The file follows the first name, the "en" one, not the name on display, so switching the
    // program's language does not move it. Renaming the queue does change the path: the old file
    // can be reached through deleteQueue only before the new name is set.
    return buildFilename(firstName());
}

bool BatchQueue::deleteQueue()
{
    const QString path = queueFilePath();
    // True means that no file is left at the path, whether it was removed now or was never there;
    // false means that the removal failed.
    return !QFileInfo::exists(path) || QFile::remove(path);
}

bool BatchQueue::saveQueue()
{
    const QString path = queueFilePath();
    // A queue without an English name would be stored as the hidden ".batch" that every such
    // queue shares, and never read back.
    if (QFileInfo(path).fileName() == QLatin1String(".batch")) {
        qWarning().noquote() << QStringLiteral("The queue '%1' has no name to store it under").arg(name());
        return false;
    }
    // Everything is collected in this object first. The disk is not touched until all groups are
    // complete, so a return before that point changes no file.
    MSettingsHeading heading;
    GroupWriter batch(heading[QStringLiteral("batch")]);
    // Bounded by both lengths, because setLanguageNames accepts a list of any length and the code
    // table has one entry per language.
    for (int i = 0; i < m_names.size() && i < Globals::kLanguageCount; ++i)
        batch.text(QByteArray("name-").append(kLanguageCodes[i]).constData(), m_names.at(i));
    // loadQueue parses the shortcut with the same NativeText format; changing one side alone would
    // make stored hotkeys unreadable.
    batch.text("hotkey", m_hotkey.toString(QKeySequence::NativeText));
    batch.text("srcdir", m_srcDir);
    // The source folder knows only two words, so any mode other than FixedFolder is stored as
    // "ask". The destination below has a third, "relative".
    batch.text("srcdirmode", m_srcDirMode == FixedFolder ? QStringLiteral("fixed") : QStringLiteral("ask"));
    batch.text("dstdir", m_dstDir);
    batch.text("dstdirmode", m_dstDirMode == FixedFolder      ? QStringLiteral("fixed")
                             : m_dstDirMode == RelativeFolder ? QStringLiteral("relative")
                                                              : QStringLiteral("ask"));
    batch.flag("srcdirrecursive", m_srcDirRecursive);
    batch.flag("dstdirflatten", m_dstDirFlatten);
    batch.text("filterstring", m_filterString);
    batch.text("settingsfile", m_settingsFile);
    // Modes are stored as words instead of numbers, so the enum's values can change without
    // altering old files. Any value not named here is stored as "current".
    batch.text("settingsmode", m_settingsMode == ControlSettings   ? QStringLiteral("controls")
                               : m_settingsMode == FileSettings    ? QStringLiteral("file")
                               : m_settingsMode == DefaultSettings ? QStringLiteral("default")
                                                                   : QStringLiteral("current"));
    batch.flag("ignorecrop", m_ignoreCrop);
    batch.flag("preservecrop", m_preserveCrop);
    batch.flag("preserverotation", m_preserveRotation);
    batch.flag("promptonce", m_promptOnce);
    batch.number("forcemip", m_forceMip);

    // The number rises for every output, including one whose type has no word of its own, so the
    // groups run from 1 without a gap. The reader depends on that, since it stops at the first
    // number it cannot find.
    int number = 1;
    for (OutputFormat *output : std::as_const(m_outputs)) {
        GroupWriter out(heading[outputGroupName(number++)]);
        writeCommonKeys(out, *output);
        switch (output->getType()) {
        case OutputFormat::File: writeFileKeys(out, *static_cast<FileOutputFormat *>(output)); break;
        case OutputFormat::Gallery: {
            auto *gallery = static_cast<GalleryOutputFormat *>(output);
            // A gallery group holds three sets of keys: the common ones, the file keys and the
            // gallery keys. readOutput reads them back in the same order.
            writeFileKeys(out, *gallery);
            writeGalleryKeys(out, *gallery);
            break;
        }
        case OutputFormat::Copy: writeCopyKeys(out, *static_cast<CopyOutputFormat *>(output)); break;
        case OutputFormat::Exif: {
            const auto *exif = static_cast<const ExifOutputFormat *>(output);
            out.number("exifformat", exif->m_exifFormat);
            out.flag("headers", exif->m_headers);
            break;
        }
        default: break;
        }
    }
    // The outputs may have been edited since the flag was last worked out. It is refreshed before
    // the write, so it is right in memory even if the file cannot be written.
    initAskForJob();

    // Written whole beside the old file and renamed over it: outputs that are gone leave no group
    // behind, and a failure keeps the old file as it was.
    QString error;
    // mkpath also succeeds when the folder is already there, so this costs nothing on later saves
    // and creates the folder on the first one.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qWarning().noquote() << QStringLiteral("The queue file %1 was not written: its folder cannot be made").arg(path);
        return false;
    }
    if (!checkedsave::writeWhole(path, heading.serialize(), error)) {
        qWarning().noquote() << QStringLiteral("The queue file %1 was not written: %2").arg(path, error);
        return false;
    }
    return true;
}

bool BatchQueue::loadQueue(const QString &path, BatchQueue *target, QString *error)
{
    // Returns false itself, so each check can report and leave in one statement. The reason is
    // dropped when the caller passed no place for it.
    const auto fail = [error, &path](const QString &reason) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, reason);
        return false;
    };
    // All the checks that can fail come before the first assignment to the target, which is what
    // keeps it unchanged on failure. A new check belongs up here as well.
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("no such file"));
    if (!info.isFile())
        return fail(QStringLiteral("not a file"));
    // Asked before the file is read, so an oversized one is never pulled into memory. A file of
    // exactly the limit is still accepted.
    if (info.size() > queuefile::kMaxFileBytes)
        return fail(QStringLiteral("too large for a queue file (%1 bytes)").arg(info.size()));
    MSettingsHeading heading;
    if (!heading.read(path))
        return fail(QStringLiteral("cannot be read"));

    // A missing "batch" group is not treated as an error: the keys below then take their defaults
    // and the load still succeeds.
    const GroupReader batch(heading.value(QStringLiteral("batch")));
    QStringList names;
    // A language without a key still adds an empty entry. This keeps the list position equal to
    // the language number, which the lookup below needs.
    for (const char *code : kLanguageCodes)
        names << batch.text(QByteArray("name-").append(code).constData(), QStringLiteral(""));
    const int language = globals ? globals->language() : 0;
    // Sets the display name from the current language, or from the first name when there are no
    // globals. It has to come before the outputs are read, because their log lines name the queue.
    target->setLanguageNames(names, names.value(language));
    target->m_hotkey = QKeySequence::fromString(batch.text("hotkey"), QKeySequence::NativeText);
    target->m_srcDir = batch.text("srcdir");
    // Any word but "fixed", and a missing key too, means that the folder is asked for.
    target->m_srcDirMode = batch.text("srcdirmode") == QLatin1String("fixed") ? FixedFolder : AskFolder;
    target->m_dstDir = batch.text("dstdir");
    const QString dstMode = batch.text("dstdirmode");
    target->m_dstDirMode = dstMode == QLatin1String("fixed")      ? FixedFolder
                           : dstMode == QLatin1String("relative") ? RelativeFolder
                                                                  : AskFolder;
    target->m_srcDirRecursive = batch.flag("srcdirrecursive", false);
    target->m_dstDirFlatten = batch.flag("dstdirflatten", false);
    target->m_filterString = batch.text("filterstring", QStringLiteral(""));
    target->m_settingsFile = batch.text("settingsfile");
    const QString settingsMode = batch.text("settingsmode");
    target->m_settingsMode = settingsMode == QLatin1String("controls") ? ControlSettings
                             : settingsMode == QLatin1String("file")   ? FileSettings
                             : settingsMode == QLatin1String("default") ? DefaultSettings
                                                                        : CurrentSettings;
    target->m_ignoreCrop = batch.flag("ignorecrop", false);
    // For this key and the next a missing entry means false, although a new queue starts with both
    // set to true. The class defaults therefore cannot stand in for the ones given here.
    target->m_preserveCrop = batch.flag("preservecrop", false);
    target->m_preserveRotation = batch.flag("preserverotation", false);
    target->m_promptOnce = batch.flag("promptonce", false);
    target->m_forceMip = batch.number("forcemip", 2);

    // The outputs end at the first missing group number.
    for (int number = 1;; ++number) {
        const auto group = heading.constFind(outputGroupName(number));
        // A group without a "type" key ends the list just as a missing one does. With groups 1, 2
        // and 4 in the file, only the first two are read.
        if (group == heading.cend() || !group->contains(QStringLiteral("type")))
            break;
        OutputFormat *output = readOutput(GroupReader(*group), target->name());
        if (!output) {
            qDebug("Invalid output format in loadQueue");
            // Goes on with the next number, so one unknown kind costs only itself and the later
            // outputs keep their order.
            continue;
        }
        // The target takes the output over. Outputs it already had stay in front, so loading twice
        // into one queue would hold the file's outputs twice.
        target->m_outputs << output;
    }
    // Has to wait until the last output is appended, since the flag is gathered from all of them.
    target->initAskForJob();
    return true;
}

BatchQueue *BatchQueue::loadQueue(const QString &path)
{
    // The result is never null, so callers cannot detect a failed read by testing the pointer.
    // After a failure the display name is "default" but the per-language names are still empty,
    // and saveQueue refuses such a queue until it is given a name.
    auto *queue = new BatchQueue(MString("default"));
    QString error;
    if (!loadQueue(path, queue, &error))
        qDebug().noquote() << QStringLiteral("loadQueue failed ") + path << error;
    return queue;
}
