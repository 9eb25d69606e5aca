#pragma once

// Helpers of the tests of standard metadata in XMP: packets written by exiftool, options set and
// read by name whatever their type.

#include "BaseOptionList.h"
#include "OptionTable.h"
#include "OptionXmpTestSupport.h"
#include "TestSupport.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace metadataxmptest {

// New XMP packets written by exiftool, one per list of tag assignments ("-XMP-dc:Title=Sunset"),
// all in one run of exiftool. A failure fails the current test and gives empty packets. Callers
// skip when exiftool is missing.
inline std::vector<QByteArray> exiftoolPackets(const std::vector<QStringList> &assignments)
{
    QTemporaryDir dir;
    QStringList arguments;
    for (size_t i = 0; i < assignments.size(); ++i) {
        if (i > 0)
            arguments << QStringLiteral("-execute");
        arguments << QStringLiteral("-q") << QStringLiteral("-o") << dir.filePath(QStringLiteral("%1.xmp").arg(i))
                  << assignments[i];
    }
    const QString argumentFile = dir.filePath(QStringLiteral("arguments.txt"));
    lumoratest::writeBytes(argumentFile, arguments.join(u'\n').toUtf8() + '\n');
    lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-@"), argumentFile});
    std::vector<QByteArray> packets;
    for (size_t i = 0; i < assignments.size(); ++i) {
        packets.push_back(lumoratest::readBytes(dir.filePath(QStringLiteral("%1.xmp").arg(i))));
        EXPECT_FALSE(packets.back().isEmpty()) << "exiftool wrote no packet for " << assignments[i].join(u' ').toStdString();
    }
    return packets;
}

// A packet of the given rdf:Description content, for forms exiftool does not write.
inline QByteArray rawPacket(const char *content)
{
    return QByteArray("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'"
                      " xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'"
                      " xmlns:Iptc4xmpCore='http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/'"
                      " xmlns:lr='http://ns.adobe.com/lightroom/1.0/' xmlns:exif='http://ns.adobe.com/exif/1.0/'"
                      " xmlns:tiff='http://ns.adobe.com/tiff/1.0/'"
                      " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:xmpRights='http://ns.adobe.com/xap/1.0/rights/'>")
           + content + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// Sets an option by name from a text, by the option's type.
inline void setHeld(BaseOptionList &list, const QString &name, const QString &text)
{
    switch (list.getType(name)) {
    case OptionTable::eInt: list.setInt(name, 0, text.toInt()); break;
    case OptionTable::eDouble: list.setDouble(name, 0, text.toDouble()); break;
    case OptionTable::eBool: list.setBool(name, 0, text == QLatin1String("true")); break;
    default: list.setString(name, 0, text); break;
    }
}

// Options by name and their held texts (kAbsent for an option the list does not hold).
using Held = std::map<QString, QString>;
inline const QString kAbsent = QStringLiteral("<absent>");

inline void setAll(BaseOptionList &list, const Held &values)
{
    for (const auto &[name, text] : values)
        setHeld(list, name, text);
}

// The held texts of the options named in expected, in the same form.
inline Held heldOf(const BaseOptionList &list, const Held &expected)
{
    Held actual;
    for (const auto &[name, text] : expected) {
        const QString held = optionxmptest::heldText(list, name.toLatin1().constData());
        actual[name] = held.isNull() ? kAbsent : held;
    }
    return actual;
}

} // namespace metadataxmptest
