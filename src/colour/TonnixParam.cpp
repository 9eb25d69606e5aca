/*
 * Turns an ICC profile into the numbers the colour arithmetic reads: a white point, a matrix pair
 * and up to four blocks of tone tables. Init takes the matrices from a Little CMS transform and
 * the 16-bit gamma tables from the reversed tone curves; InitInverseGamma and Init8bitGamma add
 * the other tables and must follow it, because Init frees every block. The builders get their
 * curves from ToneCurves, which also decides between one shared table and three. They all share
 * nGammaLuts, which fixes the size of each block and so what a deep copy reads. gammaLutCL makes
 * the OpenCL copy on demand under a lock.
 */
#include "TonnixParam.h"

#include "CLManager.h"
#include "MAssert.h"
#include "ProfileFileReader.h"

#include <QDebug>
#include <QString>


#include <algorithm>
#include <cstring>

namespace {

constexpr int kEntries16 = 65536;
constexpr int kEntries8 = 256;

// The profile's three tone curves, and their reversals when Little CMS can make them.
class ToneCurves
{
public:
    // Leaves at the first missing tag with m_present still false and no reversal made, so callers
    // must ask present() before they use a curve.
    explicit ToneCurves(cmsHPROFILE profile)
    {
        const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        for (int k = 0; k < 3; ++k) {
            // The profile keeps ownership of what cmsReadTag returns, so this object must not
            // outlive the open profile.
            m_forward[k] = static_cast<const cmsToneCurve *>(cmsReadTag(profile, tags[k]));
            if (!m_forward[k])
                return;
        }
        m_present = true;
        for (int k = 0; k < 3; ++k) {
            // A tabulated curve is reversed from its 16-bit table alone (a search per output
            // sample, the dearest part of a profile's tables), so a curve with the table of one
            // reversed before takes a copy of that reversal.
            for (int j = 0; j < k && !m_reversed[k]; ++j) {
                if (m_reversed[j] && (m_forward[j] == m_forward[k] || (tabulated(m_forward[j]) && tabulated(m_forward[k])
                                                                        && sameTables(m_forward[j], m_forward[k]))))
                    m_reversed[k] = cmsDupToneCurve(m_reversed[j]);
            }
            // Still null when no earlier curve matched or the duplication failed. If the reversal
            // fails too, the entry stays null and reversible() reports it.
            if (!m_reversed[k])
                m_reversed[k] = cmsReverseToneCurve(m_forward[k]);
        }
    }
    ~ToneCurves()
    {
        // Only the reversals are freed here; the forward curves belong to the profile.
        for (cmsToneCurve *curve : m_reversed)
            if (curve)
                cmsFreeToneCurve(curve);
    }
    // A copy would free the same reversals a second time.
    ToneCurves(const ToneCurves &) = delete;
    ToneCurves &operator=(const ToneCurves &) = delete;

    bool present() const { return m_present; }
    bool reversible() const { return m_reversed[0] && m_reversed[1] && m_reversed[2]; }
    const cmsToneCurve *curve(int k, bool reverse) const { return reverse ? m_reversed[k] : m_forward[k]; }

    // One table serves all channels only when the curves agree at every 16-bit input in both
    // directions: the gamma and the inverse gamma tables of a space must come in equal numbers,
    // and curves of different forms can agree one way and not the other.
    bool allEqual() const
    {
        // Needs three present curves. Without all three reversals only the forward direction can
        // be compared.
        if (!agree(m_forward))
            return false;
        return !reversible() || agree(m_reversed);
    }

private:
    template <typename Curves> static bool agree(const Curves &curves)
    {
        // Little CMS evaluates a curve at 16 bits from its 16-bit table alone, so curves with equal
        // tables agree at every input without evaluating them: a profile's three curves usually
        // are one curve, and the loop below cost 3 to 10 ms of every develop's first tile.
        if (sameTables(curves[0], curves[1]) && sameTables(curves[0], curves[2]))
            return true;
        // Reached when the tables differ in length or content. Curves that differ usually stop
        // this early; only curves that agree throughout cost all 65536 steps.
        for (int i = 0; i < kEntries16; ++i) {
            const cmsUInt16Number v = cmsUInt16Number(i);
            const cmsUInt16Number r = cmsEvalToneCurve16(curves[0], v);
            if (cmsEvalToneCurve16(curves[1], v) != r || cmsEvalToneCurve16(curves[2], v) != r)
                return false;
        }
        return true;
    }

