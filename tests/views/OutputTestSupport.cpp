// The catalog tests' helpers (a home with the catalog manager started once per process, test
// catalogs, the sqlite3 program) serve the view tests, which run over versions of a test catalog.
#include "LibraryTestSupport.cpp"

#include "ResourceManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The view tests run frames and tiles on eight CPU workers, as a desktop machine would; the
// scheduler's resources are made once per program, before the first test.
class EightWorkers : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!ResourceManager::cpu())
            lumoratest::keepForProcess(new ResourceManager(8, 2));
    }
};

const auto *const s_eightWorkers = ::testing::AddGlobalTestEnvironment(new EightWorkers);

} // namespace
