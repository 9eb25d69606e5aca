// The renamer's counters and its session: the table behind the sequence tokens, "sequences.txt",
// and the locked bracket around every expansion that decides when counters advance.

#include "Rename.h"

#include "CheckedSave.h"
#include "DiskPresence.h"
#include "Globals.h"
#include "MAssert.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <limits>

namespace {

const QString kSeparator = QStringLiteral("|||");
const QString kJobPrefix = QStringLiteral("job:");
const QString kQueuePrefix = QStringLiteral("queue:");
const QString kSeq = QStringLiteral("seq");
const QString kCseq = QStringLiteral("cseq");
const QString kRseq = QStringLiteral("rseq");

void deleteRenamer(Rename *renamer)
{
    delete renamer;
}

} // namespace

Rename::Rename(const QString &sequencesFolder) : m_folder(sequencesFolder)
{
    // The counters are written through the checked save, which writes nothing where the disk
    // of this folder was once it is gone.
    diskpresence::remember(m_folder);
    loadHash();
    init();
}

Rename::~Rename()
{
    // Every session wrote what it advanced; this keeps counters that callers set through hash().
    saveHash();
}

Rename *Rename::createForGlobals(Globals &owner)
{
    auto *renamer = new Rename(owner.getUserHome().qstring());
    owner.setRenamer(renamer, &deleteRenamer);
    return renamer;
}

QString Rename::sequencesFile() const
{
    return m_folder + QStringLiteral("/sequences.txt");
}

// --- sessions ------------------------------------------------------------------------------

void Rename::sessionStart(bool noAdvance)
{
    const Qt::HANDLE self = QThread::currentThreadId();
    M_ASSERT(m_owner.load(std::memory_order_relaxed) != self, "A thread must not open a second rename session");
    m_mutex.lock();
    m_owner.store(self, std::memory_order_relaxed);
    m_noAdvance = noAdvance;
    m_jobSequence.clear();
    m_queueSequence.clear();
    m_createdJobSequences.clear();
    m_countersTaken.clear();
    m_repeatedCounters.clear();
    m_seqUsed = m_cseqUsed = m_rseqUsed = false;
}

bool Rename::sessionEnd(QString *failure)
{
    assertSession();
    bool advanced = false;
    if (!m_noAdvance) {
        const auto advance = [&](bool used, const QString &name) {
            if (used) {
                increaseSequence(name);
                advanced = true;
            }
        };
        advance(!m_jobSequence.isEmpty(), m_jobSequence);
        advance(!m_queueSequence.isEmpty(), m_queueSequence);
        advance(m_seqUsed, kSeq);
        advance(m_cseqUsed, kCseq);
        advance(m_rseqUsed, kRseq);
    }
    // Written before the next session can take a number, so that after a crash no number that
    // named a file comes again (an output allowed to overwrite would replace that file).
    const bool stored = !advanced || saveHash(failure);
    m_owner.store(nullptr, std::memory_order_relaxed);
    m_mutex.unlock();
    return stored;
}

bool Rename::sessionHeldByCaller() const
{
    return m_owner.load(std::memory_order_relaxed) == QThread::currentThreadId();
}

void Rename::assertSession() const
{
    M_ASSERT(sessionHeldByCaller(), "Renamer must be locked");
}

// --- counters ------------------------------------------------------------------------------

qint64 Rename::increaseSequence(const QString &name)
{
    assertSession();
    qint64 &value = m_hash[name];
    if (value == std::numeric_limits<qint64>::max()) {
        qWarning().noquote() << "Rename: the counter" << name << "is at its largest value and stays there";
        return value;
    }
    return ++value;
}

void Rename::initSequence(const QString &name)
{
    assertSession();
    if (m_hash.contains(name))
        return;
    m_hash.insert(name, 1);
    if (name.startsWith(kJobPrefix))
        m_createdJobSequences.insert(name);
}

qint64 Rename::decreaseSequence(const QString &name)
{
    assertSession();
    const qint64 value = --m_hash[name];
    if (value < 1 && name.startsWith(kJobPrefix))
        m_hash.remove(name);
    return value;
}

