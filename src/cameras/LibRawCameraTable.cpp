#include "LibRawCameraTable.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <libraw/libraw.h>

#include <cmath>
#include <memory>
#include <vector>

namespace librawcameras {

namespace {

// A name as the list and the table compare it: case and spaces aside.
QString key(const QString &name)
{
    QString out = name.toLower();
    out.remove(u' ');
    return out;
}

// LibRaw's maker names, by index.
const QStringList &makers()
{
    static const QStringList names = [] {
        QStringList list;
        for (int i = 0; i < LIBRAW_CAMERAMAKER_TheLastOne; ++i) {
            const char *name = LibRaw::cameramakeridx2maker(unsigned(i));
            list.append(name ? QString::fromLatin1(name) : QString());
        }
        return list;
    }();
    return names;
}

// Every name LibRaw's list gives a camera: an entry "Maker Model, Model2 / Model3 (Alias)"
// names the maker with each model and alias.
const QSet<QString> &listedCameras()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        const char **list = LibRaw::cameraList();
        const int count = LibRaw::cameraCount();
        for (int i = 0; i < count && list && list[i]; ++i) {
            const QString entry = QString::fromLatin1(list[i]).simplified();
            set.insert(key(entry));
            // The entry's maker: the longest of LibRaw's maker names it starts with.
            QString maker;
            for (const QString &name : makers())
                if (!name.isEmpty() && name.size() > maker.size() &&
                    entry.startsWith(name + u' ', Qt::CaseInsensitive))
                    maker = name;
            if (maker.isEmpty())
                continue;
            QString rest = entry.mid(maker.size() + 1);
            QStringList models;
            static const QRegularExpression aliases(QStringLiteral("\\(([^)]*)\\)"));
            for (auto match = aliases.globalMatch(rest); match.hasNext();)
                models += match.next().captured(1).split(QRegularExpression(QStringLiteral("[,/]")));
            rest.remove(aliases);
            models += rest.split(QRegularExpression(QStringLiteral("[,/]")));
            for (const QString &model : models)
                if (!model.trimmed().isEmpty())
                    set.insert(key(maker + model));
        }
        return set;
    }();
    return names;
}

// LibRaw's maker of an EXIF make: of the maker names that are words of it, the last
// ("Konica Minolta Camera, Inc." is Minolta's, as LibRaw files it).
int makerIndexOf(const QString &exifMake)
{
    // Each maker's name as a whole word, compiled once rather than for every file looked up.
    static const std::vector<QRegularExpression> words = [] {
        std::vector<QRegularExpression> list;
        for (const QString &name : makers())
            list.emplace_back(name.isEmpty() ? QString()
                                             : QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(name)),
                              QRegularExpression::CaseInsensitiveOption);
        return list;
    }();
    int best = -1;
    qsizetype bestAt = -1;
    const QStringList &names = makers();
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].isEmpty())
            continue;
        const QRegularExpressionMatch match = words[std::size_t(i)].match(exifMake);
        if (match.hasMatch() && match.capturedStart() > bestAt) {
            best = i;
            bestAt = match.capturedStart();
        }
    }
    return best;
}

// Reaches adobe_coeff, which reads only the object's own state, on an object no file was opened
// with.
class MatrixTable : public LibRaw
{
public:
    bool lookUp(int maker, const QByteArray &model, std::array<double, 9> &xyzToCamera)
    {
        imgdata.idata.colors = 3;
        imgdata.idata.dng_version = 0;
        imgdata.color.black = 0;
        std::fill(std::begin(imgdata.color.cblack), std::end(imgdata.color.cblack), 0u);
        std::fill(&imgdata.color.cam_xyz[0][0], &imgdata.color.cam_xyz[0][0] + 12, 0.0f);
        if (!adobe_coeff(unsigned(maker), model.constData(), 1))
            return false;
        double sum = 0.0;
        for (int i = 0; i < 9; ++i) {
            xyzToCamera[std::size_t(i)] = double(imgdata.color.cam_xyz[i / 3][i % 3]);
            sum += std::abs(xyzToCamera[std::size_t(i)]);
        }
        return sum > 0.0 && std::isfinite(sum);
    }
};

} // namespace

bool knowsCamera(const QString &maker, const QString &model)
{
    return !maker.isEmpty() && !model.isEmpty() && listedCameras().contains(key(maker + model));
}

bool matrixFor(const QString &exifMake, const QString &exifModel, std::array<double, 9> &xyzToCamera, QString &camera)
{
    const int maker = makerIndexOf(exifMake);
    if (maker < 0)
        return false;
    const QString makerName = makers()[maker];
    // EXIF models often begin with the maker ("NIKON D70", "Canon EOS 30D"), LibRaw's do not.
    QString model = exifModel.simplified();
    for (const QString &word : exifMake.simplified().split(u' ') + QStringList{makerName})
        if (!word.isEmpty() && model.startsWith(word + u' ', Qt::CaseInsensitive))
            model = model.mid(word.size() + 1);
    camera = makerName + u' ' + model;
    if (!knowsCamera(makerName, model))
        return false;
    static QMutex lock;
    QMutexLocker locker(&lock);
    static const std::unique_ptr<MatrixTable> table = std::make_unique<MatrixTable>();
    return table->lookUp(maker, model.toLatin1(), xyzToCamera);
}

} // namespace librawcameras
