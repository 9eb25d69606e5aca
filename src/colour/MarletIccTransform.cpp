/*
 * Converts RGB pixels between two matrix-and-curve profiles with table lookups and one matrix. The
 * constructor does the choosing: it refuses what it cannot convert by throwing, then fixes the
 * kernel kind, the tone tables, the matrix and the linear values of the 8-bit codes. The apply
 * methods check the image and pass these on to the kernel the kind selects. After construction
 * only the 8-bit encoding tables are still to be made, once, on the first ApplyTo8, which is why
 * threads can share one object.
 */
#include "MarletIccTransform.h"

#include "ICCProfile.h"
#include "MError.h"
#include "MImage.h"
#include "TonnixConversion.h"
#include "TonnixMatrixKernels.h"

#include <QDebug>
#include <QImage>

#include <lcms2.h>

namespace {

// What the transform needs of one profile's parameters, read while their tables cannot change.
struct SpaceView
{
    float gamma = 0.0f;
    int tables = 0;
    // Pointers into the profile's own tables, not copies, so they are good only while the profile
    // lives.
    const uint16_t *gammaLut = nullptr;
    const uint16_t *inverseGammaLut = nullptr;
    STonnixParam matrices;
};

// Copies only the values named here; the curves stay with the profile. A false result means the
// parameters could not be read, and the constructor then refuses the pair.
bool viewOf(ICCProfile &profile, SpaceView &view)
{
    return profile.readRgbToXyzParam([&view](const STonnixParam &param) {
        view.gamma = param.fGamma;
        view.tables = param.nGammaLuts;
        view.gammaLut = param.pGammaLut;
        view.inverseGammaLut = param.pInvGammaLut;
        view.matrices.matRGBToXYZ = param.matRGBToXYZ;
        view.matrices.matXYZToRGB = param.matXYZToRGB;
    });
}

// The caller passes its own line, so that the error points at the check that failed and not at
// this function.
[[noreturn]] void refuse(const char *reason, int line)
{
    // A refusal with a reason is a broken expectation worth a warning, not a stop.
    if (reason)
        qWarning("%s", reason);
    throw MError(QStringLiteral("MarletCMS: Unsupported Transform"), MError::eUnsupported,
                 QStringLiteral(__FILE__), line);
}

// The kernels of each kind, planar 16-bit and QImage pixels, by their table kinds (none, one or
// three in; one or three out).
struct KindKernels
{
    void (*planar)(MImage *, const FMatrixType &, const uint16_t *, const uint16_t *, int, int, int, int);
    void (*pixels)(QImage *, const FMatrixType &, const uint16_t *, const uint16_t *, int, int);
};

template <int in, int out> constexpr KindKernels kernelsOf()
{
    return {&Tonnix::matrixRgbToRgbPlanar16<in, out>, &Tonnix::matrixRgbToRgbChunky8With16BitTables<in, out>};
}

// The position is the kind, so the order must agree with kInTables, kOutTables,
// kIdentityOutKernels, the kinds table in the constructor and the switch in ApplyTo8. Kind 3, for
// instance, is three source tables into one destination table in all of them.
constexpr KindKernels kKindKernels[6] = {kernelsOf<0, 1>(), kernelsOf<0, 3>(), kernelsOf<1, 1>(),
                                         kernelsOf<3, 1>(), kernelsOf<1, 3>(), kernelsOf<3, 3>()};

using PlanarKernel = void (*)(MImage *, const FMatrixType &, const uint16_t *, const uint16_t *, int, int, int, int);
// The planar kernels of each kind when the destination's tables give every code back.
constexpr PlanarKernel kIdentityOutKernels[6] = {
    &Tonnix::matrixRgbToRgbPlanar16<0, 0>, &Tonnix::matrixRgbToRgbPlanar16<0, 0>, &Tonnix::matrixRgbToRgbPlanar16<1, 0>,
    &Tonnix::matrixRgbToRgbPlanar16<3, 0>, &Tonnix::matrixRgbToRgbPlanar16<1, 0>, &Tonnix::matrixRgbToRgbPlanar16<3, 0>};

// The number of source and destination tables of each kind.
constexpr int kInTables[6] = {0, 0, 1, 3, 1, 3};
constexpr int kOutTables[6] = {1, 3, 1, 1, 3, 3};

// The tables lie one after another, 65536 entries each, so table 2 starts at entry 131072. One
// differing entry settles the answer, and an ordinary curve is usually left after a few steps.
bool givesCodesBack(const uint16_t *tables, int count)
{
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < 65536; ++i)
            if (tables[std::ptrdiff_t(k) * 65536 + i] != i)
                return false;
    return true;
}

} // namespace

