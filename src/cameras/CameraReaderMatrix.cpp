// The camera profile of raw readers whose cameras have no profile file: the camera's colour
// matrix from LibRaw's table, by the camera's make and model; no file is opened for it.
#include "CameraReader.h"

#include "DngMatrixProfile.h"
#include "Globals.h"
#include "ICCManager.h"
#include "LibRawCameraTable.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <optional>

namespace {

// The DNG LightSource code of D65, under which the cameras' matrices are calibrated.
constexpr int kMatrixIlluminant = 21;

// XYZ (D65) to linear sRGB (IEC 61966-2-1): a camera of unknown colour is shown as if its
// channels were sRGB's, the nearest default that is no other camera's colour.
const std::vector<double> kXyzToLinearSrgb = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758,
                                              0.0415, 0.0557,  -0.2040, 1.0570};

// One look-up per camera: browsing a folder of one camera's files opens the first one only.
QMutex s_matrixLock;
QHash<QString, std::optional<std::vector<double>>> s_matrices;

bool profileFileExists(const MString &name)
{
    if (name.isEmpty())
        return false;
    if (QDir(QStringLiteral(":/profiles/cameras/")).exists(name.qstring()))
        return true;
    if (!globals)
        return false;
    MString path;
    ICCManager::getProfileFullPathName(name, path);
    return !path.isEmpty() && QFile::exists(path.qstring());
}

} // namespace

MString CameraReader::cameraProfileFor(int variant)
{
    const MString named = getCameraProfileNew(variant);
    if (!named.isEmpty() && (named == m_profileName || profileFileExists(named)))
        return named;
    return m_profileName.isEmpty() ? named : m_profileName;
}

void CameraReader::attachCameraMatrix()
{
    if (!m_profileData.isEmpty())
        return;
    // EXIF models mostly name the maker too ("Canon EOS 30D").
    const QString camera = m_model.qstring().startsWith(m_make.qstring(), Qt::CaseInsensitive)
                               ? m_model.qstring()
                               : (m_make.qstring() + QLatin1Char(' ') + m_model.qstring()).trimmed();
    std::optional<std::vector<double>> matrix;
    {
        QMutexLocker lock(&s_matrixLock);
        const auto known = s_matrices.constFind(camera);
        if (known != s_matrices.cend() && !camera.isEmpty()) {
            matrix = *known;
        } else {
            std::array<double, 9> xyzToCamera{};
            QString libRawCamera;
            if (librawcameras::matrixFor(m_make.qstring(), m_model.qstring(), xyzToCamera, libRawCamera))
                matrix = std::vector<double>(xyzToCamera.begin(), xyzToCamera.end());
            else
                qWarning().noquote() << QStringLiteral("No colour matrix is known for the camera \"%1\" (\"%2\" to LibRaw, "
                                                       "which lists no matrix of that name): its colours are shown as "
                                                       "if its channels were linear sRGB's")
                                            .arg(camera.isEmpty() ? m_fileName.qstring() : camera, libRawCamera);
            if (!camera.isEmpty())
                s_matrices.insert(camera, matrix);
        }
    }
    const QString description = camera + (matrix ? QStringLiteral(" (camera matrix)") : QStringLiteral(" (no camera matrix, linear sRGB)"));
    const QByteArray profile = dngMatrixProfile(matrix ? *matrix : kXyzToLinearSrgb, kMatrixIlluminant, description);
    if (profile.isEmpty())
        return;
    m_profileData = profile;
    m_profileName = MString(description);
    if (matrix && m_dngInfo.colorMatrix1.empty()) {
        m_dngInfo.colorMatrix1Rows = 3;
        m_dngInfo.colorMatrix1Columns = 3;
        m_dngInfo.colorMatrix1.assign(matrix->begin(), matrix->end());
        m_dngInfo.calibrationIlluminant1 = kMatrixIlluminant;
    }
}
