/*
 * Compares the shared list of sort fields with a fixed table, row by row, because other code finds
 * a field by its position. The same table serves the plain list and the German one, where labels
 * may change but types, data and order may not. All tests work on the one SortFields instance, so
 * a test that rebuilds the list under a translation has to rebuild it again without one before it
 * can fail and return.
 */
#include "SortFields.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// The type is the number behind the field's enum value. Label and data are separate texts even
// where they look alike: the last row shows "White Balance Mode" but carries "Whitebalance Mode".
struct Row {
    const char *label;
    int type;
    const char *data;
};

// The sort choices in the order the sort combo and the filter index them.
const Row kRows[] = {
    {"Name", 1, "V.name"},
    {"Date", 1, "V.sortdate"},
    {"Rating", 1, "V.rating"},
    {"Label", 1, "V.label"},
    {"Flag", 1, "V.tag"},
    {"Custom", 0, "C.userOrder"},
    {"Focal Length", 2, "Focal Length"},
    {"Shutter Speed", 2, "Shutter Speed"},
    {"F-Number", 2, "F-Number"},
    {"ISO", 2, "ISO"},
    {"Flash", 2, "Flash"},
    {"Metering Mode", 2, "Metering Mode"},
    {"White Balance Mode", 2, "Whitebalance Mode"},
};

} // namespace

TEST(SortFields, OneRegistryWithTheThirteenFields)
{
    EXPECT_EQ(SortFields::instance(), SortFields::instance());
    const QList<SortField> list = SortFields::instance()->list();
    // Stops here on a wrong size, since the loop indexes both lists up to 12.
    ASSERT_EQ(list.size(), 13);
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].label(), QString::fromLatin1(kRows[i].label));
        EXPECT_EQ(int(list[i].type()), kRows[i].type);
        EXPECT_EQ(list[i].data().toString(), QString::fromLatin1(kRows[i].data));
    }
    EXPECT_EQ(list[SortFields::kCustom].type(), SortField::ContainerColumn);
}

TEST(SortFields, MetadataUpdatedRebuildsTheSameListAndTellsOnce)
{
    SortFields *fields = SortFields::instance();
    const QList<SortField> before = fields->list();
    // Attached after the first list() call, so it counts what metadataUpdated() itself sends.
    QSignalSpy spy(fields, &SortFields::listChanged);
    fields->metadataUpdated();
    EXPECT_EQ(spy.count(), 1);
    const QList<SortField> after = fields->list();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].label(), before[i].label());
        EXPECT_EQ(after[i].type(), before[i].type());
        EXPECT_EQ(after[i].data(), before[i].data());
    }
}

TEST(SortFields, GermanLabelsLeaveDataAndPositions)
{
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/translations/sortfields_de.qm");
    if (!QFile::exists(file))
        GTEST_SKIP() << "the compiled translation is missing: " << file.toStdString();
    QTranslator translator;
    ASSERT_TRUE(translator.load(file));
    QCoreApplication::installTranslator(&translator);
    // Labels are translated when the list is built, so the translator has to be installed before
    // this call.
    SortFields::instance()->rebuildList();
    const QList<SortField> german = SortFields::instance()->list();
    QCoreApplication::removeTranslator(&translator);
    // Back to the untranslated labels ahead of the ASSERT below, which would otherwise leave the
    // German list to later tests. The copy in german is not affected.
    SortFields::instance()->rebuildList();

    ASSERT_EQ(german.size(), 13);
    EXPECT_EQ(german[0].label(), QStringLiteral("Name"));
    EXPECT_EQ(german[1].label(), QStringLiteral("Datum"));
    EXPECT_EQ(german[2].label(), QStringLiteral("Bewertung"));
    EXPECT_EQ(german[5].label(), QStringLiteral("Benutzerdefiniert"));
    EXPECT_EQ(german[12].label(), QStringLiteral("Weißabgleich-Modus"));
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(int(german[i].type()), kRows[i].type);
        EXPECT_EQ(german[i].data().toString(), QString::fromLatin1(kRows[i].data));
    }
    EXPECT_EQ(SortFields::instance()->list()[1].label(), QStringLiteral("Date"));
}