MarletIccTransform::MarletIccTransform(const QSharedPointer<ICCProfile> *profiles, int count, int flags)
{
    using namespace iccflags;
    // As in the engine's transform, the 8-bit flag wins over the 16-bit one. Interleaved 16-bit
    // and planar 8-bit flags match neither form and are refused.
    const bool planar16 = !(flags & k8Bit) && (flags & k16Bit) && (flags & kPlanar);
    const bool qtPixels = (flags & k8Bit) && (flags & kQtPixels) && !(flags & kPlanar);
    if (!planar16 && !qtPixels)
        refuse(nullptr, __LINE__);
    if (count != 2 || (flags & kIntentMask) == kAbsoluteColorimetric)
        refuse(nullptr, __LINE__);
    ICCProfile *source = profiles[0].data();
    ICCProfile *destination = profiles[1].data();
    // An ERIMM source converts through its K063 table, which only the engine applies.
    if (!source || !destination || !source->isRgb() || !source->isMatrixOnly() || source->isErimm()
        || !destination->isRgb() || !destination->isMatrixOnly())
        refuse(nullptr, __LINE__);

    SpaceView from, to;
    // Either profile may fail to give parameters. This has to come before the table and gamma
    // tests, which would otherwise read the defaults of SpaceView.
    if (!viewOf(*source, from) || !viewOf(*destination, to))
        refuse(nullptr, __LINE__);
    if (!to.gammaLut)
        refuse("The destination has no gamma tables.", __LINE__);
    // The estimated gamma looks at the red curve only: three different curves are never linear.
    const bool linearSource = from.gamma == 1.0f && from.tables != 3;
    if (linearSource) {
        m_kind = to.tables == 3 ? 1 : 0;
    } else {
        // The source is viewed a second time because initGammaToLinear() provides the
        // encoded-to-linear tables; the pointer from the first view may still be null.
        if (!source->initGammaToLinear() || !viewOf(*source, from) || !from.inverseGammaLut)
            refuse("Initializing the inverse gamma should not fail.", __LINE__);
        // Indexed by source tables, then destination tables: three into one gives kinds[3][1] = 3.
        // Rows and columns 0 and 2 hold -1, and the test on known keeps counts beyond 3 from
        // reading outside the array.
        static const int kinds[4][4] = {{-1, -1, -1, -1}, {-1, 2, -1, 4}, {-1, -1, -1, -1}, {-1, 3, -1, 5}};
        const bool known = (from.tables == 1 || from.tables == 3) && (to.tables == 1 || to.tables == 3);
        m_kind = known ? kinds[from.tables][to.tables] : -1;
        if (m_kind < 0)
            refuse("Oops, we couldn't figure out the type of transform.", __LINE__);
        m_gammaIn = from.inverseGammaLut;
    }
    m_gammaOut = to.gammaLut;
    // A reference of its own, because encoding8() needs the destination's profile bytes long after
    // construction.
    m_destination = profiles[1];
    // Compares up to 196608 entries, so it is done once here and not on each conversion. It needs
    // m_kind to be set already, for the table count.
    m_identityOut = givesCodesBack(m_gammaOut, kOutTables[m_kind]);
    // The table count is a template argument and must be a constant, hence the switch. A linear
    // source has no tables to pass.
    switch (kInTables[m_kind]) {
    case 0: Tonnix::linearOf8BitCodes<0>(nullptr, m_linear8); break;
    case 1: Tonnix::linearOf8BitCodes<1>(m_gammaIn, m_linear8); break;
    default: Tonnix::linearOf8BitCodes<3>(m_gammaIn, m_linear8); break;
    }
    // Keeps both profiles alive, and with them the tables that m_gammaIn and m_gammaOut point
    // into.
    setChain(profiles, 2, flags);
    CTonnixConversion::CreateRgbToRgbMatrix(m_matrix, &from.matrices, &to.matrices);
}

MarletIccTransform::~MarletIccTransform() = default;

bool MarletIccTransform::Apply(MImage *image, volatile bool &, int, int, bool, int)
{
    if (!image || image->isNull() || !image->planer() || image->bytesPerChannel() != 2 || image->numChannels() < 3)
        return false;
    if (m_kind < 0 || m_kind > 5)
        return false;
    // With an identity destination the kernel with no output tables is taken: kind 4 then runs as
    // <1, 0> instead of <1, 3>, which saves three lookups a pixel.
    const PlanarKernel planar = m_identityOut ? kIdentityOutKernels[m_kind] : kKindKernels[m_kind].planar;
    for (int s = 0; s < image->strips(); ++s)
        planar(image->subImages()[s], m_matrix, m_gammaIn, m_gammaOut, 65535, 65535, -1, -1);
    return true;
}