    // Not a single parametric segment, which Little CMS would reverse from its parameters.
    static bool tabulated(const cmsToneCurve *curve) { return cmsGetToneCurveParametricType(curve) == 0; }

    static bool sameTables(const cmsToneCurve *a, const cmsToneCurve *b)
    {
        if (a == b)
            return true;
        // The lengths are compared before the contents, so memcmp never reads past the shorter
        // table, and an empty table proves nothing and counts as different.
        const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(a);
        return entries > 0 && entries == cmsGetToneCurveEstimatedTableEntries(b)
            && std::memcmp(cmsGetToneCurveEstimatedTable(a), cmsGetToneCurveEstimatedTable(b),
                           entries * sizeof(cmsUInt16Number)) == 0;
    }

    const cmsToneCurve *m_forward[3] = {nullptr, nullptr, nullptr};
    cmsToneCurve *m_reversed[3] = {nullptr, nullptr, nullptr};
    bool m_present = false;
};

// A curve's nearest level of 0..top at a 16-bit code, from its exact value (0 for a curve that
// gives no number there). Little CMS's own 16-bit evaluation interpolates 4096 samples, which
// near black misses a power curve by up to a few hundred codes.
int curveLevel(const cmsToneCurve *curve, int code, int top)
{
    // The added 0.5 makes the truncation below round to nearest: with top 255 a curve value of 0.5
    // gives 127.5 + 0.5 = 128. The range is tested before the conversion to int, since curves may
    // run below 0 or above 1; a NaN fails the first test and gives 0.
    const double value = double(cmsEvalToneCurveFloat(curve, cmsFloat32Number(code / 65535.0))) * top + 0.5;
    return value > 0.0 ? (value >= top ? top : int(value)) : 0;
}

// A curve's 16-bit code at a 16-bit code.
uint16_t curveCode(const cmsToneCurve *curve, int code)
{
    return uint16_t(curveLevel(curve, code, 65535));
}

// Copies count tables of entries values each into a new block the caller owns. A null source stays
// null, so a kind of table that was never built is not built by copying.
template <typename T> T *copyBlock(const T *source, int count, int entries)
{
    if (!source)
        return nullptr;
    T *block = new T[std::size_t(count) * std::size_t(entries)];
    std::memcpy(block, source, sizeof(T) * std::size_t(count) * std::size_t(entries));
    return block;
}

} // namespace

STonnixParam::STonnixParam() = default;

STonnixParam::STonnixParam(const STonnixParam &other)
{
    // The members start from their defaults, so there is nothing to free, and the copy has its own
    // mutex and no device buffer until its gammaLutCL is called.
    CopyStuff(other);
}

STonnixParam &STonnixParam::operator=(const STonnixParam &other)
{
    // Without this test a self-assignment would free the very tables it is about to copy.
    if (this == &other)
        return *this;
    // CopyStuff overwrites the table pointers without freeing them, so the old blocks have to go
    // first.
    freeTables();
    // A device copy belongs to the tables it was made from.
    releaseDeviceCopy();
    CopyStuff(other);
    return *this;
}

STonnixParam::~STonnixParam()
{
    releaseDeviceCopy();
    freeTables();
}

