#include "SettingsFile.h"

#include "CheckedSave.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>

namespace settingsfile {

namespace {

QString trSettings(const char *text)
{
    return QCoreApplication::translate("SettingsFile", text);
}

// What the format's functions keep between calls, under the lock.
struct State
{
    std::mutex lock;
    // Files that exist and could not be read whole in this run.
    QSet<QString> unreadable;
    // The last failure not yet told, and whether one was told since the last whole write: a
    // disk that stays full is told once, not at every change the program stores.
    QString failedFile;
    QString failedReason;
    bool failurePending = false;
    bool toldSinceWrite = false;
    bool reportQueued = false;
    quint64 failures = 0;
};

State &state()
{
    static State *const s_state = new State;
    return *s_state;
}

std::atomic<quint64> s_writes{0};

QString fileNameOf(QIODevice &device)
{
    const auto *file = qobject_cast<QFileDevice *>(&device);
    return file ? file->fileName() : QString();
}

void tellFailure(const QString &file, const QString &reason)
{
    Prompter::current()->tellWarning(trSettings("Preferences Not Saved"), failureText(file, reason));
}

// Told from the event loop: the format's functions run inside QSettings, under its lock, where no
// box may run.
void reportFromLoop()
{
    QString file, reason;
    {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.lock);
        s.reportQueued = false;
        if (!s.failurePending)
            return;
        s.failurePending = false;
        file = s.failedFile;
        reason = s.failedReason;
    }
    tellFailure(file, reason);
}

void recordFailure(const QString &file, const QString &reason)
{
    qWarning().noquote() << "The preferences could not be saved to" << file << ":" << reason;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    ++s.failures;
    s.failedFile = file;
    s.failedReason = reason;
    if (s.toldSinceWrite)
        return;
    s.toldSinceWrite = true;
    s.failurePending = true;
    QCoreApplication *application = QCoreApplication::instance();
    if (!s.reportQueued && application && !QCoreApplication::closingDown()) {
        s.reportQueued = true;
        QMetaObject::invokeMethod(application, &reportFromLoop, Qt::QueuedConnection);
    }
}

bool isUnreadable(const QString &file)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.unreadable.contains(file);
}

void setUnreadable(const QString &file, bool unreadable)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    if (unreadable)
        s.unreadable.insert(file);
    else
        s.unreadable.remove(file);
}

// The path of a scratch file in the folder.
QString scratchFile(const QTemporaryDir &folder)
{
    return folder.filePath(QStringLiteral("settings.conf"));
}

bool readConf(QIODevice &device, QSettings::SettingsMap &map)
{
    const QString file = fileNameOf(device);
    const auto refuse = [&](const QString &why) {
        qWarning().noquote() << "The preferences file" << file << "cannot be read, and is not written in this run:" << why;
        setUnreadable(file, true);
        return false;
    };
    if (device.size() > kMostBytes)
        return refuse(QStringLiteral("larger than %1 bytes").arg(kMostBytes));
    const QByteArray bytes = device.read(kMostBytes + 1);
    if (bytes.size() > kMostBytes)
        return refuse(QStringLiteral("larger than %1 bytes").arg(kMostBytes));
    if (const auto *source = qobject_cast<QFileDevice *>(&device); source && source->error() != QFileDevice::NoError)
        return refuse(source->errorString());
    // Qt's own INI parser reads the text, from a scratch copy: the same groups, escapes and value
    // forms (@ByteArray, @Variant, lists) as the files Qt wrote before.
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        return refuse(QStringLiteral("no scratch folder: ") + scratch.errorString());
    {
        QFile copy(scratchFile(scratch));
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.flush())
            return refuse(QStringLiteral("no scratch copy: ") + copy.errorString());
    }
    const QSettings ini(scratchFile(scratch), QSettings::IniFormat);
    for (const QString &key : ini.allKeys())
        map.insert(key, ini.value(key));
    if (ini.status() != QSettings::NoError)
        return refuse(QStringLiteral("not INI text"));
    setUnreadable(file, false);
    return true;
}

// The INI text of the entries, as Qt's IniFormat writes a new file of them.
bool serialise(const QSettings::SettingsMap &map, QByteArray &bytes, QString &error)
{
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        error = QStringLiteral("no scratch folder: ") + scratch.errorString();
        return false;
    }
    {
        QSettings ini(scratchFile(scratch), QSettings::IniFormat);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            error = QStringLiteral("the scratch copy could not be written");
            return false;
        }
    }
    QFile written(scratchFile(scratch));
    if (!written.exists()) {
        bytes.clear();
        return true;
    }
    if (!written.open(QIODevice::ReadOnly)) {
        error = written.errorString();
        return false;
    }
    bytes = written.readAll();
    return written.error() == QFileDevice::NoError;
}

