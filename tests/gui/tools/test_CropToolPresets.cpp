// The crop panel's presets: the combo from the presets file, the current crop saved under a name
// asked through the prompter, and a save that cannot replace the file.

#include "CropPanelTestSupport.h"

#include "LockedFolder.h"
#include "ScriptedPrompter.h"

using namespace croppaneltest;

namespace croppresetstest {

// Adds two readers to the shared fixture, one for the presets file and one for the combo, so each
// test can compare what is stored with what is shown.
class CropPresets : public CropPanelTest
{
protected:
    // The marker text tells a file that cannot be opened from an empty one, which would both be
    // empty bytes otherwise.
    QByteArray fileBytes() const
    {
        QFile file(presetsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Reads the fixture's current panel through m_panel, so a panel must have been made first.
    QStringList comboTexts() const
    {
        QStringList texts;
        for (int i = 0; i < m_panel->presetsCombo()->count(); ++i)
            texts << m_panel->presetsCombo()->itemText(i);
        return texts;
    }
};

} // namespace croppresetstest

using namespace croppresetstest;

TEST_F(CropPresets, AMissingFileGivesCustomOnly)
{
    CropToolWidget &panel = panelOn(image(QSize(64, 48)));
    EXPECT_EQ(comboTexts(), QStringList{QStringLiteral("Custom")});
    EXPECT_EQ(panel.presetsCombo()->itemData(0).toString(), QStringLiteral("Custom;0;0;1;Size"));
    // False means that there was no file to read. One bad line is not such a failure: the reload
    // below returns true and just leaves that line out.
    EXPECT_FALSE(panel.reloadSettings());
    EXPECT_FALSE(QFile::exists(presetsPath())) << "reading makes no file";

    // 2.0 and 3.00 come back as 2 and 3 in the item data, so the entry holds the numbers and not
    // the text of the line.
    writePresets("2x3;2.0;3.00;300;Aspect\nbad line\n");
    EXPECT_TRUE(panel.reloadSettings());
    EXPECT_EQ(comboTexts(), QStringList({QStringLiteral("Custom"), QStringLiteral("2x3")}));
    EXPECT_EQ(panel.presetsCombo()->itemData(1).toString(), QStringLiteral("2x3;2;3;300;Aspect"));
}

// Names are asked again while taken (in any case, Custom too) or holding a ";"; the one given is
// stored trimmed, and the file is written in combo order with the numbers normalised.
TEST_F(CropPresets, SavingTheCropAsksForAFreeName)
{
    writePresets("2x3;2.00;3;300;Aspect\n");
    CropToolWidget &panel = panelOn(image(QSize(1600, 1200), pixelCrop({800.6, 600.2}, true)));
    lumoratest::ScriptedPrompter prompter;
    // The answers are used up in this order. The first four are refused, each leading to another
    // question, and the fifth is accepted, so five questions are expected below.
    for (const char *answer : {"Custom", "custom", "2X3", "a;b", " Wide "})
        prompter.scriptText(QString::fromUtf8(answer));
    QTest::mouseClick(panel.savePresetButton(), Qt::LeftButton);
    settleAll();
    // The question shows 800.6 x 600.2 cut to whole pixels, 800x600, while the file keeps the
    // fractions. Rounding would have shown 801.
    const QString taken = QStringLiteral("Crop Preset Name: That name is already in the list. Please enter a different name. [800x600]");
    EXPECT_EQ(prompter.textQuestions(),
              QStringList({QStringLiteral("Crop Preset Name: Enter a name for the crop preset [800x600]"), taken, taken, taken,
                           taken}));
    EXPECT_EQ(comboTexts(), QStringList({QStringLiteral("Custom"), QStringLiteral("2x3"), QStringLiteral("Wide")}));
    EXPECT_EQ(panel.presetsCombo()->currentText(), QStringLiteral("Wide"));
    // Custom is the combo's own entry and is not written. The old line is rewritten too, from 2.00
    // to 2.
    EXPECT_EQ(fileBytes(), QByteArray("2x3;2;3;300;Aspect\nWide;800.6;600.2;1;Size\n"));
    EXPECT_TRUE(captions().isEmpty()) << "naming the crop does not change it";
}

TEST_F(CropPresets, CancelOrABlankNameAddsNothing)
{
    writePresets("2x3;2;3;300;Aspect\n");
    CropToolWidget &panel = panelOn(image(kLandscape, aspectCrop({2, 3}, 1000)));
    // An empty optional stands for a cancelled prompt; the blanks are an answer that trims to
    // nothing. Both must end the asking, even after a refused name.
    for (const std::optional<QString> &last : {std::optional<QString>(), std::optional<QString>(QStringLiteral("   "))}) {
        lumoratest::ScriptedPrompter prompter;
        prompter.scriptText(QStringLiteral("2x3"));
        prompter.scriptText(last);
        panel.saveCropPreset();
        // An aspect crop is shown as a ratio with two decimals, unlike the pixel form 800x600.
        EXPECT_EQ(prompter.textQuestions().value(0), QStringLiteral("Crop Preset Name: Enter a name for the crop preset [2.00 : 3.00]"));
        EXPECT_EQ(comboTexts(), QStringList({QStringLiteral("Custom"), QStringLiteral("2x3")}));
        EXPECT_EQ(fileBytes(), QByteArray("2x3;2;3;300;Aspect\n"));
    }
}

TEST_F(CropPresets, ASaveThatCannotReplaceTheFileKeepsItAndSaysSo)
{
    writePresets("2x3;2;3;300;Aspect\n");
    CropToolWidget &panel = panelOn(image(QSize(640, 480), pixelCrop({320, 200}, true)));
    lumoratest::ScriptedPrompter prompter;
    prompter.scriptText(QStringLiteral("Web"));
    {
        // The lock lasts for this block only, so the folder is open again before the file is read
        // and the fixture is torn down.
        lumoratest::LockedFolder locked(pathOf(QStringLiteral("home/locale/en")));
        if (!locked.locked())
            GTEST_SKIP() << "the folder cannot be locked here";
        panel.saveCropPreset();
    }
    EXPECT_EQ(fileBytes(), QByteArray("2x3;2;3;300;Aspect\n"));
    // Has to stop on a mismatch, because the next line takes the first warning.
    ASSERT_EQ(prompter.warnings().size(), 1);
    EXPECT_TRUE(prompter.warnings()[0].startsWith(QStringLiteral("Crop Presets: The crop presets could not be saved")));
    // The combo and the file differ on purpose here: a failed save does not take the new entry
    // back.
    EXPECT_EQ(comboTexts().last(), QStringLiteral("Web")) << "the preset stays for this run";
}
