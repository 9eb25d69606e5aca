/*
 * Runs colour conversions through Little CMS for a chain of profiles and a flags word that fixes
 * sample depth, layout and intent. The constructor only stores the chain; build() has to succeed
 * before an image can be converted, and leaves either a multiprofile transform or an ERIMM
 * pipeline behind. The flags word picks the engine's formats in build() and is tested again before
 * a transform runs, so an image in another layout is turned away instead of misread. Samples are
 * converted in place, except that a 16-bit image bound for QImage pixels goes through a work
 * buffer.
 */
#include "LCMSICCTransform.h"

#include "LCMSICCProfile.h"
#include "MImage.h"
#include "MImageKernels.h"

#include <QDebug>
#include <QImage>

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace {

// The Little CMS format of one end of a chain.
cmsUInt32Number lcmsFormat(int flags, bool lab)
{
    // The 8-bit flag wins when both depth flags are set, and a Lab end takes a Lab format whatever
    // kQtPixels says. An RGB to Lab chain so gets two different formats from one flags word.
    cmsUInt32Number format;
    if (flags & iccflags::k8Bit) {
        format = lab ? TYPE_LabV2_8 : (flags & iccflags::kQtPixels) ? TYPE_BGRA_8 : TYPE_RGB_8;
    } else {
        M_ASSERT(flags & iccflags::k16Bit, "ICCManager: LCMS Unsupported format.");
        format = lab ? TYPE_LabV2_16 : TYPE_RGB_16;
    }
    if (flags & iccflags::kPlanar)
        format |= PLANAR_SH(1);
    return format;
}

// Follows the precedence of lcmsFormat: a flags word with both depth bits counts as 8-bit. If the
// two disagreed, Apply would hand 16-bit samples to a transform made for bytes.
bool sixteenBit(int flags)
{
    return !(flags & iccflags::k8Bit) && (flags & iccflags::k16Bit);
}

// The version 2 Lab encoding (L 100 at 0xFF00, a and b 0 at 0x8000) and version 4's (0xFFFF,
// 0x8080), each sample rounded to nearest as Little CMS's own chunky formats do.
void labPlanesV2ToV4(uint16_t *data, std::ptrdiff_t plane)
{
    // The three planes are walked as one run of samples. 0x8000 gives 32768 * 65535 / 65280 =
    // 32896, which is 0x8080. Codes above 0xFF00 would pass 16 bits and are capped at 65535. The
    // largest product with its rounding term, 4294868865, still fits uint32_t.
    for (std::ptrdiff_t i = 0; i < 3 * plane; ++i)
        data[i] = uint16_t(std::min<uint32_t>(65535, (uint32_t(data[i]) * 65535 + 32640) / 65280));
}

void labPlanesV4ToV2(uint16_t *data, std::ptrdiff_t plane)
{
    // No cap is needed in this direction: the highest code, 65535, gives 65280, and 32896 goes
    // back to 32768.
    for (std::ptrdiff_t i = 0; i < 3 * plane; ++i)
        data[i] = uint16_t((uint32_t(data[i]) * 65280 + 32767) / 65535);
}

bool isLab(void *profile)
{
    return cmsGetColorSpace(profile) == cmsSigLabData;
}

} // namespace

LCMSICCTransform::LCMSICCTransform(const QSharedPointer<ICCProfile> *chain, int count, int flags)
{
    setChain(chain, count, flags);
}

LCMSICCTransform::~LCMSICCTransform()
{
    if (m_hTransform)
        cmsDeleteTransform(m_hTransform);
    if (m_aToBPipeline)
        cmsPipelineFree(m_aToBPipeline);
}

bool LCMSICCTransform::build()
{
    if (m_count < 1)
        return false;
    LCMSICCProfile *profiles[kMaxChainProfiles];
    void *handles[kMaxChainProfiles];
    // Every profile is checked before the first lock is taken, so this early return leaves none of
    // them locked.
    for (int i = 0; i < m_count; ++i) {
        profiles[i] = dynamic_cast<LCMSICCProfile *>(m_chain[i].data());
        if (!profiles[i] || !profiles[i]->handle()) {
            qDebug("cmsCreateMultiprofileTransform failed");
            return false;
        }
    }
    for (int i = 0; i < m_count; ++i) {
        profiles[i]->lock();
        handles[i] = profiles[i]->handle();
    }

    bool built;
    // The count is tested first because m_chain[1] is only there in a chain of two or more.
    const bool erimm = m_count >= 2 && cmsIsTag(handles[0], cmsTagSignature(kErimmTag))
        && m_chain[1]->name() != MString(kLabProfileName);
    if (erimm && m_count > 2) {
        // The ERIMM pipeline joins exactly two profiles; converting the rest silently would give
        // wrong colours.
        qDebug("LCMS: an ERIMM chain takes two profiles, not %d.", m_count);
        built = false;
    } else if (erimm) {
        built = buildErimmPipeline(handles[0], handles[1]);
    } else {
        built = buildMultiprofileTransform(handles);
    }

    // All three outcomes meet here, the refused ERIMM chain included, so each lock taken above is
    // given back. A return between the two loops would leave the profiles locked.
    for (int i = 0; i < m_count; ++i)
        profiles[i]->unlock();
    return built;
}

