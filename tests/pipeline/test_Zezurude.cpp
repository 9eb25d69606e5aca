// The shared pixel routines: the sample conversions and their SSE twins, the exposure multiply,
// the desaturation of blacks and the spline folding against a NumPy model of their formulas, and
// the sRGB tables against IEC 61966-2-1.

#include "ColourTestSupport.h"
#include "MImage.h"
#include "Spline.h"
#include "TestSupport.h"
#include "CGammaLut.h"
#include "Zezurude.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

// Sample arrays starting at a chosen distance from a 16-byte boundary.
template<typename T>
class Samples
{
public:
    // The buffer has 16 spare elements. Reaching the wanted offset takes at most 7 steps of
    // uint16_t or 3 of float, so count samples fit behind m_data with room left over. All elements
    // start at zero.
    Samples(size_t count, size_t misalignment) : m_store(count + 16, T())
    {
        uintptr_t at = reinterpret_cast<uintptr_t>(m_store.data());
        // The misalignment counts elements, not bytes: 1 means 2 bytes past a 16-byte boundary for
        // uint16_t and 4 bytes for float. Stepping by whole elements keeps the pointer aligned for
        // T.
        while (at % 16 != misalignment * sizeof(T) % 16)
            at += sizeof(T);
        m_data = reinterpret_cast<T *>(at);
    }
    T *data() { return m_data; }
    T &operator[](size_t i) { return m_data[i]; }

private:
    // m_data points into this buffer, so it must keep its size after the constructor.
    std::vector<T> m_store;
    T *m_data;
};

// Passes the samples to the Python reference as a raw file without a header, in the machine's byte
// order, with the parameters as compact JSON on the command line. The output's length sets the
// size of the result, so a reference that returns too few or too many words fails the caller's
// comparison.
std::vector<uint16_t> run(const QString &python, const char *mode, const std::vector<uint16_t> &samples,
                          const QJsonObject &parameters)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.raw")), out = dir.filePath(QStringLiteral("out.raw"));
    lumoratest::writeBytes(in, QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * 2)));
    colourtest::runTool(python, {lumoratest::dataFile(QStringLiteral("pipeline/pixel_reference.py")), QLatin1String(mode),
                                 in, out, QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))});
    const QByteArray bytes = lumoratest::readBytes(out);
    std::vector<uint16_t> result(size_t(bytes.size()) / 2);
    std::memcpy(result.data(), bytes.constData(), result.size() * 2);
    return result;
}

// Copies whole planes, pads included, so comparing two results also compares the pads.
std::vector<uint16_t> wordsOf(const MImage &image)
{
    const size_t count = size_t(image.planeWords() * image.numChannels());
    return std::vector<uint16_t>(image.data16(), image.data16() + count);
}

// Both bounds are inclusive. A fixed seed gives the same image on every run with one standard
// library; the standard does not fix how the distribution maps the generator's numbers, so another
// library may give other pixels.
void fillRandom(MImage &image, uint32_t seed, int low = 0, int high = 65535)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(low, high);
    for (std::ptrdiff_t i = 0; i < image.planeWords() * image.numChannels(); ++i)
        image.data16()[i] = uint16_t(value(random));
}

// ThreadSanitizer allows no thread after a fork, and the reference runs in a child process; the
// routines themselves start no threads.
#if defined(__SANITIZE_THREAD__)
#define SKIP_WITHOUT_NUMPY(python)                                                                 \
    GTEST_SKIP() << "no reference processes under ThreadSanitizer";                               \
    const QString python
#else
// Both forms declare python in the test's own scope, so the code below compiles in either build.
// GTEST_SKIP returns from the test, which is why the checks with fixed numbers stand before the
// macro: they run even without NumPy.
#define SKIP_WITHOUT_NUMPY(python)                                                                 \
    const QString python = colourtest::pythonWithNumpy();                                          \
    if (python.isEmpty())                                                                          \
    GTEST_SKIP() << "python3 with NumPy not installed"
