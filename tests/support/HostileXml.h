#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace lumoratest {

// Texts handed to the program's XML readers as files of its own (keywords, keyword sets,
// metadata sets, soft-proofing profiles) or as dropped text: each must be refused quickly,
// within little memory, and without reading anything outside it. `root` is the element the real
// file would have below the document's root.
struct HostileXml
{
    const char *what;
    QByteArray bytes;
};

inline QList<HostileXml> hostileXmlTexts(const QByteArray &root = "CKeyword")
{
    const QByteArray head = "<!DOCTYPE PropertyScribe><PropertyScribe version=\"1\">";
    const QByteArray tail = "</PropertyScribe>";
    // One entity of `size` characters referenced `count` times in a keyword name: expanded, it
    // would be size * count characters (4,000 * 200,000 = 800 million for a file of 600 KB).
    const auto expansion = [&](int size, int count) {
        QByteArray refs;
        refs.reserve(count * 3);
        for (int i = 0; i < count; ++i)
            refs += "&e;";
        return "<!DOCTYPE PropertyScribe [<!ENTITY e \"" + QByteArray(size, 'x') + "\">]>"
               "<PropertyScribe version=\"1\"><" + root + " name=\"" + refs + "\"/>" + tail;
    };
    // Ten levels of ten references each: 10^10 characters from a few hundred bytes.
    QByteArray laughs = "<!DOCTYPE PropertyScribe [<!ENTITY l0 \"lol\">";
    for (int level = 1; level <= 10; ++level) {
        laughs += "<!ENTITY l" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += "&l" + QByteArray::number(level - 1) + ';';
        laughs += "\">";
    }
    laughs += "]><PropertyScribe version=\"1\"><" + root + " name=\"&l10;\"/>" + tail;
    // The same through parameter entities, expanded inside the declarations themselves.
    QByteArray parameters = "<!DOCTYPE PropertyScribe [<!ENTITY % p0 \"<!ENTITY q0 'lol'>\">";
    for (int level = 1; level <= 10; ++level) {
        parameters += "<!ENTITY % p" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            parameters += "&#37;p" + QByteArray::number(level - 1) + ';';
        parameters += "\">";
    }
    parameters += "%p10;]><PropertyScribe version=\"1\"/>";
    QByteArray deep = head;
    for (int i = 0; i < 100000; ++i)
        deep += '<' + root + " name=\"n\">";
    for (int i = 0; i < 100000; ++i)
        deep += "</" + root + '>';
    deep += tail;
    const QByteArray plain = head + '<' + root + " name=\"Places\"/>" + tail;
    QByteArray utf16;
    const QString declared = QStringLiteral("<!DOCTYPE PropertyScribe [<!ENTITY e \"%1\">]><PropertyScribe version=\"1\">"
                                            "<%2 name=\"&e;&e;&e;\"/></PropertyScribe>")
                                     .arg(QString(4000, u'x'), QString::fromLatin1(root));
    utf16 = QByteArray("\xFF\xFE", 2) +
            QByteArray(reinterpret_cast<const char *>(declared.utf16()), declared.size() * 2);
    QByteArray nul = plain;
    nul.insert(nul.indexOf("Places"), '\0');
    QByteArray badUtf8 = plain;
    badUtf8.replace("Places", "Pl\xC3\x28" "ces\xFF");
    return {
            {"an entity of 4,000 characters referenced 100 times", expansion(4000, 100)},
            {"an entity of 4,000 characters referenced 20,000 times", expansion(4000, 20000)},
            {"an entity of 4,000 characters referenced 200,000 times", expansion(4000, 200000)},
            {"an entity of 100,000 characters referenced 5,000 times", expansion(100000, 5000)},
            {"billion laughs", laughs},
            {"billion laughs through parameter entities", parameters},
            {"an external entity",
             "<!DOCTYPE PropertyScribe [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><PropertyScribe version=\"1\"><" +
                     root + " name=\"&x;\"/>" + tail},
            {"an external parameter entity",
             "<!DOCTYPE PropertyScribe [<!ENTITY % x SYSTEM \"file:///etc/passwd\"> %x;]>"
             "<PropertyScribe version=\"1\"/>"},
            {"an external document type", "<!DOCTYPE PropertyScribe SYSTEM \"file:///etc/passwd\">"
                                          "<PropertyScribe version=\"1\"/>"},
            {"an undeclared entity", head + '<' + root + " name=\"&nothing;\"/>" + tail},
            {"entity declarations in UTF-16", utf16},
            {"100,000 nested elements", deep},
            {"bad UTF-8", badUtf8},
            {"a NUL byte", nul},
    };
}

} // namespace lumoratest
