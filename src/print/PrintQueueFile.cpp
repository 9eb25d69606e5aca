// The ".queue" file: group "queue" for the queue's settings, "printer" for its printer and one
// group per print format ("custom", "fixed", "nxm", "contact"). Written whole from memory in
// the settings store's format and read with the defaults of a file that lacks a key. The file
// comes from outside: every number is checked before the printer or a layout sees it.

#include "PrintQueue.h"

#include "CheckedSave.h"
#include "FilePrintBatch.h"
#include "Globals.h"
#include "MSettings.h"
#include "PrintFormat.h"
#include "QueueFileEntries.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using queuefile::GroupReader;
using queuefile::GroupWriter;

// Reader and writer share these group names; changing one would leave the settings of existing
// files unread.
const QString kQueueGroup = QStringLiteral("queue");
const QString kPrinterGroup = QStringLiteral("printer");

// Resolutions beyond any printer's would make pages of more device pixels than Qt can count.
constexpr int kMinDpi = 72;
constexpr int kMaxDpi = 9600;
// Paper longer than this (25 m) is no paper a queue prints on.
constexpr double kMaxPaperInches = 1000.0;

// The position of a word is the number of its format or settings mode, since both directions index
// these tables with the enum value. A new mode needs its word at the same position, and the words
// themselves are what existing files hold.
const char *const kFormatWords[] = {"custom", "fixed", "nxm", "contact"};
const char *const kSettingsWords[] = {"current", "default", "controls", "file"};

QString nameKey(int language)
{
    return QStringLiteral("name-") + Globals::nameForLanguage(language).qstring();
}

// The numbers of a stored list ("8.5, 11"): exactly count parts, each a finite decimal number.
std::optional<QList<double>> numberList(const QString &text, int count)
{
    // "8.5, 11" splits into "8.5" and " 11"; the space is trimmed off below. A third part or a
    // missing one fails the whole list, so a caller can index the result up to count without
    // checking.
    const QStringList parts = text.split(u',');
    if (parts.size() != count)
        return std::nullopt;
    QList<double> numbers;
    for (const QString &part : parts) {
        bool converted = false;
        const double value = part.trimmed().toDouble(&converted);
        if (!converted || !std::isfinite(value))
            return std::nullopt;
        numbers.append(value);
    }
    return numbers;
}

QString numberText(double value)
{
    // Six significant digits: a width of 8.267716 is stored as "8.26772". A size that has been
    // through the file can thus differ slightly from the one in memory.
    return QString::number(value, 'g', 6);
}

QString sRgbProfile()
{
    return (globals ? globals->getSystemHome().qstring() : QString()) + QStringLiteral("/Profiles/srgb.icm");
}

} // namespace

QString PrintQueue::buildFilename(const QString &name)
{
    const QString home = globals ? globals->getUserHome().qstring() : QString();
    return home + QStringLiteral("/layouts/") + queuefile::encodedName(name) + QStringLiteral(".queue");
}

QString PrintQueue::queueFilePath() const
{
    return buildFilename(firstName());
}

// A queue that was never saved has no file, and that counts as deleted; false means that the file
// is there and could not be removed.
bool PrintQueue::deleteQueue()
{
    const QString path = queueFilePath();
    return !QFileInfo::exists(path) || QFile::remove(path);
}

// --- Reading ------------------------------------------------------------------------------------

void PrintQueue::readQueueGroup(const MSettingsHeading &file)
{
    const GroupReader in(file.value(kQueueGroup));
    for (int i = 0; i < Globals::kLanguageCount; ++i)
        m_names[i] = in.text(nameKey(i), QStringLiteral(""));
    // The names of all languages are kept, and the one for the program's current language becomes
    // the queue's name. Without globals it is the name of language 0.
    m_name = m_names.value(globals ? globals->language() : 0);
    const QString hotkey = in.text("hotkey");
    m_hotkey = QKeySequence::fromString(hotkey, QKeySequence::PortableText);
    // Files are written in the portable form ("Ctrl+P"). A text that does not parse as that is
    // tried in the platform's own notation.
    if (m_hotkey.isEmpty())
        m_hotkey = QKeySequence::fromString(hotkey, QKeySequence::NativeText);

    const QString formatWord = in.text("formattype", QStringLiteral("fixed"));
    // A missing word and an unknown one end differently: without the key the default "fixed" is
    // found by the loop, while a word that is not in the table leaves the custom format set here.
    // The loop can skip "custom" for that reason.
    m_currentFormat = CustomFormat;
    for (int i = FixedSizeFormat; i <= ContactFormat; ++i) {
        if (formatWord == QLatin1String(kFormatWords[i]))
            m_currentFormat = i;
    }
    const QString settingsWord = in.text("settings");
    // Works as the format does: "current" and each unknown word leave this value, and the loop
    // looks for the other three.
    m_settingsMode = CurrentSettings;
    for (int i = DefaultSettings; i <= FileSettings; ++i) {
        if (settingsWord == QLatin1String(kSettingsWords[i]))
            m_settingsMode = i;
    }
    m_settingsFile = in.text("settingsfile");
    m_profileFile = in.text("profilefile").trimmed();
    m_ignoreCrop = in.flag("ignorecrop", false);
    m_preserveRotation = in.flag("preserverotation", false);
    m_preserveCrop = in.flag("preservecrop", false);
    setContinuousPrinting(in.flag("continuousprinting", false));
    m_dpi = in.number("dpi", 0);
    m_presets = in.text("presets");

    // An empty entry and the translated word "sRGB" both stand for the profile shipped in the
    // system folder. A path whose file has gone falls back to the same profile, with a note in the
    // log.
    if (m_profileFile.isEmpty() || m_profileFile == tr("sRGB")) {
        m_profileFile = sRgbProfile();
    } else if (!QFileInfo::exists(m_profileFile)) {
        qDebug().noquote() << QStringLiteral("Output profile file not found : ") + m_profileFile;
        qDebug().noquote() << QStringLiteral("Setting output to srgb for print queue ") + name();
        m_profileFile = sRgbProfile();
    }
    // An out-of-range value is replaced, not moved to the nearest limit: the 0 of a missing key
    // and a stored 20000 both become 300, while 72 and 9600 are kept.
    if (m_dpi < kMinDpi || m_dpi > kMaxDpi)
        m_dpi = 300;
}