#endif

} // namespace

// Every 16-bit sample through both twins at several scales: the same floats bit for bit, and back
// to the same samples.
TEST(Zezurude, ConversionTwinsAgreeOnEverySampleAndRoundTrip)
{
    constexpr size_t n = 65536;
    Samples<uint16_t> words(n, 0);
    // The counter is wider than a sample: a uint16_t would wrap from 65535 to 0 and the loop would
    // never end.
    for (size_t i = 0; i < n; ++i)
        words[i] = uint16_t(i);
    for (const float scale : {1.0f, 255.0f, 16383.0f, 65535.0f, 0.7f}) {
        SCOPED_TRACE(scale);
        Samples<float> vector(n, 0), scalar(n, 0);
        ZezurudePrivate::convert_16UToF_SIMD(vector.data(), words.data(), scale, n);
        ZezurudePrivate::convert_16UToF_Scalar(scalar.data(), words.data(), scale, n);
        // Comparing bytes is stricter than comparing floats with ==, which takes 0.0 and -0.0 as
        // equal.
        ASSERT_EQ(std::memcmp(vector.data(), scalar.data(), n * sizeof(float)), 0);

        Samples<uint16_t> backVector(n, 0), backScalar(n, 0);
        // Both twins get the same floats, so a difference here can only come from the way back.
        ZezurudePrivate::convert_FTo16U_SIMD(backVector.data(), vector.data(), scale, n);
        ZezurudePrivate::convert_FTo16U_Scalar(backScalar.data(), vector.data(), scale, n);
        ASSERT_EQ(std::memcmp(backVector.data(), backScalar.data(), n * sizeof(uint16_t)), 0);
        // One comparison with the input is enough, as the scalar result has just been shown to
        // equal the vector one.
        ASSERT_EQ(std::memcmp(backVector.data(), words.data(), n * sizeof(uint16_t)), 0);
    }
    // Floats that are no product of a conversion: halves, beyond either end, not numbers.
    std::vector<float> odd;
    // Gives -19.5 to 20.5 in steps of 1. Values halfway between two integers are where rounding
    // modes part: 2.5 goes to 2 when ties go to even, but to 3 when they go up.
    for (int i = -20; i <= 20; ++i)
        odd.push_back(float(i) + 0.5f);
    // Floats just below 65536 are 1/256 apart, so 65535.49f stays below 65535.5f and the pair
    // tests both sides of the last rounding step.
    for (const float v : {-3.0f, -0.4f, 65534.5f, 65535.49f, 65535.5f, 70000.0f, 1e30f, -1e30f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()})
        odd.push_back(v);
    Samples<float> source(odd.size(), 0);
    std::copy(odd.begin(), odd.end(), source.data());
    Samples<uint16_t> vector(odd.size(), 0), scalar(odd.size(), 0);
    ZezurudePrivate::convert_FTo16U_SIMD(vector.data(), source.data(), 1.0f, odd.size());
    ZezurudePrivate::convert_FTo16U_Scalar(scalar.data(), source.data(), 1.0f, odd.size());
    // Only agreement is checked here; the results expected for ties, overflow and NaN are spelled
    // out in ConversionCases.
    for (size_t i = 0; i < odd.size(); ++i)
        EXPECT_EQ(vector[i], scalar[i]) << odd[i];
}

