// The closed-form root solver: the described cases in their order, and random well-conditioned
// polynomials of every degree against numpy.roots.

#include "Roots3And4.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <complex>
#include <random>
#include <vector>

namespace {

// The coefficients come lowest power first, so three of them make a quadratic and five a quartic.
// The roots come back in the solver's own order, unsorted, because the described cases check that
// order too. Any other size records a failure and returns no roots.
std::vector<double> solve(const std::vector<double> &c)
{
    double roots[4] = {};
    int count = 0;
    switch (c.size()) {
    case 3: count = SolveQuadric(c.data(), roots); break;
    case 4: count = SolveCubic(c.data(), roots); break;
    case 5: count = SolveQuartic(c.data(), roots); break;
    default: ADD_FAILURE() << "degree " << c.size() - 1;
    }
    return std::vector<double>(roots, roots + count);
}

} // namespace

TEST(Roots3And4, DescribedCasesInTheirOrder)
{
    struct Case {
        std::vector<double> coefficients;
        std::vector<double> roots;
    };
    // Each row gives c0 upwards: {-6, 11, -6, 1} is (x - 1)(x - 2)(x - 3). The order of the
    // expected roots matters, as in 2, 1, 4, 3 for the quartic. A double root of the quadratic is
    // listed once, yet x^4 gives 0 twice, so the count is not simply the number of distinct roots.
    const Case cases[] = {
        {{1, -2, 1}, {1}},
        {{-1, 0, 1}, {1, -1}},
        {{1, 0, 1}, {}},
        {{-5e-10, 0, 1}, {0}}, // the discriminant 5e-10 counts as zero
        {{-6, 11, -6, 1}, {3, 2, 1}},
        {{0, 0, 0, 1}, {0}},
        {{-1, 0, 0, 1}, {1}},
        {{0, 0, 0, 0, 1}, {0, 0}},
        {{24, -50, 35, -10, 1}, {2, 1, 4, 3}},
    };
    for (const Case &c : cases) {
        const std::vector<double> roots = solve(c.coefficients);
        // Must stop the test on a mismatch, since the loop below indexes the expected roots by the
        // solver's count.
        ASSERT_EQ(roots.size(), c.roots.size()) << "degree " << c.coefficients.size() - 1 << ", c0 " << c.coefficients[0];
        for (size_t i = 0; i < roots.size(); ++i)
            EXPECT_NEAR(roots[i], c.roots[i], 1e-9) << "root " << i << " of c0 " << c.coefficients[0];
    }
    // A zero highest coefficient gives no finite answer the callers would take.
    double roots[2] = {};
    // This is 1 + 2x with c2 = 0. Either no roots at all or only infinite or NaN ones pass.
    const double degenerate[3] = {1, 2, 0};
    const int count = SolveQuadric(degenerate, roots);
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE(std::isfinite(roots[i]));
}

// Polynomials made from their roots: real roots in -5 .. 5 at least 0.5 apart, complex pairs at
// least 0.5 off the axis, a leading coefficient of 0.5 .. 2.
TEST(Roots3And4, RandomPolynomialsEqualNumPy)
{
    std::mt19937 random(3415);
    std::uniform_real_distribution<double> position(-5, 5), height(0.5, 3), leading(0.5, 2);
    constexpr int kPerDegree = 10000;
    QJsonArray polynomials;
    std::vector<std::vector<double>> coefficientsOf;
    for (int degree = 2; degree <= 4; ++degree)
        for (int n = 0; n < kPerDegree; ++n) {
            // Degrees 2 and 3 get 0 or 1 complex pair, degree 4 gets 0 to 2; the real roots fill
            // the rest, so a cubic keeps 3 or 1.
            const int pairs = int(random() % unsigned(degree / 2 + 1));
            std::vector<std::complex<double>> roots;
            // Draws again until the new root is far enough from those before it. At most three
            // earlier roots block 1 unit each of the 10 wide range, so the loop ends quickly. The
            // pairs must be added afterwards, or their real parts would block places too.
            while (int(roots.size()) < degree - 2 * pairs) {
                const double r = position(random);
                if (std::all_of(roots.begin(), roots.end(), [&](auto o) { return std::abs(o.real() - r) >= 0.5; }))
                    roots.emplace_back(r, 0);
            }
            for (int p = 0; p < pairs; ++p) {
                const std::complex<double> z(position(random), height(random));
                roots.push_back(z);
                roots.push_back(std::conj(z));
            }
            // Expand a * prod(x - r), highest first, then turn to lowest first.
            std::vector<std::complex<double>> product{leading(random)};
            // With a = 2 and roots 1 and 3 the list grows from {2} to {2, -2} to {2, -8, 6}, which
            // is 2x^2 - 8x + 6.
            for (const auto &r : roots) {
                std::vector<std::complex<double>> next(product.size() + 1);
                for (size_t i = 0; i < product.size(); ++i) {
                    next[i] += product[i];
                    next[i + 1] -= product[i] * r;
                }
                product = next;
            }
            std::vector<double> coefficients;
            QJsonArray json;
            for (auto it = product.rbegin(); it != product.rend(); ++it) {
                // Conjugate pairs cancel the imaginary parts but for rounding, so only the real
                // part is kept.
                coefficients.push_back(it->real());
                json.append(it->real());
            }
            coefficientsOf.push_back(coefficients);
            polynomials.append(json);
        }
    const QStringList lines = lumoratest::numpyScriptLines(QStringLiteral("roots_reference.py"),
                                                           QJsonDocument(polynomials).toJson(QJsonDocument::Compact));
    if (lines.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    ASSERT_EQ(lines.size(), qsizetype(coefficientsOf.size()));
    int wrong = 0;
    for (size_t i = 0; i < coefficientsOf.size(); ++i) {
        std::vector<double> expected;
        // A "-" stands for no real roots. Parsed as a number it would become a false root 0.
        if (lines[qsizetype(i)] != QLatin1String("-"))
            for (const QString &word : lines[qsizetype(i)].split(' '))
                expected.push_back(word.toDouble());
        std::vector<double> roots = solve(coefficientsOf[i]);
        // Only the solver's roots are sorted, so the reference lines have to be in ascending order
        // already.
        std::sort(roots.begin(), roots.end());
        bool same = roots.size() == expected.size();
        // The tolerance is absolute up to 1 and relative above: 1e-7 for a root 0.01, 5e-7 for a
        // root 5. Testing same first keeps the loop from indexing past the shorter list when the
        // counts differ.
        for (size_t k = 0; same && k < roots.size(); ++k)
            same = std::abs(roots[k] - expected[k]) <= 1e-7 * std::max(1.0, std::abs(expected[k]));
        // Every mismatch is counted, but only the first five are printed out of 30000 polynomials.
        if (!same && ++wrong <= 5) {
            ADD_FAILURE() << "degree " << coefficientsOf[i].size() - 1 << " polynomial " << i << ": "
                          << roots.size() << " roots, numpy " << lines[qsizetype(i)].toStdString();
        }
    }
    EXPECT_EQ(wrong, 0);
}
