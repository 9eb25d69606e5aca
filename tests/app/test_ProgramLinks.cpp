// The program takes every layer into its process, so the registrations that layers make while
// they load (camera readers, the binning and demosaic hooks, allocators) are all in place.
#include "CameraReaderFactory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

TEST(ProgramLinks, TheProgramNeedsEveryLayerDirectly)
{
    if (!lumoratest::haveTool(QStringLiteral("readelf")))
        GTEST_SKIP() << "readelf is not installed";
    const QString program = QStringLiteral(LUMORA_PROGRAM);
    const QString dynamic = QString::fromUtf8(lumoratest::runTool(QStringLiteral("readelf"), {QStringLiteral("-d"), program}));
    const QStringList layers = QFileInfo(program).dir().entryList({QStringLiteral("liblumora_*.so")}, QDir::Files);
    ASSERT_GE(layers.size(), 20);
    for (const QString &layer : layers) {
        SCOPED_TRACE(layer.toStdString());
        EXPECT_TRUE(dynamic.contains(QStringLiteral("[") + layer + QStringLiteral("]")));
    }
}

TEST(ProgramLinks, MakerReadersRegisteredWhileLoading)
{
    QStringList makers;
    for (CameraReaderFactoryInstance *factory : CameraReaderFactory::orderedFactories()) {
        if (!factory->maker().isEmpty())
            makers << factory->maker().qstring();
    }
    EXPECT_GE(makers.size(), 4) << makers.join(u' ').toStdString();
    EXPECT_TRUE(CameraReaderFactory::supportedExtension(MString("x.DNG")));
}

} // namespace