void STonnixParam::CopyStuff(const STonnixParam &other)
{
    fGamma = other.fGamma;
    bProfileLut = other.bProfileLut;
    bSRGB = other.bSRGB;
    std::copy(std::begin(other.whiteXYZ), std::end(other.whiteXYZ), std::begin(whiteXYZ));
    matXYZToRGB = other.matXYZToRGB;
    matRGBToXYZ = other.matRGBToXYZ;
    nGammaLuts = other.nGammaLuts;
    const bool tables = other.pGammaLut || other.pInvGammaLut || other.p8bitGammaLut || other.p8bitInvGammaLut;
    // The count sets how many bytes are read from each source block, so a wrong one would read
    // past its end or copy too little.
    M_ASSERT(!tables || nGammaLuts == 1 || nGammaLuts == 3, "Only 1 or 3 LUTs are supported.");
    pGammaLut = copyBlock(other.pGammaLut, nGammaLuts, kEntries16);
    pInvGammaLut = copyBlock(other.pInvGammaLut, nGammaLuts, kEntries16);
    p8bitGammaLut = copyBlock(other.p8bitGammaLut, nGammaLuts, kEntries8);
    p8bitInvGammaLut = copyBlock(other.p8bitInvGammaLut, nGammaLuts, kEntries8);
    // Pointers taken over from the other structure would point into its blocks; these are derived
    // again from the new ones.
    setChannelPointers();
}

// Leaves nGammaLuts as it is: operator= takes the new count from the other structure and Init sets
// it to 0 itself.
void STonnixParam::freeTables()
{
    delete[] pGammaLut;
    delete[] pInvGammaLut;
    delete[] p8bitGammaLut;
    delete[] p8bitInvGammaLut;
    pGammaLut = pInvGammaLut = nullptr;
    p8bitGammaLut = p8bitInvGammaLut = nullptr;
    setChannelPointers();
}

void STonnixParam::releaseDeviceCopy()
{
    // The exchange empties the member in the same step, so a buffer is released once and a later
    // gammaLutCL makes a new one.
    if (cl_mem mem = clGammaLut.exchange(nullptr))
        clReleaseMemObject(mem);
}

// Must run after each change of a block or of nGammaLuts, or the channel pointers go stale. With
// three 16-bit tables green starts at entry 65536 and blue at 131072; with one table they are all
// null and the block pointer alone serves.
void STonnixParam::setChannelPointers()
{
    const bool three = nGammaLuts == 3;
    auto split16 = [three](uint16_t *block, uint16_t *&r, uint16_t *&g, uint16_t *&b) {
        const bool set = three && block;
        r = set ? block : nullptr;
        g = set ? block + kEntries16 : nullptr;
        b = set ? block + 2 * kEntries16 : nullptr;
    };
    split16(pGammaLut, pGammaLutR, pGammaLutG, pGammaLutB);
    split16(pInvGammaLut, pInvGammaLutR, pInvGammaLutG, pInvGammaLutB);
    // The 8-bit tables have no red pointer: the block pointer is already the start of the red
    // table.
    auto split8 = [three](uint8_t *block, uint8_t *&g, uint8_t *&b) {
        const bool set = three && block;
        g = set ? block + kEntries8 : nullptr;
        b = set ? block + 2 * kEntries8 : nullptr;
    };
    split8(p8bitGammaLut, p8bitGammaLutG, p8bitGammaLutB);
    split8(p8bitInvGammaLut, p8bitInvGammaLutG, p8bitInvGammaLutB);
}

bool STonnixParam::Init(const QString &path)
{
    QByteArray bytes;
    QString reason;
    if (!ProfileFileReader::read(path, bytes, reason))
        return false;
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!profile) {
        ProfileFileReader::rememberFailure(path, ProfileFileReader::notAProfile());
        return false;
    }
    // The tables and matrices are computed in full inside this call and keep no pointer into the
    // profile, so it can be closed whatever the result.
    const bool ok = Init(profile);
    cmsCloseProfile(profile);
    return ok;
}

