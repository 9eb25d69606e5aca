#pragma once

#include "ICCTransform.h"

struct _cmsPipeline_struct;

// A transform run by Little CMS: a multiprofile transform, or for the ERIMM chain a pipeline of
// the ERIMM profile's K063 table followed by the second profile's device-to-PCS table. Little CMS
// handles are never used by two threads at once: the transform is not shared, so between the
// manager's hand-over and releaseTransform() it has one user, and its apply operations take no
// lock of their own.
class LCMSICCTransform final : public ICCTransform
{
public:
    // Keeps the first count profiles of the chain (Little CMS profiles) and the flags word.
    LCMSICCTransform(const QSharedPointer<ICCProfile> *chain, int count, int flags);
    ~LCMSICCTransform() override;

    // Builds the engine object while holding every profile's engine lock, in chain order. A
    // chain whose first profile is an ERIMM profile and whose second is not the Lab profile
    // becomes a pipeline; other chains a multiprofile transform with the formats, intent and
    // options of the flags word. False, with a debug line, when nothing could be built: "LCMS:
    // Failed to create ERIMM pipeline.", "cmsCreateMultiprofileTransform failed", or an ERIMM
    // chain of more than two profiles. A flags word with neither 8-bit nor 16-bit samples is a
    // programming error.
    bool build();

    // Planar images: one engine call over every strip's whole planes (a transform made planar);
    // interleaved images of three channels: one call per padded row (a transform made
    // interleaved); with only a pipeline, planar images sample by sample. False when nothing was
    // converted: no engine object, a pipeline and an interleaved image, or an image whose depth
    // or layout the transform was not made for. The cancel flag is not read.
    bool Apply(MImage *image, volatile bool &cancel, int, int, bool, int) override;
    // Needs a transform made for interleaved 16-bit samples and a 32-bit target that holds the
    // strip's rows. Byte 2 of a pixel takes red's high byte, byte 1 green's and byte 0 blue's,
    // without rounding; byte 3 is kept. False for a set cancel flag or a strip other than 0
    // before anything is done; logs "Fatal ram alloc failure in MSIcctransform::apply" when the
    // work buffer cannot be had. A cancel flag set while it works stops it; the answer is then
    // still true.
    bool ApplyToQImage(MImage *source, QImage *target, volatile bool &cancel, int, int, bool, int subImage) override;
    // Needs a transform made for QImage pixels (blue, green, red, extra; the extra byte is kept).
    // False for a set cancel flag or a strip other than 0.
    bool ApplyToQImage(QImage *image, volatile bool &cancel, int, int, bool, int subImage) override;
    // Not supported: false.
    bool Apply8(MImage *image, uint8_t *buffer, int, volatile bool &cancel, int, int, bool, int) override;

    int getType() const override;
    bool sharedTransforms() const override;
    void releaseTransform() override;

    // The Little CMS transform (cmsHTRANSFORM), null when the chain runs as a pipeline.
    void *transformHandle() const { return m_hTransform; }
    _cmsPipeline_struct *pipeline() const { return m_aToBPipeline; }

private:
    bool buildErimmPipeline(void *erimm, void *second);
    bool buildMultiprofileTransform(void **handles);

    void *m_hTransform = nullptr;
    _cmsPipeline_struct *m_aToBPipeline = nullptr;
    // Little CMS's planar 16-bit Lab formats read and write the version 4 encoding whatever the
    // format asks; Apply converts Lab planes from and to the version 2 encoding around it.
    bool m_planarLabIn = false;
    bool m_planarLabOut = false;
};
