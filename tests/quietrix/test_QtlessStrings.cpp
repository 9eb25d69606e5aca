/*
 * Checks the Qt-free string and byte array through values a caller can see: formatted text, filled
 * markers, comparisons, and which block of memory an array points at. String calls return a new
 * value and leave their source as it was, while copies of an array share one block and see each
 * other's writes.
 */
#include "QtlessByteArray.h"
#include "QtlessString.h"

#include <gtest/gtest.h>

using qtless::QByteArray;
using qtless::QString;

TEST(QtlessString, FormatsNumbersAndFillsMarkers)
{
    EXPECT_STREQ(QString::number(-7).utf8(), "-7");
    EXPECT_STREQ(QString::number(2.5).utf8(), "2.500000");
    // Six decimals are printed, as for 2.5 above: 301 digits, the point and 6 decimals make 308.
    EXPECT_EQ(QString::number(1e300).length(), 308) << "long numbers are not cut short";

    const QString pattern("Error opening %1: %2");
    EXPECT_STREQ(pattern.arg("a").arg("b").utf8(), "Error opening a: b");
    EXPECT_STREQ(QString("no marker").arg("x").utf8(), "no marker");
    EXPECT_STREQ(QString("ends in %").arg("x").utf8(), "ends in x");

    const QString unchanged("kept");
    EXPECT_STREQ(unchanged.sprintf("[%s %s]", "x", "y").utf8(), "[x y]");
    EXPECT_STREQ(unchanged.utf8(), "kept");

    EXPECT_TRUE(QString() == nullptr);
    EXPECT_TRUE(QString("ab") != "abc");
    EXPECT_STREQ((QString("a") + QString("b")).utf8(), "ab");
    EXPECT_STREQ(qtless::QObject::tr("Removing noise: ").utf8(), "Removing noise: ");
    EXPECT_STREQ(qtless::QObject::tr(nullptr).utf8(), "");
}

TEST(QtlessByteArray, CopiesShareOneBlockFreedOnce)
{
    // Destroyed in both orders; AddressSanitizer reports a second free or a leak.
    for (bool originalFirst : {true, false}) {
        auto *original = new QByteArray(16);
        original->data()[0] = 'x';
        auto *copy = new QByteArray(*original);
        copy->data()[1] = 'y';
        EXPECT_EQ(original->data(), copy->data());
        EXPECT_EQ(original->data()[1], 'y') << "no copy on write";
        delete (originalFirst ? original : copy);
        delete (originalFirst ? copy : original);
    }

    QByteArray a(4), b(8);
    QByteArray shared(a);
    a = b; // lets go of its old block, which `shared` still holds
    QByteArray &alias = a;
    // Self-assignment through a reference must leave the array on the block it shares with b.
    a = alias;
    EXPECT_EQ(a.data(), b.data());
    EXPECT_EQ(shared.size(), 4);

    char raw[3] = {1, 2, 3};
    shared.setRawData(raw, 3);
    EXPECT_EQ(shared.data(), raw);
    EXPECT_EQ(shared.size(), 3);
    // raw is on the stack, so the array has to let go of it without freeing it.
    shared.resetRawData(raw, 3);
    EXPECT_EQ(shared.data(), nullptr);
}