bool STonnixParam::Init(void *profile)
{
    if (!profile)
        return false;
    const cmsCIEXYZ *d50 = cmsD50_XYZ();
    whiteXYZ[0] = float(d50->X);
    whiteXYZ[1] = float(d50->Y);
    whiteXYZ[2] = float(d50->Z);

    cmsHPROFILE xyz = cmsCreateXYZProfile();
    if (!xyz)
        return false;
    // Doubles on both sides keep 16-bit rounding out of the matrix.
    cmsHTRANSFORM transform = cmsCreateTransform(profile, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_NOOPTIMIZE);
    // The finished transform no longer needs the XYZ profile, so it is closed before the result is
    // tested and neither path leaks it.
    cmsCloseProfile(xyz);
    if (!transform)
        return false;
    cmsMAT3 toXYZ;
    createMatrix(transform, toXYZ);
    cmsDeleteTransform(transform);
    cmsMAT3 toRGB;
    // A singular matrix ends here, before the members below are written, so the earlier matrices
    // and tables stay in place.
    if (!_cmsMAT3inverse(&toXYZ, &toRGB))
        return false;
    toFMatrix(matRGBToXYZ, toXYZ);
    toFMatrix(matXYZToRGB, toRGB);

    // A second Init starts the tables afresh.
    releaseDeviceCopy();
    // This also drops the inverse and the 8-bit tables, which belonged to the former profile.
    freeTables();
    nGammaLuts = 0;
    int count = nGammaLuts;
    // The count is taken over only with a block; without tone curves nGammaLuts stays 0, which
    // gammaLutCL reads as no tables.
    pGammaLut = static_cast<uint16_t *>(createGammaLut(profile, count, true, true));
    if (pGammaLut)
        nGammaLuts = count;
    setChannelPointers();
    bProfileLut = true;

    // fGamma is only an estimate from the red curve, and cmsEstimateGamma returns -1 when no
    // single power fits within the 0.01 precision. Without a red curve it keeps its former value.
    if (cmsIsTag(profile, cmsSigRedTRCTag)) {
        if (const auto *red = static_cast<const cmsToneCurve *>(cmsReadTag(profile, cmsSigRedTRCTag)))
            fGamma = float(cmsEstimateGamma(red, 0.01));
    }
    return true;
}

bool STonnixParam::InitInverseGamma(void *profile)
{
    // The old table is deleted only once its replacement exists, so after a failed build an
    // earlier table remains and the result is still true.
    int count = nGammaLuts;
    uint16_t *block = static_cast<uint16_t *>(createGammaLut(profile, count, false, true));
    if (block) {
        // The counts match for one profile because allEqual tests both directions; a different
        // profile than the one given to Init could break this.
        M_ASSERT(nGammaLuts == 0 || count == nGammaLuts, "Both Gamma LUTs should have the same number of channels.");
        delete[] pInvGammaLut;
        pInvGammaLut = block;
        nGammaLuts = count;
        setChannelPointers();
    }
    return pInvGammaLut != nullptr;
}

bool STonnixParam::Init8bitGamma(void *profile)
{
    // The reversed curves give the gamma table and the forward ones the inverse gamma table. If
    // the curves cannot be reversed, the second pass still builds its table, but the result is
    // false.
    for (const bool reverse : {true, false}) {
        int count = nGammaLuts;
        uint8_t *block = static_cast<uint8_t *>(createGammaLut(profile, count, reverse, false));
        if (!block)
            continue;
        M_ASSERT(nGammaLuts == 0 || count == nGammaLuts, "Both Gamma LUTs should have the same number of channels.");
        uint8_t *&target = reverse ? p8bitGammaLut : p8bitInvGammaLut;
        delete[] target;
        target = block;
        nGammaLuts = count;
    }
    setChannelPointers();
    return p8bitGammaLut && p8bitInvGammaLut;
}

// Changes no member: the callers store the block and the count. Reversible curves are demanded
// only for gamma tables, so an inverse table can exist without them.
void *STonnixParam::createGammaLut(void *profile, int &count, bool reverse, bool sixteenBit) const
{
    if (!profile)
        return nullptr;
    const ToneCurves curves(static_cast<cmsHPROFILE>(profile));
    if (!curves.present() || (reverse && !curves.reversible()))
        return nullptr;
    const int tables = curves.allEqual() ? 1 : 3;
    if (sixteenBit) {
        auto *block = new uint16_t[std::size_t(tables) * kEntries16];
        for (int k = 0; k < tables; ++k) {
            const cmsToneCurve *curve = curves.curve(k, reverse);
            uint16_t *table = block + std::size_t(k) * kEntries16;
            for (int i = 0; i < kEntries16; ++i)
                table[i] = curveCode(curve, i);
        }
        count = tables;
        return block;
    }
    auto *block = new uint8_t[std::size_t(tables) * kEntries8];
    for (int k = 0; k < tables; ++k) {
        const cmsToneCurve *curve = curves.curve(k, reverse);
        uint8_t *table = block + std::size_t(k) * kEntries8;
        // Multiplying by 257 spreads 0..255 over the whole 16-bit range (255 * 257 = 65535), and
        // dividing by 257 with 0.5 added rounds back. On a straight curve j = 128 reads code
        // 32896, which gives 128 + 0.5 and is cut to 128.
        for (int j = 0; j < kEntries8; ++j)
            table[j] = uint8_t(double(curveCode(curve, 257 * j)) * (1.0 / 257.0) + 0.5);
    }
    count = tables;
    return block;
}