bool LCMSICCTransform::buildErimmPipeline(void *erimm, void *second)
{
    if (m_aToBPipeline)
        cmsPipelineFree(m_aToBPipeline);
    // Starts with no stages and no channels; the channel counts tested below come from the tables
    // joined on.
    m_aToBPipeline = cmsPipelineAlloc(nullptr, 0, 0);
    // Both tables belong to their profile handles and must not be freed here. cmsPipelineCat
    // copies their stages, so the finished pipeline runs without the profiles' locks.
    const auto *erimmTable = static_cast<const cmsPipeline *>(cmsReadTag(erimm, cmsTagSignature(kErimmTag)));
    const auto *deviceToPcs = static_cast<const cmsPipeline *>(cmsReadTag(second, cmsSigAToB0Tag));
    // Apply evaluates three channels in and three out.
    const bool ok = m_aToBPipeline && erimmTable && deviceToPcs && cmsPipelineCat(m_aToBPipeline, erimmTable)
        && cmsPipelineCat(m_aToBPipeline, deviceToPcs) && cmsPipelineInputChannels(m_aToBPipeline) == 3
        && cmsPipelineOutputChannels(m_aToBPipeline) == 3;
    // A half-joined pipeline must not stay behind, because Apply takes a non-null m_aToBPipeline
    // as ready to run.
    if (!ok) {
        if (m_aToBPipeline)
            cmsPipelineFree(m_aToBPipeline);
        m_aToBPipeline = nullptr;
        qDebug("LCMS: Failed to create ERIMM pipeline.");
    }
    return ok;
}

bool LCMSICCTransform::buildMultiprofileTransform(void **handles)
{
    const bool labIn = isLab(handles[0]);
    const bool labOut = isLab(handles[m_count - 1]);
    const bool planar16 = sixteenBit(m_flags) && (m_flags & iccflags::kPlanar);
    // Each end is judged by itself: RGB to Lab sets only m_planarLabOut. With interleaved or 8-bit
    // samples both stay false.
    m_planarLabIn = planar16 && labIn;
    m_planarLabOut = planar16 && labOut;
    cmsUInt32Number options = cmsFLAGS_HIGHRESPRECALC;
    // Optimising would sample Lab through a grid and lose its precision.
    if (labIn || labOut)
        options |= cmsFLAGS_NOOPTIMIZE;
    m_hTransform = cmsCreateMultiprofileTransform(handles, cmsUInt32Number(m_count), lcmsFormat(m_flags, labIn),
                                                  lcmsFormat(m_flags, labOut),
                                                  cmsUInt32Number(iccflags::lcmsIntent(m_flags)), options);
    if (!m_hTransform)
        qDebug("cmsCreateMultiprofileTransform failed");
    return m_hTransform != nullptr;
}

bool LCMSICCTransform::Apply(MImage *image, volatile bool &, int, int, bool, int)
{
    if (!image || image->isNull() || image->bytesPerChannel() != 2 || image->numChannels() < 3)
        return false;
    const bool planar = image->planer();
    if (m_hTransform) {
        if (!sixteenBit(m_flags) || planar != bool(m_flags & iccflags::kPlanar))
            return false;
        // Rows are counted as three words a pixel below, so a fourth interleaved channel would
        // shift the colours from the second pixel on. Planar images may have more channels, as
        // only their first three planes are touched.
        if (!planar && image->numChannels() != 3)
            return false;
    } else if (!m_aToBPipeline || !planar) {
        return false;
    }

    for (int s = 0; s < image->strips(); ++s) {
        const MImage *strip = image->subImages()[s];
        uint16_t *data = strip->data16();
        if (m_hTransform && planar) {
            // Little CMS finds plane k at k x the pixel count, which is how the planes lie.
            M_ASSERT(strip->planeWords() <= std::ptrdiff_t(UINT32_MAX), "A plane Little CMS can address");
            // Runs before the engine call for a Lab source, while its counterpart runs after the
            // call for a Lab destination; a Lab to Lab chain needs both.
            if (m_planarLabIn)
                labPlanesV2ToV4(data, strip->planeWords());
            cmsDoTransform(m_hTransform, data, data, cmsUInt32Number(strip->planeWords()));
            if (m_planarLabOut)
                labPlanesV4ToV2(data, strip->planeWords());
        } else if (m_hTransform) {
            // Each row from its own first sample, also when a row is not a whole number of pixels.
            const int rows = strip->paddedHeight();
            for (int y = 0; y < rows; ++y) {
                uint16_t *row = data + std::ptrdiff_t(y) * strip->rowWords();
                // The division drops a remainder: a row of 304 words is converted as 101 pixels
                // and its last word is left alone.
                cmsDoTransform(m_hTransform, row, row, cmsUInt32Number(strip->rowWords() / 3));
            }
        } else {
            const std::ptrdiff_t plane = strip->planeWords();
            // The arrays have room for the engine's channel limit, though build() lets only
            // three-in, three-out pipelines through. The samples of one pixel are gathered from
            // the three planes and scattered back to the same places.
            cmsUInt16Number in[cmsMAXCHANNELS] = {}, out[cmsMAXCHANNELS] = {};
            for (std::ptrdiff_t i = 0; i < plane; ++i) {
                for (int k = 0; k < 3; ++k)
                    in[k] = data[k * plane + i];
                cmsPipelineEval16(in, out, m_aToBPipeline);
                for (int k = 0; k < 3; ++k)
                    data[k * plane + i] = out[k];
            }
        }
    }
    return true;
}

