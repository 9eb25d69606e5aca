/*
 * Pins down the text that variantToString gives for Qt's built-in types, for the curve arrays and
 * for a user type before and after a function is registered for it. The results are set beside
 * those of BaseOptionList::myVarToString, which gives the same text for an int2Array but answers a
 * plain int or an Opaque with an empty text and a message. The last test depends on its order,
 * since the empty result has to be seen before the first registration.
 */
#include "BaseOptionList.h"
#include "CurveArrays.h"
#include "OptionTestTables.h"
#include "VariantToString.h"

#include <QDataStream>
#include <QIODevice>

#include <gtest/gtest.h>

using namespace optiontest;

// A user type that has no to-text function until a test registers one.
struct Opaque
{
    int n = 0;
};

namespace {

QString firstText(const QVariant &) { return QStringLiteral("first"); }
QString secondText(const QVariant &v) { return QStringLiteral("second %1").arg(v.value<Opaque>().n); }

} // namespace

// QVariant::fromValue and value<Opaque>() need this; the macro has to stand at global scope, after
// the complete type.
Q_DECLARE_METATYPE(Opaque)

TEST(VariantToString, BuiltInTypesConvertThroughQt)
{
    EXPECT_EQ(variantToString(QVariant(5)), "5");
    EXPECT_EQ(variantToString(QVariant(0.5)), "0.5");
    EXPECT_EQ(variantToString(QVariant(true)), "true");
    EXPECT_EQ(variantToString(QVariant(QStringLiteral("text"))), "text");
    EXPECT_EQ(variantToString(QVariant()), "");
}

TEST(VariantToString, CurveArraysAndTheirAlias)
{
    registerCurveArrayTypes();
    ASSERT_NE(int2Array::s_vtype, 0);
    EXPECT_EQ(double2Array::s_vtype, float2Array::s_vtype);
    EXPECT_EQ(QMetaType::fromName("double2Array").id(), float2Array::s_vtype);

    int2Array points;
    bool ok;
    points.setString(QStringLiteral("4,1,2,2,2,2"), ok);
    float2Array gamma;
    gamma.setString(QStringLiteral("4,1,1,1,1,1"), ok);
    EXPECT_EQ(variantToString(QVariant::fromValue(points)), "4,1,2,2,2,2");
    EXPECT_EQ(variantToString(QVariant::fromValue(gamma)), "4,1,1,1,1,1");
    EXPECT_EQ(BaseOptionList::myVarToString(QVariant::fromValue(points)), "4,1,2,2,2,2");

    // A variant made under the alias name is a float2Array.
    const QVariant aliased(QMetaType::fromName("double2Array"));
    EXPECT_EQ(aliased.userType(), float2Array::s_vtype);
    // A default-made array has no cells, so its text is just the two zero dimensions.
    EXPECT_EQ(variantToString(aliased), "0,0");

    // A variant stream that names "double2Array" reads back as a float2Array.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Spells out by hand how QDataStream stores a variant of a user type: type number, null
        // flag, type name, then the value. The reader finds the type by the name, which is why the
        // alias matters here.
        out << quint32(QMetaType::User) << qint8(0) << "double2Array" << gamma;
    }
    QDataStream in(bytes);
    QVariant read;
    in >> read;
    ASSERT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(read.userType(), float2Array::s_vtype);
    EXPECT_EQ(read.value<float2Array>(), gamma);
}

TEST(VariantToString, UserTypesWithoutAndWithARegisteredFunction)
{
    const int type = qRegisterMetaType<Opaque>("Opaque");
    ASSERT_GE(type, int(QMetaType::User));
    {
        MessageCapture capture;
        EXPECT_EQ(variantToString(QVariant::fromValue(Opaque{3})), "");
        EXPECT_TRUE(capture.lines().contains(
            QStringLiteral("No registered function to convert Variant of type \"Opaque\" to QString")))
            << capture.lines().join('\n').toStdString();
    }
    registerVariantToStringFunction(type, &firstText);
    EXPECT_EQ(variantToString(QVariant::fromValue(Opaque{3})), "first");
    // A second registration for the same type replaces the first.
    registerVariantToStringFunction(type, &secondText);
    EXPECT_EQ(variantToString(QVariant::fromValue(Opaque{3})), "second 3");

    MessageCapture capture;
    EXPECT_EQ(BaseOptionList::myVarToString(QVariant(5)), "");
    EXPECT_EQ(BaseOptionList::myVarToString(QVariant::fromValue(Opaque{3})), "");
    EXPECT_EQ(capture.lines(), QStringList({"Unknown variant in strieng func", "Unknown variant in strieng func"}));
}