void PrintQueue::readPrinterGroup(const MSettingsHeading &file)
{
    const GroupReader in(file.value(kPrinterGroup));
    m_printerName = in.text("name");
    // A missing key gives 0, and a negative count may be stored; both become one copy.
    m_numCopies = std::max(in.number("copies", 0), 1);
    const int colorMode = in.number("colormode", QPrinter::Color);
    m_colorMode = colorMode == QPrinter::GrayScale ? QPrinter::GrayScale : QPrinter::Color;
    const int source = in.number("papersource", 0);
    // The range is tested on the plain number before the cast, so that no number below 0 or above
    // FormSource becomes a PaperSource. Such a number selects Auto.
    m_paperSource = source >= 0 && source <= QPrinter::FormSource ? QPrinter::PaperSource(source) : QPrinter::Auto;
    m_orientation = in.number("orientation", 0) == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    const int page = in.number("pagesize", 0);
    // Valid numbers run from 0 to kCustomPageSize - 1, the positions in the table of stored page
    // sizes. Any other number becomes kCustomPageSize, the mark for a size without a table entry.
    m_pageSize = page >= 0 && page < kCustomPageSize ? page : kCustomPageSize;
    // A malformed size or margin, or one no paper has, keeps what the queue had.
    if (const auto paper = numberList(in.text("papersize"), 2)) {
        const double width = paper->at(0);
        const double height = paper->at(1);
        // Zero is refused here, though it is allowed for margins below. Width and height are taken
        // together or not at all, so "8.5, 0" leaves the earlier size untouched.
        if (width > 0 && height > 0 && width <= kMaxPaperInches && height <= kMaxPaperInches)
            m_paperSize = QSizeF(width, height);
        else
            qDebug().noquote() << QStringLiteral("Print queue %1: no paper is %2 by %3 inches").arg(name()).arg(width).arg(height);
    }
    if (const auto margins = numberList(in.text("margins"), 4)) {
        // One bad margin drops all four, so the stored ones are never mixed with the ones the
        // queue had. The order is left, top, right, bottom, as writePrinterGroup writes it.
        if (std::all_of(margins->cbegin(), margins->cend(), [](double m) { return m >= 0 && m <= kMaxPaperInches; }))
            m_margins = QMarginsF(margins->at(0), margins->at(1), margins->at(2), margins->at(3));
    }
    m_outputToFile = in.flag("fileoutput", false);
    m_outputFileName = in.text("filename");

    // A file name is of use only if its folder still exists. Otherwise a PDF in the pictures
    // folder is proposed, but not when a file of that name is already there: the stored name then
    // stays, and nothing existing is chosen as the target.
    if (m_outputToFile
        && (m_outputFileName.isEmpty() || !QFileInfo(m_outputFileName).absoluteDir().exists())) {
        const QString fallback = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + u'/'
                                 + tr("PrintOutput") + QStringLiteral(".pdf");
        if (!QFileInfo::exists(fallback))
            m_outputFileName = fallback;
    }
}

bool PrintQueue::loadQueue(const QString &path, PrintQueue *target)
{
    // All faults are found before the first group is read into target, so a false return leaves
    // the target as it was. The size is tested before read() so that a huge file is not loaded
    // just to be refused.
    M_ASSERT(target, "a print queue to read into");
    const QFileInfo info(path);
    QString fault;
    if (!info.exists())
        fault = QStringLiteral("no such file");
    else if (!info.isFile())
        fault = QStringLiteral("not a file");
    else if (info.size() > queuefile::kMaxFileBytes)
        fault = QStringLiteral("too large for a queue file (%1 bytes)").arg(info.size());
    MSettingsHeading file;
    if (fault.isEmpty() && !file.read(path))
        fault = QStringLiteral("cannot be read");
    if (!fault.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Print queue file %1: %2").arg(path, fault);
        return false;
    }
    target->readQueueGroup(file);
    target->readPrinterGroup(file);
    for (const auto &format : target->m_formats)
        format->readConfig(file);
    return true;
}

