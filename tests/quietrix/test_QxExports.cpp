/*
 * Checks the C interface from two sides. The built library is inspected with binutils and called
 * through dlsym, which covers its symbol table, its return codes and the error lines it prints.
 * The tuning calls are also made directly on the engine linked into the test, because only there
 * can the stored values be read. One set of names serves both the symbol listing and the lookup by
 * name.
 */
#include "Quietrix.h"

#include "JDenoise.h"
#include "JImageLib.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include <dlfcn.h>


using LoadedLibrary = qxtest::LoadedLibrary;

namespace {

// The listing is compared with this set for equality, so an export that is added, renamed or
// dropped fails the test until the set follows. The order of the names does not matter.
const std::set<std::string> kExports = {
    "QxInit3",         "QxRemoveNoise3",        "QxCleanup3",           "QxRemoveNoise2",
    "QxRemoveNoise",   "QxBuildProfile2",       "QxBuildProfile",       "QxFreeMemory",
    "QxReadProfile",   "QxWriteProfile",        "QxReadProfileSamples2", "QxReadProfileSamples",
    "QxSetStripWidth", "QxSetRowsPerThread",    "QxSetDenoiseLevels"};

} // namespace

TEST(QuietrixLibrary, ExportsExactlyTheFifteenCallsAndNeedsNoQt)
{
    // Each line for a defined symbol has three words, address, kind and name, which is what the
    // loop below reads.
    const qxtest::CommandResult symbols =
        qxtest::runCommand("nm -D --defined-only " + qxtest::quoted(qxtest::libraryPath()) + " 2>/dev/null");
    if (symbols.exitCode != 0)
        GTEST_SKIP() << "nm (binutils) is not available";
    std::set<std::string> names;
    std::istringstream lines(symbols.output);
    std::string address, kind, name;
    while (lines >> address >> kind >> name)
        names.insert(name);
    EXPECT_EQ(names, kExports);

    const qxtest::CommandResult dynamic = qxtest::runCommand("readelf -d " + qxtest::quoted(qxtest::libraryPath()));
    ASSERT_EQ(dynamic.exitCode, 0);
    // Finding libstdc++ shows that the output does list the needed libraries, so the absence of Qt
    // on the next line is not just an empty listing.
    EXPECT_NE(dynamic.output.find("libstdc++"), std::string::npos) << dynamic.output;
    EXPECT_EQ(dynamic.output.find("Qt"), std::string::npos) << dynamic.output;
}

TEST_F(LoadedLibrary, BindsEveryExportByName)
{
    for (const std::string &name : kExports) {
        SCOPED_TRACE(name);
        // The lookup uses the plain name, so an export that lost its C linkage would not be found.
        EXPECT_NE(dlsym(m_handle, name.c_str()), nullptr) << dlerror();
    }
}

TEST_F(LoadedLibrary, InitWithoutProfileBufferFailsButSetsTheHandle)
{
    auto init = bind<QxInit3Function>("QxInit3");
    auto cleanup = bind<QxCleanup3Function>("QxCleanup3");
    const unsigned char buffer[4] = {1, 2, 3, 4};
    const struct {
        const unsigned char *data;
        int size;
    } cases[] = {{nullptr, 16}, {buffer, 0}, {buffer, -5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        void *context = nullptr;
        int result = 0;
        const std::string printed =
            qxtest::captureStdout([&] { result = init(&context, c.data, c.size, nullptr, nullptr, nullptr); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(printed, "Quietrix error: Profile buffer required\n");
        // A failed init still hands over a context the caller must release. The check is fatal
        // because the cleanup below is meant to run on a real handle.
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(cleanup(&context), 0);
        // The handle is nulled, so a second cleanup frees nothing twice.
        EXPECT_EQ(context, nullptr);
        EXPECT_EQ(cleanup(&context), 0);
    }
}

TEST_F(LoadedLibrary, CleanupAndFreeIgnoreNull)
{
    void *context = nullptr;
    EXPECT_EQ(bind<QxCleanup3Function>("QxCleanup3")(&context), 0);
    EXPECT_EQ(bind<QxCleanup3Function>("QxCleanup3")(nullptr), 0);
    bind<QxFreeMemoryFunction>("QxFreeMemory")(nullptr);
}

TEST_F(LoadedLibrary, TuningCallsAnswerAsDocumented)
{
    auto levels = bind<QxSetDenoiseLevelsFunction>("QxSetDenoiseLevels");
    for (int accepted : {2, 5, -1})
        EXPECT_EQ(levels(accepted), 0) << accepted;
    for (int refused : {1, 6, -2})
        EXPECT_EQ(levels(refused), 1) << refused;
    // A strip below one column or no rows per request would never finish: refused.
    for (int width : {3400, 1})
        EXPECT_EQ(bind<QxSetStripWidthFunction>("QxSetStripWidth")(width), 0) << width;
    for (int width : {0, -7})
        EXPECT_EQ(bind<QxSetStripWidthFunction>("QxSetStripWidth")(width), 1) << width;
    for (int rows : {25, 1, -1})
        EXPECT_EQ(bind<QxSetRowsPerThreadFunction>("QxSetRowsPerThread")(rows), 0) << rows;
    for (int rows : {0, -2})
        EXPECT_EQ(bind<QxSetRowsPerThreadFunction>("QxSetRowsPerThread")(rows), 1) << rows;
}

// The stored values, seen in the engine linked into this test: a refused value leaves the one
// set before.
TEST(QuietrixTuning, RefusedValuesKeepTheStoredOnes)
{
    ASSERT_EQ(QxSetDenoiseLevels(3), 0);
    for (int refused : {1, 6, -2, 0, 100}) {
        EXPECT_EQ(QxSetDenoiseLevels(refused), 1);
        EXPECT_EQ(JDenoise::denoise_levels_override, 3) << refused;
    }
    // The stored values outlive this test, so each setting is put back to a neutral value once its
    // refusals are checked.
    ASSERT_EQ(QxSetDenoiseLevels(-1), 0);
    EXPECT_EQ(JDenoise::denoise_levels_override, -1);

    ASSERT_EQ(QxSetStripWidth(500), 0);
    EXPECT_EQ(QxSetStripWidth(0), 1);
    EXPECT_EQ(JImageLib::DenoiseStripWidth, 500);
    ASSERT_EQ(QxSetStripWidth(3400), 0);
    ASSERT_EQ(QxSetRowsPerThread(9), 0);
    EXPECT_EQ(QxSetRowsPerThread(0), 1);
    EXPECT_EQ(JDenoise::rows_per_thread_override, 9);
    ASSERT_EQ(QxSetRowsPerThread(-1), 0);
}