bool LCMSICCTransform::ApplyToQImage(MImage *source, QImage *target, volatile bool &cancel, int, int, bool,
                                     int subImage)
{
    if (subImage != 0 || cancel)
        return false;
    if (!m_hTransform || !sixteenBit(m_flags) || (m_flags & iccflags::kPlanar) || !source || source->isNull()
        || source->bytesPerChannel() != 2 || source->numChannels() < 3 || !target || target->depth() != 32)
        return false;
    const int width = source->width();
    const int height = source->height();
    // The strip lands at its own height in the target: 100 rows with stripY() 200 need a target of
    // at least 300 rows.
    const int top = source->stripY();
    if (target->width() < width || target->height() < top + height)
        return false;

    // Widened before multiplying, so that the product is not formed in int.
    const std::size_t count = std::size_t(width) * std::size_t(height) * 3;
    std::unique_ptr<uint16_t[]> buffer(new (std::nothrow) uint16_t[count]);
    if (!buffer) {
        qDebug("Fatal ram alloc failure in MSIcctransform::apply");
        return false;
    }

    // The plane distance leads from one channel of a pixel to the next, the step from one pixel to
    // the next. The buffer receives them as interleaved triples, the layout the transform was made
    // for.
    const std::ptrdiff_t plane = source->planeWords();
    const int step = source->nextPixel16();
    uint16_t *out = buffer.get();
    for (int y = 0; y < height && !cancel; ++y) {
        const uint16_t *in = source->scanLine16(y);
        for (int x = 0; x < width; ++x, in += step) {
            *out++ = in[0];
            *out++ = in[plane];
            *out++ = in[2 * plane];
        }
    }
    // The engine call itself cannot be interrupted. A cancel seen before it leaves the target
    // untouched; one seen later leaves the rows already written.
    if (!cancel)
        cmsDoTransform(m_hTransform, buffer.get(), buffer.get(), cmsUInt32Number(std::size_t(width) * height));
    const uint16_t *in = buffer.get();
    for (int y = 0; y < height && !cancel; ++y) {
        // The triples are red, green, blue and the target bytes blue, green, red, so the indices
        // run against each other.
        uint8_t *pixel = target->scanLine(top + y);
        for (int x = 0; x < width; ++x, pixel += 4, in += 3) {
            // The nearest codes, as the own matrix transform's QImage pixels take them.
            pixel[2] = mimagekernels::nearest8(in[0]);
            pixel[1] = mimagekernels::nearest8(in[1]);
            pixel[0] = mimagekernels::nearest8(in[2]);
        }
    }
    return true;
}

bool LCMSICCTransform::ApplyToQImage(QImage *image, volatile bool &cancel, int, int, bool, int subImage)
{
    if (subImage != 0 || cancel)
        return false;
    // Both bits must be set, hence the comparison with the whole mask: plain 8-bit RGB has three
    // bytes a pixel and would not match a 32-bit picture.
    const int needed = iccflags::k8Bit | iccflags::kQtPixels;
    if (!m_hTransform || (m_flags & needed) != needed || (m_flags & iccflags::kPlanar) || !image
        || image->depth() != 32)
        return false;
    const int width = image->width();
    const int height = image->height();
    // With no padding at the row ends, for example 400 bytes for 100 pixels, the picture is one
    // run and takes a single engine call.
    if (image->bytesPerLine() == qsizetype(width) * 4) {
        cmsDoTransform(m_hTransform, image->scanLine(0), image->scanLine(0),
                       cmsUInt32Number(std::size_t(width) * height));
    } else {
        // A picture over memory of its own row length.
        for (int y = 0; y < height; ++y)
            cmsDoTransform(m_hTransform, image->scanLine(y), image->scanLine(y), cmsUInt32Number(width));
    }
    return true;
}

bool LCMSICCTransform::Apply8(MImage *, uint8_t *, int, volatile bool &, int, int, bool, int)
{
    return false;
}

int LCMSICCTransform::getType() const
{
    return kLittleCMSTransform;
}

bool LCMSICCTransform::sharedTransforms() const
{
    return false;
}

void LCMSICCTransform::releaseTransform()
{
    // Release order makes this user's writes visible to a thread that then reads the flag with
    // acquire order, so this has to be the user's last step with the transform.
    m_inUse.store(false, std::memory_order_release);
}
