#include "ICCTransform.h"

#include "ICCProfile.h"
#include "MImage.h"
#include "TonnixConversion.h"

ICCTransform::ICCTransform() = default;

ICCTransform::~ICCTransform() = default;

bool ICCTransform::ApplyFast(MImage *image, volatile bool &cancel, int a, int b, bool fast, int subImage)
{
    if (!fast)
        return Apply(image, cancel, a, b, fast, subImage);
    if (m_count < 2 || !m_chain[1] || !image || image->isNull() || subImage < 0 || subImage >= image->strips())
        return false;
    // The converter takes a copy, made while the profile's tables cannot change; the conversion
    // then runs without a lock, so any number of threads may take this path at once.
    CTonnixConversion converter;
    if (!m_chain[1]->readRgbToXyzParam([&converter](const STonnixParam &param) { converter.SetParams(param); }))
        return false;
    converter.ConvertLabToRGBSingle(image->subImages()[subImage]);
    return true;
}

bool ICCTransform::ApplyToRGB(uint16_t *)
{
    return false;
}

bool ICCTransform::ApplyFrom8(const MImage *, MImage *, const QSize &)
{
    return false;
}

bool ICCTransform::ApplyTo8(const MImage *, MImage *, const QSize &)
{
    return false;
}

void *ICCTransform::aToBLut() const
{
    return nullptr;
}

void ICCTransform::setChain(const QSharedPointer<ICCProfile> *chain, int count, int flags)
{
    M_ASSERT(count >= 0 && count <= kMaxChainProfiles, "A chain holds at most seven profiles.");
    for (int i = 0; i < count; ++i)
        m_chain[i] = chain[i];
    m_count = count;
    m_flags = flags;
}