TEST(Zezurude, ConversionCases)
{
    struct ToWords {
        float value, scale;
        uint16_t expected;
    };
    // Ties go to the even neighbour: 2.5 to 2, 3.5 to 4, and 0.5 x 65535 = 32767.5 to 32768. The
    // limit applies to the scaled result and not to the input, so 2.0 x 16383 gives 32766. NaN
    // gives 0.
    const ToWords toWords[] = {
        {2.5f, 1.0f, 2},        {3.5f, 1.0f, 4},          {-3.0f, 1.0f, 0},     {70000.0f, 1.0f, 65535},
        {0.5f, 65535.0f, 32768}, {1.0f, 16383.0f, 16383}, {2.0f, 16383.0f, 32766},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0},
    };
    // The same table runs at both settings through the public functions, so each must give these
    // very numbers and not merely agree with the other.
    for (const int simd : {2, 0}) {
        Zezurude::setSimdVersion(simd);
        for (const ToWords &c : toWords) {
            SCOPED_TRACE(testing::Message() << "simd " << simd << ": " << c.value << " x " << c.scale);
            // Nine copies, so that the vector path converts a whole block.
            Samples<float> source(9, 0);
            Samples<uint16_t> words(9, 0);
            for (size_t i = 0; i < 9; ++i)
                source[i] = c.value;
            Zezurude::convert_FTo16U(words.data(), source.data(), c.scale, 9);
            for (size_t i = 0; i < 9; ++i)
                EXPECT_EQ(words[i], c.expected) << i;
        }
        Samples<uint16_t> words(8, 0);
        Samples<float> floats(8, 0);
        for (size_t i = 0; i < 8; ++i)
            words[i] = 65535;
        Zezurude::convert_16UToF(floats.data(), words.data(), 65535.0f, 8);
        EXPECT_EQ(floats[7], 1.0f);
    }
    // The setting outlives the test, so it goes back to 2 for those that follow. The checks above
    // are all EXPECT, which do not return early, so a failed one cannot skip this line.
    Zezurude::setSimdVersion(2);
}

// Counts around the vector width, aligned and not: every sample converted, none past the end.
TEST(Zezurude, EveryCountConvertsExactlyItsSamples)
{
    std::mt19937 random(5);
    // The range takes in no samples at all, both sides of 8 and of 16, and the remainders between
    // them.
    for (size_t count = 0; count <= 21; ++count) {
        for (const size_t misalignment : {size_t(0), size_t(1)}) {
            SCOPED_TRACE(testing::Message() << count << " samples, misaligned by " << misalignment);
            Samples<uint16_t> words(count + 1, misalignment);
            for (size_t i = 0; i < count; ++i)
                words[i] = uint16_t(random());
            Samples<float> floats(count + 1, misalignment);
            // The element after the last sample is a guard. The word at that index is 0, so
            // converting one sample too many would write 0.0 over the -1.0.
            floats[count] = -1.0f;
            Zezurude::convert_16UToF(floats.data(), words.data(), 1000.0f, count);
            EXPECT_EQ(floats[count], -1.0f);
            Samples<uint16_t> back(count + 1, misalignment);
            // Here an overrun would convert the guard float -1.0, which is limited to 0, and so
            // replace 0xABCD.
            back[count] = 0xABCD;
            Zezurude::convert_FTo16U(back.data(), floats.data(), 1000.0f, count);
            EXPECT_EQ(back[count], 0xABCD);
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(back[i], words[i]) << i;
        }
    }
}

TEST(Zezurude, ExposureMatchesItsFormula)
{
    MImage image(1, 5, 3, 3, 2, true, 1);
    struct Case {
        double ev;
        uint16_t in, out;
    };
    // The result is in x 2^ev, rounded and limited to 65535: 40000 x 2 = 80000 becomes 65535.
    // Halves go up, 1.5 to 2 and 2.5 to 3, unlike the conversions, which take 2.5 to 2.
    const Case cases[] = {{1.0, 40000, 65535}, {1.0, 1000, 2000}, {0.0, 12345, 12345}, {-1.0, 3, 2}, {-1.0, 5, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " at ev " << c.ev);
        // The exposure is applied in place, so the image is filled again for each case.
        image.clear(c.in, c.in, c.in);
        Zezurude::applyExposure(&image, c.ev);
        // Pads included.
        EXPECT_EQ(image.data16()[0], c.out);
        // The very last padded pixel of the third plane. Rows are stepped by rowWords, since a row
        // may take more words in memory than its padded width.
        EXPECT_EQ(image.data16()[2 * image.planeWords() + (image.paddedHeight() - 1) * image.rowWords()
                                 + image.paddedWidth() - 1],
                  c.out);
    }

    SKIP_WITHOUT_NUMPY(python);
    for (const double ev : {-2.5, 0.3, 1.0, 1.7}) {
        SCOPED_TRACE(ev);
        MImage random(1, 61, 17, 3, 2, true, 4);
        fillRandom(random, 11);
        // Taken before the call, which overwrites the image; the reference has to start from the
        // same words.
        const std::vector<uint16_t> before = wordsOf(random);
        Zezurude::applyExposure(&random, ev);
        EXPECT_EQ(wordsOf(random), run(python, "exposure", before, QJsonObject{{"ev", ev}}));
    }
}

