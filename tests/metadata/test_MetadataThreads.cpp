/*
 * Checks that one MModulator and the static field table give the same answers to eight threads as
 * to one. A single function puts a fixed set of questions and collects the answers as a string
 * list. The test calls it once on its own thread for the reference, then on the others through
 * answersOnThreads, and compares each list with the reference.
 */
#include "ExifList.h"
#include "MModulator.h"
#include "MetadataTestSupport.h"
#include "ThreadedAnswers.h"

#include "OptionTable.h"
#include "XmpValueConverter.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <vector>

using lumoratest::ExifTables;
using lumoratest::ModulatorGlobals;

namespace {

// Everything one thread asks of the shared modulator and field table, as one text per answer.
QStringList askEverything(const MModulator &m)
{
    // The value list is local to each call, so threads share just the modulator and the static
    // state behind the calls.
    QStringList out;
    ExifList list;
    list.setDouble(QStringLiteral("TIFFTAG_EXPOSEURETIME"), 0, 0.004);
    list.setString(QStringLiteral("TIFFTAG_EXPOSUREBIASRAT"), 0, QStringLiteral("-4/3"));
    list.setInt(QStringLiteral("TIFFTAG_FLASH"), 0, 0x19);
    list.setString(QStringLiteral("TIFFTAG_DATETIME"), 0, QStringLiteral("2011-05-03 10:20:30.500"));
    const OptionTable *table = ExifList::s_table;
    // Asks about every table field, including those not set above. The table is walked by index,
    // but getName takes the id that getIdGroup fills in.
    for (int index = 0; index < table->nextID(); ++index) {
        int id = -1;
        int group = -1;
        table->getIdGroup(index, id, group);
        const QString key = table->nameFromId(index);
        out << QString::number(ExifList::exifIdFromName(key)) << list.getDisplayValue(key)
            << m.getName(id).qstring() << m.displayString(m.getName(id)).qstring();
    }
    // The texts vary in separator, fraction, zone and leading words, to lead the date parsing down
    // different paths.
    for (const char *text : {"2011-05-03T10:20:30.5+05:30", "at 2011-05-03 10:20:30Z", "2011:05:03 10:20:30"}) {
        const QString t = QString::fromLatin1(text);
        out << MModulator::toSQLDate(MModulator::toQDateTime(t)).qstring() << MModulator::parseDate(t).join(u'|');
        out << m.fromXmpString(t, 98, OptionTable::eString).toString();
    }
    out << MModulator::longLatDisplayStringToXmp(MModulator::xmpLongLatStringToDisplayString(QStringLiteral("48,51.4933N")));
    out << XmpValueConverter::current().xmpString(QStringLiteral("10/0"), 140).qstring();
    out << MModulator::quoteForDirectoryName(QStringLiteral("../a:b/./c")).qstring();
    out << m.displayString(QVariant(QStringLiteral("x-default|Sunset")), QStringLiteral("title"));
    out << m.displayString(QVariant(QStringLiteral("2011-05-03 10:20:30")), QStringLiteral("Date"));
    out << m.displayString(QVariant(QStringLiteral("1234/10")), QStringLiteral("GPSAltitude"));
    return out;
}

} // namespace

// Eight threads share the globals' modulator and the field table, as tasks do, and each gets the
// answers a single thread gets.
TEST(MetadataThreads, EightThreadsShareTheModulatorAndTheFieldTable)
{
    ModulatorGlobals owner;
    ExifTables tables;
    const MModulator &shared = *owner.modulator();
    // Taken before the threads start, so the reference can't be affected by them.
    const QStringList expected = askEverything(shared);

    constexpr int kThreads = 8;
    const std::vector<QStringList> answers =
        lumoratest::answersOnThreads(kThreads, 20, expected, [&] { return askEverything(shared); });
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(answers[size_t(t)], expected);
    }
}
