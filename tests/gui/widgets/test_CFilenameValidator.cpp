// The file name validator over a real folder: the states of the design's cases, and the repairs,
// numbering until no file of the folder has the name, after the characters are replaced.

#include "CFilenameValidator.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Google Test builds a new fixture object for each test, so each one starts with its own temporary
// folder, and files that one test adds cannot reach another.
class CFilenameValidatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The names are picked to collide. Lower-case portrait.xmp meets the input "Portrait",
        // a_b.xmp is what "a:b" becomes once its colon is replaced, and "Landscape 2.xmp" is a
        // numbered name whose plain form is still free.
        for (const char *name : {"portrait.xmp", "a_b.xmp", "Landscape 2.xmp", "odd<name>.xmp", "noextension"})
            touch(QString::fromLatin1(name));
        // A directory takes up a name just as a file does, so "folder" has to count as taken.
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.xmp")));
    }
    // The ASSERT returns from this helper only: a failed open marks the test as failed, but the
    // caller goes on.
    void touch(const QString &name)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFileInfo folder() const { return QFileInfo(m_dir.path()); }

    QTemporaryDir m_dir;
};

TEST_F(CFilenameValidatorTest, States)
{
    const struct
    {
        const char *input;
        const char *extension;
        QValidator::State state;
    } cases[] = {
        {"", "xmp", QValidator::Intermediate},
        {"Portrait", "xmp", QValidator::Intermediate},
        {"PORTRAIT", "xmp", QValidator::Intermediate},
        {"folder", "xmp", QValidator::Intermediate},
        {"Portrait 2", "xmp", QValidator::Acceptable},
        {".hidden", "xmp", QValidator::Invalid},
        {".", nullptr, QValidator::Invalid},
        {"a<b", "xmp", QValidator::Invalid},
        {"a>b", "xmp", QValidator::Invalid},
        {"a:b", "xmp", QValidator::Invalid},
        {"a\"b", "xmp", QValidator::Invalid},
        {"a/b", "xmp", QValidator::Invalid},
        {"a\\b", "xmp", QValidator::Invalid},
        {"a|b", "xmp", QValidator::Invalid},
        {"a?b", "xmp", QValidator::Invalid},
        {"a*b", "xmp", QValidator::Invalid},
        // A name the folder has already holds back even with a forbidden character.
        {"odd<name>", "xmp", QValidator::Intermediate},
        // Without an extension the candidate is the input itself.
        {"noextension", nullptr, QValidator::Intermediate},
        {"noextension", "xmp", QValidator::Acceptable},
        {"portrait.xmp", nullptr, QValidator::Intermediate},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.input);
        // A null extension in the table becomes a null QString, which stands for a validator
        // without an extension.
        CFilenameValidator validator(nullptr, folder(), row.extension ? QString::fromLatin1(row.extension) : QString());
        QString input = QString::fromLatin1(row.input);
        int position = 0;
        EXPECT_EQ(validator.validate(input, position), row.state);
        // validate() takes its input by reference, so this pins that checking never rewrites the
        // text; changing it is left to fixup().
        EXPECT_EQ(input, QString::fromLatin1(row.input));
    }
}

TEST_F(CFilenameValidatorTest, RepairsReplaceTheCharactersThenNumberUntilTheNameIsFree)
{
    // "Landscape" stays as it is because Landscape.xmp is free, although "Landscape 2.xmp" exists.
    // "a:b" first becomes "a_b", which is taken, and so ends as "a_b 2". In the row of forbidden
    // characters each one gets its own underscore; runs are not merged.
    const struct
    {
        const char *input;
        const char *repaired;
    } cases[] = {
        {"", ""},
        {"Portrait", "Portrait 2"},
        {"Landscape", "Landscape"},
        {"a:b", "a_b 2"},
        {"a/b", "a_b 2"},
        {"x<>:\"/\\|?*", "x_________"},
        {"folder", "folder 2"},
    };
    CFilenameValidator validator(nullptr, folder(), QStringLiteral("xmp"));
    for (const auto &row : cases) {
        SCOPED_TRACE(row.input);
        QString input = QString::fromLatin1(row.input);
        validator.fixup(input);
        EXPECT_EQ(input, QString::fromLatin1(row.repaired));
    }
    // These files appear after the validator was made and used, so it must see the folder as it is
    // at the time of the call. The upper-case XMP shows that the extension is compared without
    // regard to case as well.
    touch(QStringLiteral("Portrait 2.xmp"));
    touch(QStringLiteral("a_b 2.XMP"));
    for (const auto &[input, repaired] : {std::pair{"Portrait", "Portrait 3"}, std::pair{"a:b", "a_b 3"}}) {
        QString text = QString::fromLatin1(input);
        validator.fixup(text);
        EXPECT_EQ(text, QString::fromLatin1(repaired));
        // The repaired name is one the folder does not hold.
        int position = 0;
        EXPECT_EQ(validator.validate(text, position), QValidator::Acceptable);
    }
}

TEST_F(CFilenameValidatorTest, AFolderThatIsNoneKeepsOnlyTheCharacterChecks)
{
    // One path does not exist and the other is a regular file. Neither can be listed, so no name
    // counts as taken.
    for (const QFileInfo &where : {QFileInfo(m_dir.filePath(QStringLiteral("missing"))),
                                   QFileInfo(m_dir.filePath(QStringLiteral("portrait.xmp")))}) {
        SCOPED_TRACE(where.filePath().toStdString());
        CFilenameValidator validator(nullptr, where, QStringLiteral("xmp"));
        int position = 0;
        QString existing = QStringLiteral("Portrait");
        EXPECT_EQ(validator.validate(existing, position), QValidator::Acceptable);
        QString forbidden = QStringLiteral("a:b");
        EXPECT_EQ(validator.validate(forbidden, position), QValidator::Invalid);
        validator.fixup(existing);
        EXPECT_EQ(existing, QStringLiteral("Portrait"));
        // Only the colon is replaced. No number follows, although a_b.xmp lies in the fixture's
        // folder, because that is not the folder this validator was given.
        validator.fixup(forbidden);
        EXPECT_EQ(forbidden, QStringLiteral("a_b"));
    }
}

} // namespace