TEST(Zezurude, BlackDesaturationMatchesItsFormula)
{
    // Threshold 0.3 and width 1.55: the blend runs from L 196 to L 1208.
    MImage image(1, 4, 1, 3, 2, true, 0);
    // Clears the whole of the planes, so words outside the four pixels set below have a known
    // value too.
    std::fill(image.data16(), image.data16() + 3 * image.planeWords(), uint16_t(0));
    // One L below the blend, one at its start, one inside and one at its end. The a value of 40000
    // lies above the neutral 32768 and the b value of 20000 below it, so a pull towards neutral is
    // tested from both sides.
    const uint16_t L[4] = {100, 196, 700, 1208};
    for (int x = 0; x < 4; ++x) {
        image.data16()[x] = L[x];
        image.data16()[image.planeWords() + x] = 40000;
        image.data16()[2 * image.planeWords() + x] = 20000;
    }
    Zezurude::desaturateBlackLab16(&image, 0.3, 1.55);
    const uint16_t *a = image.data16() + image.planeWords();
    const uint16_t *b = a + image.planeWords();
    EXPECT_EQ(a[0], 32768);
    EXPECT_EQ(b[0], 32768);
    EXPECT_EQ(a[1], 32768) << "at the threshold";
    // Inside the blend only the direction is checked here; the exact values are left to the
    // reference below.
    EXPECT_GT(a[2], 32768);
    EXPECT_LT(a[2], 40000);
    EXPECT_EQ(a[3], 40000) << "at the end, untouched";
    EXPECT_EQ(b[3], 20000);

    SKIP_WITHOUT_NUMPY(python);
    struct Case {
        double threshold, width;
    };
    // Thresholds 0 and 50 change nothing; a width of 0 cuts at the threshold; 25 is limited to 20.
    const Case cases[] = {{0.3, 1.55}, {0.0, 1.55}, {50.0, 1.55}, {2.0, 0.0}, {1.0, 25.0}, {12.5, 3.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << " + " << c.width);
        // A new image for each case, as the routine works in place. The fixed seed gives every
        // case the same starting pixels.
        MImage random(1, 70, 40, 3, 2, true, 2);
        fillRandom(random, 3);
        // Most L values in the dark region, where something happens.
        for (std::ptrdiff_t i = 0; i < random.planeWords(); ++i)
            random.data16()[i] = uint16_t(random.data16()[i] % 20000);
        // Copied after the L values were darkened, so that the reference sees what the routine
        // sees.
        const std::vector<uint16_t> before = wordsOf(random);
        Zezurude::desaturateBlackLab16(&random, c.threshold, c.width);
        EXPECT_EQ(wordsOf(random),
                  run(python, "desaturate", before, QJsonObject{{"threshold", c.threshold}, {"width", c.width}}));
    }
}

