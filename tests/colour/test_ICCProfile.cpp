#include "ICCProfile.h"

#include "ICCTestSupport.h"
#include "TonnixParam.h"

#include <gtest/gtest.h>

namespace {

// A profile of an engine without parameters of its own: only a name.
class NamedProfile final : public ICCProfile
{
public:
    explicit NamedProfile(const QString &name) { m_name = MString(name); }
    QByteArray data() const override { return {}; }
    bool load(const MString &, bool) override { return false; }
    bool createDeviceLink(ICCProfile **, int) override { return false; }
    bool loadMem(const MString &, const char *, int) override { return false; }
    bool save(const char *) override { return false; }
    int getType() const override { return 0; }
};

using ICCProfileTest = icctest::IccTest;

// The base builds the parameters from the file the name finds, once; without a file there are
// none, and nothing is read for them.
TEST_F(ICCProfileTest, ParametersFromTheNamedFile)
{
    NamedProfile adobe(QStringLiteral("Adobe.icm"));
    STonnixParam *param = adobe.rgbToXyzParam();
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(adobe.rgbToXyzParam(), param);
    EXPECT_NEAR(param->fGamma, 563.0 / 256.0, 0.01);
    bool read = false;
    EXPECT_TRUE(adobe.readRgbToXyzParam([&](const STonnixParam &p) { read = &p == param; }));
    EXPECT_TRUE(read);

    NamedProfile missing(QStringLiteral("no such profile.icm"));
    EXPECT_EQ(missing.rgbToXyzParam(), nullptr);
    EXPECT_FALSE(missing.readRgbToXyzParam([](const STonnixParam &) { ADD_FAILURE() << "called"; }));
}

} // namespace
