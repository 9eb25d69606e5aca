#pragma once

// The Python model of the colour tools (colour_tools_model.py beside this file) and the shipped
// pictures the colour tools' screenshots show.

#include "SpawnedTool.h"
#include "ToolsTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace colourtoolstest {

inline bool modelAvailable()
{
    static const bool available = [] {
        const lumoratest::ToolResult probe = lumoratest::spawnTool(
                QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import numpy, colorsys")}, {}, 60000);
        return probe.finished && probe.exitCode == 0;
    }();
    return available;
}

inline QJsonObject askModel(const QJsonObject &request)
{
    const lumoratest::ToolResult model = lumoratest::spawnTool(
            QStringLiteral("/usr/bin/python3"), {QStringLiteral(LUMORA_TOOLS_TEST_DIR "/colour_tools_model.py")},
            QJsonDocument(request).toJson(QJsonDocument::Compact), 120000);
    EXPECT_TRUE(model.finished);
    EXPECT_EQ(model.exitCode, 0) << model.err.toStdString();
    return QJsonDocument::fromJson(model.out).object();
}

// Globals on a temporary folder whose system home holds the shipped pictures.
class ColourToolsTest : public toolstest::ToolsTest
{
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        QDir().mkpath(systemHome() + QStringLiteral("/images"));
        const QDir source(QStringLiteral(LUMORA_SOURCE_IMAGES_DIR));
        for (const QString &name : source.entryList({QStringLiteral("*.svg")}, QDir::Files))
            QFile::copy(source.filePath(name), systemHome() + QStringLiteral("/images/") + name);
    }
};

} // namespace colourtoolstest
