#pragma once

#include "ICCTypes.h"

#include <QSharedPointer>
#include <QSize>

#include <atomic>
#include <cstdint>

class ICCProfile;
class MImage;
class QImage;

// A colour transform along a chain of profiles, from the first profile's colour space to the
// last's. The ICC manager creates every transform, fully set up, caches it and hands it out as a
// shared pointer; it never changes afterwards.
//
// A transform that is not shared (sharedTransforms() false: the Little CMS transform) serves one
// user at a time: the manager marks it in use for the caller (m_inUse), the caller applies it and
// then calls releaseTransform(), from whatever thread it then runs on. A shared transform serves
// any number of threads at once.
//
// Arguments of the apply family: the cancel flag may be set by another thread; the two ints are
// not read; the bool selects the fast Lab path of ApplyFast and is read nowhere else; the last
// int is the strip (sub-image) of ApplyFast, and must be 0 for the QImage forms. The answer is
// true when the pixels were converted.
class ICCTransform
{
public:
    ICCTransform();
    virtual ~ICCTransform();
    ICCTransform(const ICCTransform &) = delete;
    ICCTransform &operator=(const ICCTransform &) = delete;

    // With fast false, Apply. With fast true, converts the strip `subImage` from 16-bit Lab to
    // the RGB of the chain's second profile with the program's own converter, whatever the chain
    // (the cancel flag is not read); false when that profile has no parameters or there is no
    // such strip.
    virtual bool ApplyFast(MImage *image, volatile bool &cancel, int, int, bool fast, int subImage);
    // Converts a 16-bit image buffer of three channels in place, every strip with its pads.
    virtual bool Apply(MImage *image, volatile bool &cancel, int, int, bool, int) = 0;
    // Converts a 16-bit image buffer into the rows of a 32-bit QImage, the buffer's row y to the
    // picture's row y + stripY; the source is left as it is.
    virtual bool ApplyToQImage(MImage *source, QImage *target, volatile bool &cancel, int, int, bool,
                               int subImage) = 0;
    // Converts a 32-bit QImage in place.
    virtual bool ApplyToQImage(QImage *image, volatile bool &cancel, int, int, bool, int subImage) = 0;
    virtual bool Apply8(MImage *image, uint8_t *buffer, int, volatile bool &cancel, int, int, bool, int) = 0;
    // Converts a planar 8-bit image of three channels into a planar 16-bit one of the same size
    // and pad, with the samples Apply gives the source widened to 16 bits (code c as 257 c), every
    // sample with its pads; the source is left as it is. With an active size (the image's own
    // columns and rows in a tile at its right or bottom edge), only those and the pads around them
    // are converted, as Apply's planar kernels take a width and height, and the target's other
    // samples are set to 0. False when the transform has no such form (the default): the caller
    // widens the source and applies the transform to that.
    virtual bool ApplyFrom8(const MImage *source, MImage *target, const QSize &active = QSize());
    // Converts a planar 16-bit image of three channels into a planar 8-bit one of the same size
    // and pad, every sample with its pads, for outputs written in 8 bits: each sample the nearest
    // 8-bit code of the destination's encoding of the linear value Apply takes it to, rounded
    // once (the nearest 8-bit codes of Apply's 16-bit result, since 65535 is 255 x 257). The source is left
    // as it is; an active size limits the conversion as ApplyFrom8's does. False when the
    // transform has no such form (the default): the caller applies the transform and narrows its
    // result.
    virtual bool ApplyTo8(const MImage *source, MImage *target, const QSize &active = QSize());
    virtual bool ApplyToRGB(uint16_t *samples);

    // kLittleCMSTransform or kOwnMatrixTransform.
    virtual int getType() const = 0;
    virtual bool sharedTransforms() const = 0;
    // Ends the caller's use of a transform that is not shared.
    virtual void releaseTransform() = 0;
    virtual void *aToBLut() const;

    int count() const { return m_count; }
    int flags() const { return m_flags; }
    // Entry i of the chain: 0 is the source, count() - 1 the destination.
    const QSharedPointer<ICCProfile> &profile(int i) const { return m_chain[i]; }
    // Whether the manager found the chain to convert nothing: two profiles that define the same
    // conversion (ICCManager::sameColorimetry). A caller converting in place may leave the pixels
    // as they are; the transform itself still converts, within a code of the identity.
    bool isIdentity() const { return m_identity; }

protected:
    // Keeps the first count profiles of the chain and the flags word.
    void setChain(const QSharedPointer<ICCProfile> *chain, int count, int flags);

    QSharedPointer<ICCProfile> m_chain[kMaxChainProfiles];
    int m_count = 0;
    int m_flags = 0;
    // Set by the manager before it hands the transform out; never changed afterwards.
    bool m_identity = false;
    // Set while a user holds a transform that is not shared. A flag rather than a lock: it is
    // only ever tested without waiting, and the user may release it from another thread.
    std::atomic<bool> m_inUse{false};

    friend class ICCManager;
};