uint8_t *STonnixParam::createEncoding8From16(void *profile, int &count)
{
    if (!profile)
        return nullptr;
    const ToneCurves curves(static_cast<cmsHPROFILE>(profile));
    if (!curves.present() || !curves.reversible())
        return nullptr;
    const int tables = curves.allEqual() ? 1 : 3;
    auto *block = new uint8_t[std::size_t(tables) * kEntries16];
    for (int k = 0; k < tables; ++k) {
        const cmsToneCurve *curve = curves.curve(k, true);
        uint8_t *table = block + std::size_t(k) * kEntries16;
        // Rounds straight from the curve's value to 255 levels, without the 16-bit step in between
        // that createGammaLut's 8-bit tables take.
        for (int i = 0; i < kEntries16; ++i)
            table[i] = uint8_t(curveLevel(curve, i, 255));
    }
    count = tables;
    return block;
}

cl_mem STonnixParam::gammaLutCL() const
{
    // Pairs with the release store below: a thread that sees the handle also sees the finished
    // buffer, without taking the lock. The structure keeps ownership, so callers must not release
    // the handle, and it ends with the next Init, assignment or destruction.
    if (cl_mem existing = clGammaLut.load(std::memory_order_acquire))
        return existing;
    QMutexLocker lock(&clMutex);
    if (!pGammaLut || nGammaLuts == 0)
        return nullptr;
    // Another thread may have made the buffer while this one waited for the lock. The mutex
    // already orders the two, so a relaxed load is enough.
    if (cl_mem existing = clGammaLut.load(std::memory_order_relaxed))
        return existing;
    // Preset to an error so that having no context takes the same failure path as a failed call.
    cl_int status = CL_INVALID_CONTEXT;
    cl_mem mem = nullptr;
    // Without a context (OpenCL off) the call is not made: the loader would dispatch through it.
    if (cl_context context = CLManager::context())
        mem = clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                             std::size_t(nGammaLuts) * kEntries16 * sizeof(uint16_t), pGammaLut, &status);
    if (status != CL_SUCCESS || !mem) {
        qDebug("STonnixParam::gammaLutCL(): OpenCL error: %d", int(status));
        if (mem)
            clReleaseMemObject(mem);
        return nullptr;
    }
    clGammaLut.store(mem, std::memory_order_release);
    return mem;
}

void STonnixParam::toCmsMAT3(cmsMAT3 &out, const FMatrixType &in)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.v[r].n[c] = double(in.m[r][c]);
}

// Narrows to float and clears the fourth number, which toCmsMAT3 ignores.
void STonnixParam::toFMatrix(FMatrixType &out, const cmsMAT3 &in)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = float(in.v[r].n[c]);
        out.m[r][3] = 0.0f;
    }
}

void createMatrix(void *transform, cmsMAT3 &matrix)
{
    // Three pixels, pure red, green and blue, are converted in place, which works because RGB and
    // XYZ pixels are both three doubles. Tone curves that keep 0 and 1 do not affect these inputs,
    // so the results are the columns of the linear matrix.
    double pixels[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), pixels, pixels, 3);
    // Transposes pixels into columns: the Z of green is pixels[3 * 1 + 2] = pixels[5] and goes to
    // row 2, column 1.
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k)
            matrix.v[row].n[k] = pixels[3 * k + row];
}
