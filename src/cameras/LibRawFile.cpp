#include "LibRawFile.h"

#include "LibRawCameraTable.h"
#include "LibRawHelper.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {

// Files LibRaw stopped on, by what was asked ('o' its structure, 'd' its decode), path, size and
// time of change, with what happened: browsing asks for a file's metadata, preview and
// thumbnail, and each would end another helper. Kept small: past its bound it starts again, and
// a file forgotten is given to a helper once more.
QMutex s_stopsLock;
QHash<QString, QString> s_stops;
constexpr qsizetype kMostStops = 4096;

QString stopKey(const QString &path, char what)
{
    const QFileInfo info(path);
    return QStringLiteral("%1|%2|%3|%4")
        .arg(QLatin1Char(what))
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.absoluteFilePath());
}

} // namespace

LibRawFile::LibRawFile() = default;
LibRawFile::~LibRawFile() = default;

bool LibRawFile::knownToStop(const QString &path, char what)
{
    QMutexLocker lock(&s_stopsLock);
    const auto known = s_stops.constFind(stopKey(path, what));
    if (known == s_stops.cend())
        return false;
    m_error = *known;
    m_stopped = true;
    m_helperFailed = false;
    m_notStarted = false;
    m_identified = false;
    m_facts = Facts();
    return true;
}

void LibRawFile::rememberStop(const QString &path, char what)
{
    if (!m_stopped || m_cancelled || m_helperFailed)
        return;
    QMutexLocker lock(&s_stopsLock);
    if (s_stops.size() >= kMostStops)
        s_stops.clear();
    s_stops.insert(stopKey(path, what), m_error);
}

bool LibRawFile::take(const librawhelper::Reply &reply)
{
    const QString &failure = reply.failure;
    const librawprotocol::Answer &answer = reply.answer;
    m_notStarted = reply.notStarted;
    m_cancelled = reply.cancelled;
    m_stopped = !failure.isEmpty() && reply.fileCaused && !reply.cancelled;
    m_helperFailed = !failure.isEmpty() && !reply.fileCaused && !reply.cancelled;
    if (!failure.isEmpty()) {
        m_error = failure;
        m_identified = false;
        m_facts = Facts();
        return false;
    }
    m_identified = answer.identified;
    m_facts = answer.facts;
    m_error = answer.error;
    // LibRaw matches its matrices by the model's prefix: a body it does not list would take an
    // older one's.
    if (m_facts.haveMatrix && !librawcameras::knowsCamera(m_facts.make, m_facts.model)) {
        qDebug().noquote() << QStringLiteral("LibRaw does not list the camera \"%1 %2\": its matrix is not taken")
                                  .arg(m_facts.make, m_facts.model);
        m_facts.haveMatrix = false;
        m_facts.xyzToCamera = {};
    }
    return answer.ok;
}

bool LibRawFile::open(const QString &path, const std::function<bool()> &cancelled)
{
    m_cancelled = false;
    librawprotocol::Request request;
    request.kind = librawprotocol::Kind::Identify;
    request.path = QFileInfo(path).absoluteFilePath();
    if (knownToStop(path, 'o'))
        return false;
    const librawhelper::Reply reply = librawhelper::run(request, {}, 0, kOpenLimitMs, cancelled);
    const bool ok = take(reply);
    rememberStop(path, 'o');
    return ok;
}

bool LibRawFile::decode(const QString &path, const QByteArray &bytes, const std::function<bool()> &cancelled,
                        int limitMs)
{
    m_cancelled = false;
    m_mosaic.clear();
    if (knownToStop(path, 'd'))
        return false;
    librawprotocol::Request request;
    request.kind = librawprotocol::Kind::Decode;
    // The mosaic is at most 64 samples a byte of the file (LibRawSession's own limit).
    const qint64 most = std::min(librawprotocol::kMostDataBytes, qint64(bytes.size()) * 64 * 2);
    librawhelper::Reply reply = librawhelper::run(request, bytes, most, limitMs, cancelled);
    const bool ok = take(reply);
    rememberStop(path, 'd');
    if (!ok)
        return false;
    if (reply.data.size() != qsizetype(m_facts.rawWidth) * m_facts.rawHeight * 2 || m_facts.rawWidth <= 0) {
        m_error = QStringLiteral("a raw file whose data is no sensor mosaic");
        return false;
    }
    m_mosaic = std::move(reply.data);
    return true;
}

bool LibRawFile::jpegPreview(const QString &path, QByteArray &jpeg, const std::function<bool()> &cancelled)
{
    m_cancelled = false;
    librawprotocol::Request request;
    request.kind = librawprotocol::Kind::Preview;
    request.path = QFileInfo(path).absoluteFilePath();
    if (knownToStop(path, 'o'))
        return false;
    const librawhelper::Reply reply =
        librawhelper::run(request, {}, std::max<qint64>(QFileInfo(path).size(), 0), kOpenLimitMs, cancelled);
    const bool ok = take(reply);
    rememberStop(path, 'o');
    if (!ok)
        return false;
    const QByteArray &bytes = reply.data;
    if (bytes.size() < 4 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8)
        return false;
    jpeg = bytes;
    return true;
}

const uint16_t *LibRawFile::raw() const
{
    return m_mosaic.isEmpty() ? nullptr : reinterpret_cast<const uint16_t *>(m_mosaic.constData());
}

int LibRawFile::rawPitch() const
{
    return m_facts.rawWidth;
}