bool MarletIccTransform::ApplyFrom8(const MImage *source, MImage *target, const QSize &active)
{
    if (!source || !target || source->isNull() || target->isNull() || m_kind < 0 || m_kind > 5)
        return false;
    // Exactly three channels and one strip, unlike Apply: source and target are walked together as
    // a pair, so their shapes must agree, pads included.
    const auto fits = [](const MImage &image, int bytes) {
        return image.planer() && image.bytesPerChannel() == bytes && image.numChannels() == 3 && image.strips() == 1;
    };
    if (!fits(*source, 1) || !fits(*target, 2) || source->width() != target->width()
        || source->height() != target->height() || source->pad() != target->pad())
        return false;
    // An empty active size becomes -1 for both sides, the same values Apply passes to convert a
    // strip with its pads.
    const int width = active.isEmpty() ? -1 : active.width(), height = active.isEmpty() ? -1 : active.height();
    // The source curves are already contained in m_linear8, so only the destination's table count
    // is left to choose by, and three cases cover all six kinds.
    if (m_identityOut)
        Tonnix::matrixRgb8ToRgbPlanar16<0>(source, target, m_matrix, m_linear8, nullptr, 65535, width, height);
    else if (kOutTables[m_kind] == 1)
        Tonnix::matrixRgb8ToRgbPlanar16<1>(source, target, m_matrix, m_linear8, m_gammaOut, 65535, width, height);
    else
        Tonnix::matrixRgb8ToRgbPlanar16<3>(source, target, m_matrix, m_linear8, m_gammaOut, 65535, width, height);
    return true;
}

const uint8_t *MarletIccTransform::encoding8() const
{
    // Threads that arrive together wait for one build. A failed build is remembered too: the early
    // returns leave m_encoding8 null, and later calls answer null without trying again.
    std::call_once(m_encoding8Once, [this] {
        const QByteArray bytes = m_destination ? m_destination->data() : QByteArray();
        if (bytes.isEmpty())
            return;
        // Opens a handle of its own from the profile's bytes, so the engine handle the profile may
        // share with other threads is not touched.
        cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
        if (!profile)
            return;
        int count = 0;
        std::unique_ptr<uint8_t[]> tables(STonnixParam::createEncoding8From16(profile, count));
        cmsCloseProfile(profile);
        // The kernel reads as many tables as the 16-bit ones it stands in for.
        if (tables && count == kOutTables[m_kind])
            m_encoding8 = std::move(tables);
    });
    return m_encoding8.get();
}

bool MarletIccTransform::ApplyTo8(const MImage *source, MImage *target, const QSize &active)
{
    if (!source || !target || source->isNull() || target->isNull() || m_kind < 0 || m_kind > 5)
        return false;
    const auto fits = [](const MImage &image, int bytes) {
        return image.planer() && image.bytesPerChannel() == bytes && image.numChannels() == 3 && image.strips() == 1;
    };
    if (!fits(*source, 2) || !fits(*target, 1) || source->width() != target->width()
        || source->height() != target->height() || source->pad() != target->pad())
        return false;
    // Fetched even when m_identityOut is set: a destination that gives 16-bit codes back still
    // needs its table to get down to 8 bits. Without one the target is left unwritten.
    const uint8_t *tables = encoding8();
    if (!tables)
        return false;
    const int width = active.isEmpty() ? -1 : active.width(), height = active.isEmpty() ? -1 : active.height();
    // Both counts are template arguments, so each kind is spelled out; the pairs are those of
    // kInTables and kOutTables. Kinds 0 and 1 decode nothing and pass no source table.
    switch (m_kind) {
    case 0: Tonnix::matrixRgbPlanar16ToRgb8<0, 1>(source, target, m_matrix, nullptr, tables, 65535, width, height); break;
    case 1: Tonnix::matrixRgbPlanar16ToRgb8<0, 3>(source, target, m_matrix, nullptr, tables, 65535, width, height); break;
    case 2: Tonnix::matrixRgbPlanar16ToRgb8<1, 1>(source, target, m_matrix, m_gammaIn, tables, 65535, width, height); break;
    case 3: Tonnix::matrixRgbPlanar16ToRgb8<3, 1>(source, target, m_matrix, m_gammaIn, tables, 65535, width, height); break;
    case 4: Tonnix::matrixRgbPlanar16ToRgb8<1, 3>(source, target, m_matrix, m_gammaIn, tables, 65535, width, height); break;
    default: Tonnix::matrixRgbPlanar16ToRgb8<3, 3>(source, target, m_matrix, m_gammaIn, tables, 65535, width, height); break;
    }
    return true;
}

bool MarletIccTransform::ApplyToQImage(MImage *, QImage *, volatile bool &, int, int, bool, int)
{
    M_ASSERT(false, "Not implemented.");
}

bool MarletIccTransform::ApplyToQImage(QImage *image, volatile bool &cancel, int, int, bool, int subImage)
{
    if (subImage != 0 || cancel || !image || image->depth() != 32)
        return false;
    if (m_kind < 0 || m_kind > 5)
        return false;
    // m_identityOut plays no part here, as the shortcut kernels exist only for planar images. The
    // cancel flag is looked at before the kernel starts and not again.
    kKindKernels[m_kind].pixels(image, m_matrix, m_gammaIn, m_gammaOut, -1, -1);
    return true;
}

bool MarletIccTransform::Apply8(MImage *, uint8_t *, int, volatile bool &, int, int, bool, int)
{
    M_ASSERT(false, "Not implemented.");
}

int MarletIccTransform::getType() const
{
    return kOwnMatrixTransform;
}

// Holds because the apply methods only read the members, and the one late write, in encoding8(),
// is guarded by its once flag. A new member changed while applying would break this.
bool MarletIccTransform::sharedTransforms() const
{
    return true;
}

void MarletIccTransform::releaseTransform()
{
}
