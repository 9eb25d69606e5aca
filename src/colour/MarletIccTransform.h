#pragma once

#include "ICCTransform.h"
#include "TonnixParam.h"

#include <QSharedPointer>

#include <memory>
#include <mutex>

// The program's own transform between two matrix-and-curve RGB profiles: the source's tone
// tables to linear, one 3 x 3 matrix between the linear spaces, the destination's tone tables
// back. It needs no colour engine to apply, builds nothing but a matrix (the tables live in the
// profiles' parameters and are built once per profile), and is shared: any number of threads
// apply it at once, and releaseTransform() does nothing.
//
// Both sample forms run on the profiles' 16-bit tables, planar 16-bit images through the planar
// matrix kernels, QImage pixels through the 8-bit kernel over 16-bit tables, so both stay close
// to an exact conversion in the darks.
class MarletIccTransform final : public ICCTransform
{
public:
    // Accepts two RGB matrix-and-curve profiles whose parameters and tables can be built (and
    // whose source is no ERIMM profile, which converts through its own table), for
    // planar 16-bit samples or QImage pixels, in any intent but absolute colorimetric; refuses
    // everything else with MError 1031 "MarletCMS: Unsupported Transform".
    MarletIccTransform(const QSharedPointer<ICCProfile> *profiles, int count, int flags);
    ~MarletIccTransform() override;

    // Planar 16-bit images of three or more channels, every strip with its pads; false for others.
    bool Apply(MImage *image, volatile bool &cancel, int, int, bool, int) override;
    // A planar 8-bit image of three channels and one strip into a planar 16-bit one of the same
    // size and pad, in one pass through a 256-entry table of each code's linear value; false for
    // other images. An active size limits the conversion as ICCTransform says.
    bool ApplyFrom8(const MImage *source, MImage *target, const QSize &active = QSize()) override;
    // A planar 16-bit image of three channels and one strip into a planar 8-bit one of the same
    // size and pad: the matrix as Apply takes it, its 16-bit result looked up in a table of the
    // destination curves' nearest 8-bit codes (built from the destination profile on the first
    // call, 64 KB a curve); false for other images or a destination whose curves give no table.
    bool ApplyTo8(const MImage *source, MImage *target, const QSize &active = QSize()) override;
    // Not supported (a programming error): the constructor refuses the flags that would need it.
    bool ApplyToQImage(MImage *source, QImage *target, volatile bool &cancel, int, int, bool, int subImage) override;
    // 32-bit QImage pixels, the whole picture; alpha is kept. False for a set cancel flag or a
    // strip other than 0, as for every transform.
    bool ApplyToQImage(QImage *image, volatile bool &cancel, int, int, bool, int subImage) override;
    // Not supported (a programming error).
    bool Apply8(MImage *image, uint8_t *buffer, int, volatile bool &cancel, int, int, bool, int) override;

    int getType() const override;
    bool sharedTransforms() const override;
    void releaseTransform() override;

    // The kernel combination, 0 to 5: 0 linear source into one table, 1 linear source into
    // three tables, then (source tables, destination tables) (1, 1) 2, (3, 1) 3, (1, 3) 4,
    // (3, 3) 5.
    int kind() const { return m_kind; }
    const FMatrixType &matrix() const { return m_matrix; }
    // Whether the destination's tables give every code back (a linear working space), so that
    // the planar forms leave them out.
    bool identityOutput() const { return m_identityOut; }

private:
    FMatrixType m_matrix{};
    int m_kind = 0;
    // The source's 16-bit encoded-to-linear tables (null for a linear source) and the
    // destination's linear-to-encoded ones. They belong to the profiles, which the chain keeps.
    const uint16_t *m_gammaIn = nullptr;
    const uint16_t *m_gammaOut = nullptr;
    bool m_identityOut = false;
    // The linear value of each 8-bit code, per channel, as the planar kernels decode its widening.
    float m_linear8[3][256]{};
    // The destination's encoding to 8 bits of each 16-bit linear code, one table per destination
    // table; built by the first ApplyTo8 (null when the curves give none).
    const uint8_t *encoding8() const;
    QSharedPointer<ICCProfile> m_destination;
    mutable std::once_flag m_encoding8Once;
    mutable std::unique_ptr<uint8_t[]> m_encoding8;
};
