// The start-up's batch output hooks: the external editor's stored settings reach the round-trip
// queue's output when the editor is made and whenever they are stored again.

#include "BatchOutputSetup.h"

#include "ExternalEditor.h"
#include "GlobalsTestSupport.h"
#include "OutputFormat.h"
#include "RoundtripQueue.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Traces two rounds through one output: the stored pair of colour space 2 and 240 dpi when the
// editor is made, then format 1, colour space 3 and 300 dpi when settings are stored again.
TEST(BatchOutputSetup, EditorSettingsReachTheRoundTrip)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("ExternalEditor/colorSpace"), 2);
        settings.setValue(QStringLiteral("ExternalEditor/dpi"), 240);
    }
    // The inner scope has already destroyed the writing QSettings, so both values are on disk
    // before the globals open the file.
    lumoratest::ScopedGlobals scoped(file);
    installBatchOutputHooks();
    // The pointer is taken once and read after both rounds, so the settings must change this
    // output in place.
    const auto *output = static_cast<const FileOutputFormat *>(RoundtripQueue::instance()->outputs().first());

    ExternalEditor editor;
    EXPECT_EQ(output->m_fileFormat, int(OutputFormat::Tiff16));
    EXPECT_EQ(output->m_tiffDpi, 240);
    EXPECT_EQ(output->m_outputProfilePath.qstring(), QStringLiteral("ProPhotoRGB.icm"));

    ExternalEditor::EditorSettings rendering;
    rendering.setFormat(1);
    rendering.setColorSpace(3);
    rendering.setDpi(300);
    editor.setSettings(rendering);
    EXPECT_EQ(output->m_fileFormat, int(OutputFormat::Tiff8));
    EXPECT_EQ(output->m_tiffDpi, 300);
    EXPECT_EQ(output->m_outputProfileName.qstring(), QStringLiteral("L-Star RGB"));
    EXPECT_EQ(output->m_outputProfilePath.qstring(), QStringLiteral("LStar-RGB.icc"));
    // The hooks outlive the editor; empty ones keep later tests from reaching the queue.
    ExternalEditor::hooks() = ExternalEditor::Hooks();
}

} // namespace
