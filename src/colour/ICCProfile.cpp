#include "ICCProfile.h"

#include "ICCManager.h"
#include "TonnixParam.h"

#include <QFileInfo>
#include <QMutexLocker>

ICCProfile::ICCProfile() = default;

ICCProfile::~ICCProfile()
{
    delete m_param.load(std::memory_order_relaxed);
}

STonnixParam *ICCProfile::rgbToXyzParam()
{
    return buildParamOnce([this](STonnixParam &param) {
        MString path;
        ICCManager::getProfileFullPathName(m_name, path);
        return QFileInfo::exists(path.qstring()) && param.Init(path.qstring());
    });
}

STonnixParam *ICCProfile::buildParamOnce(const std::function<bool(STonnixParam &)> &init)
{
    if (STonnixParam *param = publishedParam())
        return param;
    QMutexLocker lock(&m_paramMutex);
    if (STonnixParam *param = m_param.load(std::memory_order_acquire))
        return param;
    auto param = std::make_unique<STonnixParam>();
    if (!init(*param))
        return nullptr;
    m_param.store(param.get(), std::memory_order_release);
    return param.release();
}

bool ICCProfile::readRgbToXyzParam(const std::function<void(const STonnixParam &)> &reader)
{
    const STonnixParam *param = rgbToXyzParam();
    if (!param)
        return false;
    QMutexLocker lock(&m_paramMutex);
    reader(*param);
    return true;
}