TEST(Zezurude, SplineGoesInFrontOfTheCurve)
{
    // Through the diagonal, the curve is unchanged.
    Spline identity;
    const double ends[2] = {0.0, 1.0};
    // One array serves as both x and y, which puts the knots at (0, 0) and (1, 1).
    identity.init(2, ends, ends);
    std::vector<uint16_t> curve{0, 1000, 30000, 65535};
    const std::vector<uint16_t> unchanged = curve;
    Zezurude::preApplySplineToCurve16(identity, curve.data(), int(curve.size()));
    EXPECT_EQ(curve, unchanged);

    SKIP_WITHOUT_NUMPY(python);
    struct Case {
        std::vector<double> xs, ys;
        int points;
    };
    const Case cases[] = {
        {{0.0, 0.25, 0.5, 1.0}, {0.0, 0.4, 0.6, 1.0}, 256},
        {{0.0, 0.3, 0.7, 1.0}, {0.1, 0.05, 0.9, 1.2}, 1024}, // beyond both ends of the range
        {{0.0, 1.0}, {1.0, 0.0}, 2},
    };
    // One generator runs through all cases, so each gets other values. The curves are not
    // monotonic, and large jumps between neighbours make an error in position show up as a large
    // error in value.
    std::mt19937 random(17);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.points);
        Spline spline;
        spline.init(int(c.xs.size()), c.xs.data(), c.ys.data());
        std::vector<uint16_t> values(size_t(c.points));
        for (uint16_t &v : values)
            v = uint16_t(random());
        const std::vector<uint16_t> before = values;
        Zezurude::preApplySplineToCurve16(spline, values.data(), c.points);
        QJsonArray xs, ys;
        for (size_t i = 0; i < c.xs.size(); ++i) {
            xs.append(c.xs[i]);
            ys.append(c.ys[i]);
        }
        EXPECT_EQ(values, run(python, "spline", before, QJsonObject{{"xs", xs}, {"ys", ys}}));
    }
}

TEST(Zezurude, SrgbTablesAreBuiltOnceAndFollowTheStandard)
{
    // Each thread writes its own element, and both are read only after the joins, so the test
    // itself adds no data race to the one it provokes in sRgbLut().
    const CGammaLut *tables[2] = {};
    std::thread first([&] { tables[0] = Zezurude::sRgbLut(); });
    std::thread second([&] { tables[1] = Zezurude::sRgbLut(); });
    first.join();
    second.join();
    ASSERT_NE(tables[0], nullptr);
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_EQ(ZezurudePrivate::sRgbLutBuilds(), 1);
    ASSERT_TRUE(tables[0]->isBuilt());
    EXPECT_EQ(Zezurude::sRgbLut(), tables[0]);
    EXPECT_EQ(ZezurudePrivate::sRgbLutBuilds(), 1);

    // IEC 61966-2-1: encoded = 12.92 L below 0.0031308, else 1.055 L^(1/2.4) - 0.055.
    const auto encode = [](double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055; };
    // The inverse of encode. Its limit is the encoded value of the other one: 12.92 x 0.0031308 is
    // about 0.04045.
    const auto decode = [](double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); };
    int worstGamma = 0, worstDegamma = 0;
    for (int i = 0; i < 65536; ++i) {
        const double v = i / 65535.0;
        // Adding 0.5 before the cut to int rounds the deviation to whole steps: 1.4 counts as 1
        // and passes, 1.5 counts as 2 and fails. Keeping the worst gives one failure instead of
        // thousands.
        worstGamma = std::max(worstGamma, int(std::abs(tables[0]->gammaLut()[i] - encode(v) * 65535.0) + 0.5));
        worstDegamma = std::max(worstDegamma, int(std::abs(tables[0]->deGammaLut()[i] - decode(v) * 65535.0) + 0.5));
    }
    EXPECT_LE(worstGamma, 1);
    EXPECT_LE(worstDegamma, 1);
    // The tolerance above would let 65534 pass for white, so the ends are checked exactly.
    EXPECT_EQ(tables[0]->gammaLut()[65535], 65535);
    EXPECT_EQ(tables[0]->deGammaLut()[0], 0);
}