QHash<QString, qint64> &Rename::hash()
{
    assertSession();
    return m_hash;
}

void Rename::setJobname(const QString &name)
{
    QMutexLocker lock(&m_jobnameMutex);
    m_jobname = name;
}

// The tokens read a counter's value; which ones move at the session's end is recorded here.
QHash<QString, qint64> Rename::countersTaken() const
{
    assertSession();
    return m_countersTaken;
}

void Rename::repeatCounters(const QHash<QString, qint64> &values)
{
    assertSession();
    m_repeatedCounters = values;
}

bool Rename::repeatedCounter(QString &token, const QString &name) const
{
    const auto kept = m_repeatedCounters.constFind(name);
    if (kept == m_repeatedCounters.cend())
        return false;
    token = QString::number(*kept);
    return true;
}

void Rename::useSequence(QString &token, const QString &name, bool &usedFlag)
{
    if (repeatedCounter(token, name))
        return;
    const auto found = m_hash.constFind(name);
    const qint64 value = found == m_hash.constEnd() ? *m_hash.insert(name, 1) : *found;
    token = QString::number(value);
    usedFlag = !m_noAdvance;
    m_countersTaken.insert(name, value);
}

void Rename::useJobSequence(QString &token, const QString &job)
{
    const QString name = kJobPrefix + job;
    if (repeatedCounter(token, name))
        return;
    initSequence(name);
    token = QString::number(m_hash.value(name));
    m_countersTaken.insert(name, m_hash.value(name));
    m_jobSequence = name;
    // A reading session gives back a job counter it made, so a preview of a new job shows 1 and
    // leaves nothing behind; a counter that was there before is the job's and stays as it is.
    if (m_noAdvance && m_createdJobSequences.contains(name))
        decreaseSequence(name);
}

void Rename::useQueueSequence(QString &token, const QString &queue)
{
    const QString name = kQueuePrefix + queue;
    if (repeatedCounter(token, name))
        return;
    initSequence(name);
    token = QString::number(m_hash.value(name));
    m_countersTaken.insert(name, m_hash.value(name));
    m_queueSequence = name;
}

// --- the file ------------------------------------------------------------------------------

void Rename::loadHash()
{
    QFile file(sequencesFile());
    if (file.open(QIODevice::ReadOnly)) {
        m_hash.clear();
        QTextStream stream(&file);
        stream.setEncoding(QStringConverter::Utf8);
        QString line;
        while (stream.readLineInto(&line)) {
            const qsizetype separator = line.indexOf(kSeparator);
            if (separator < 0)
                continue;
            const QString text = line.mid(separator + kSeparator.size());
            bool ok = false;
            qint64 value = text.toLongLong(&ok, 10);
            // A number beyond the counters' range is kept at their end: read as 0 it would start
            // again at 1 and name files anew with numbers used before.
            static const QRegularExpression s_large(QStringLiteral("^\\s*\\+?\\d+\\s*$"));
            if (!ok && s_large.match(text).hasMatch()) {
                value = std::numeric_limits<qint64>::max();
                ok = true;
            }
            // The later line of a name wins.
            m_hash.insert(line.left(separator), ok ? value : 0);
        }
    }
    for (const QString &name : {kSeq, kCseq, kRseq})
        if (!m_hash.contains(name))
            m_hash.insert(name, 1);
}

bool Rename::saveHash(QString *failure)
{
    QByteArray text;
    for (auto it = m_hash.constBegin(); it != m_hash.constEnd(); ++it)
        if (it.value() > 0)
            text += (it.key() + kSeparator + QString::number(it.value()) + u'\n').toUtf8();
    QString error;
    if (!checkedsave::writeWhole(sequencesFile(), text, error)) {
        const QString reason = QStringLiteral("%1: %2").arg(sequencesFile(), error);
        qWarning("Rename: cannot write %s", qPrintable(reason));
        if (failure)
            *failure = reason;
        return false;
    }
    return true;
}