bool writeConf(QIODevice &device, const QSettings::SettingsMap &map)
{
    const QString file = fileNameOf(device);
    auto *save = qobject_cast<QSaveFile *>(&device);
    if (!save) {
        // Only a save file can be given up whole; anything else would write over the old file.
        recordFailure(file, trSettings("the file can only be written in place"));
        return false;
    }
    if (isUnreadable(file)) {
        checkedsave::discard(*save);
        recordFailure(file, trSettings("the file could not be read, so it is not replaced"));
        return false;
    }
    QByteArray bytes;
    QString error;
    if (!serialise(map, bytes, error)) {
        checkedsave::discard(*save);
        recordFailure(file, error);
        return false;
    }
    if (save->write(bytes) != bytes.size()) {
        error = save->errorString();
        checkedsave::discard(*save);
        recordFailure(file, error);
        return false;
    }
    if (!checkedsave::settle(*save, error)) {
        recordFailure(file, error);
        return false;
    }
    s_writes.fetch_add(1);
    State &s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    s.toldSinceWrite = false;
    return true;
}

// Whether the settings' file holds what the settings hold, compared as the INI text of both.
bool fileHolds(const QSettings &settings)
{
    QFile file(settings.fileName());
    QSettings::SettingsMap stored;
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly) || !readConf(file, stored))
            return false;
    }
    QSettings::SettingsMap current;
    for (const QString &key : settings.allKeys())
        current.insert(key, settings.value(key));
    QByteArray storedText, currentText;
    QString error;
    return serialise(stored, storedText, error) && serialise(current, currentText, error) && storedText == currentText;
}

// Syncs and answers whether the file now holds the settings (see syncChecked); with callerTells a
// failure the format met counts as told.
bool syncAndCheck(QSettings &settings, QString *reason, bool callerTells)
{
    State &s = state();
    quint64 failuresBefore = 0;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        failuresBefore = s.failures;
    }
    const quint64 writesBefore = s_writes.load();
    settings.sync();
    QString why;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        if (s.failures != failuresBefore) {
            why = s.failedReason;
            // Told by the caller: the event loop's report has nothing left to tell.
            if (callerTells)
                s.failurePending = false;
        }
        if (!why.isEmpty() && callerTells)
            s.toldSinceWrite = true;
    }
    // Qt's status keeps its first error: a sync that wrote nothing after an earlier failure may
    // have had nothing to write. Whether the file holds the settings tells.
    if (why.isEmpty() && s_writes.load() == writesBefore && settings.status() != QSettings::NoError
        && !fileHolds(settings)) {
        // Refused before the format was asked to write: Qt could not make the file's lock beside
        // it, or found the file not writable.
        why = trSettings("the file or its lock file could not be written");
        if (callerTells) {
            std::lock_guard<std::mutex> lock(s.lock);
            s.toldSinceWrite = true;
        }
    }
    if (why.isEmpty())
        return true;
    if (reason)
        *reason = why;
    return false;
}

// The preferences, whose syncs from the event loop (after each change, as Qt schedules them) are
// checked as syncChecked checks them, so that a refusal before the format was asked to write (the
// lock file beside the preferences could not be made) is told as well.
class CheckedSettings : public QSettings
{
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return QSettings::event(event);
        QString reason;
        const quint64 failuresBefore = failureCount();
        if (!syncAndCheck(*this, &reason, false) && failureCount() == failuresBefore)
            recordFailure(fileName(), reason);
        return true;
    }

private:
    static quint64 failureCount()
    {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.lock);
        return s.failures;
    }
};

} // namespace

QSettings::Format format()
{
    static const QSettings::Format s_format = QSettings::registerFormat(QStringLiteral("conf"), readConf, writeConf);
    return s_format;
}

std::unique_ptr<QSettings> open(const QString &organisation, const QString &application)
{
    auto settings = std::make_unique<CheckedSettings>(format(), QSettings::UserScope, organisation, application);
    // Never the fall-back that writes over the file in place.
    settings->setAtomicSyncRequired(true);
    return settings;
}

std::unique_ptr<QSettings> openFile(const QString &path)
{
    auto settings = std::make_unique<CheckedSettings>(path, format());
    settings->setAtomicSyncRequired(true);
    return settings;
}

bool syncChecked(QSettings &settings, QString *reason)
{
    return syncAndCheck(settings, reason, true);
}

QString failureText(const QString &file, const QString &reason)
{
    return trSettings("The preferences could not be saved to %1: %2\n\nThe file keeps the preferences saved before. Free "
                      "space on that disk, or make the file writable, so that Lumora Pro can save them.")
        .arg(QDir::toNativeSeparators(file), reason);
}

quint64 writesDone()
{
    return s_writes.load();
}

} // namespace settingsfile