PrintQueue *PrintQueue::loadQueue(const QString &path)
{
    // The result of the reading is not passed on: if the file cannot be read, the caller gets the
    // queue as constructed, named "default". The caller takes over the pointer.
    auto *queue = new PrintQueue(MString("default"));
    loadQueue(path, queue);
    return queue;
}

void PrintQueue::loadAllQueues()
{
    const QDir folder(globals->getUserHome().qstring() + QStringLiteral("/layouts"));
    const QStringList files = folder.exists() ? folder.entryList({QStringLiteral("*.queue")}, QDir::Files,
                                                                 QDir::Name | QDir::IgnoreCase)
                                              : QStringList();
    // Each file gets a queue of its own, which is either handed to globals or deleted here. A bad
    // file is logged and skipped, and the others still load in name order.
    for (const QString &file : files) {
        auto *queue = new PrintQueue(MString("default"));
        const bool read = loadQueue(folder.filePath(file), queue);
        // A queue listed as "default" would be saved over another queue's file, and one without
        // a name has no file to be saved to.
        if (!read || queue->name().isEmpty()) {
            qDebug().noquote() << QStringLiteral("Print queue file %1 lists no queue").arg(folder.filePath(file));
            delete queue;
            continue;
        }
        globals->addPrintQueue(queue);
    }
    // Added after the loop, so the file batch comes behind the queues read from the folder, and it
    // is there even if the folder is missing.
    globals->addPrintQueue(FilePrintBatch::instance());
}

// --- Writing ------------------------------------------------------------------------------------

void PrintQueue::writeQueueGroup(MSettingsHeading &file) const
{
    GroupWriter out(file[kQueueGroup]);
    for (int i = 0; i < Globals::kLanguageCount; ++i)
        out.text(nameKey(i), m_names.value(i));
    out.text("hotkey", m_hotkey.toString(QKeySequence::PortableText));
    // The number indexes the word table, so a value outside it is written as "custom" instead of
    // reading past the end. The settings mode below is guarded in the same way with "current".
    const bool knownFormat = m_currentFormat >= CustomFormat && m_currentFormat <= ContactFormat;
    out.text("formattype", QLatin1String(kFormatWords[knownFormat ? m_currentFormat : CustomFormat]));
    const bool knownSettings = m_settingsMode >= CurrentSettings && m_settingsMode <= FileSettings;
    out.text("settings", QLatin1String(kSettingsWords[knownSettings ? m_settingsMode : CurrentSettings]));
    out.text("settingsfile", m_settingsFile);
    out.text("profilefile", m_profileFile);
    out.flag("ignorecrop", m_ignoreCrop);
    out.flag("preserverotation", m_preserveRotation);
    out.flag("preservecrop", m_preserveCrop);
    out.flag("continuousprinting", m_continuousPrinting);
    out.number("dpi", m_dpi);
    out.text("presets", m_presets);
}

void PrintQueue::writePrinterGroup(MSettingsHeading &file) const
{
    GroupWriter out(file[kPrinterGroup]);
    out.text("name", m_printerName);
    out.number("copies", m_numCopies);
    // The enums go out as their numbers, and readPrinterGroup checks each one against its range
    // when it comes back.
    out.number("colormode", m_colorMode);
    out.number("papersource", m_paperSource);
    out.number("orientation", m_orientation);
    out.number("pagesize", m_pageSize);
    out.text("papersize", QStringLiteral("%1, %2").arg(numberText(m_paperSize.width()), numberText(m_paperSize.height())));
    out.text("margins", QStringLiteral("%1, %2, %3, %4")
                                .arg(numberText(m_margins.left()), numberText(m_margins.top()),
                                     numberText(m_margins.right()), numberText(m_margins.bottom())));
    out.flag("fileoutput", m_outputToFile);
    out.text("filename", m_outputFileName);
}

bool PrintQueue::saveQueue()
{
    // The path follows the queue's first name. After that name changes, saving writes a new file
    // and leaves the one under the former name in place.
    const QString path = queueFilePath();
    // A queue without a first name would be stored as the hidden ".queue" every such queue shares.
    if (QFileInfo(path).fileName() == QLatin1String(".queue")) {
        qWarning().noquote() << QStringLiteral("The print queue '%1' has no name to store it under").arg(name());
        return false;
    }
    MSettingsHeading file;
    writeQueueGroup(file);
    writePrinterGroup(file);
    for (const auto &format : m_formats)
        format->writeConfig(file);
    // Written whole beside the old file and renamed over it: keys no longer written are gone, and
    // a failure keeps the old file as it was.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qWarning().noquote() << QStringLiteral("The print queue file %1 was not written: its folder cannot be made").arg(path);
        return false;
    }
    QString error;
    if (!checkedsave::writeWhole(path, file.serialize(), error)) {
        qWarning().noquote() << QStringLiteral("The print queue file %1 was not written: %2").arg(path, error);
        return false;
    }
    return true;
}
