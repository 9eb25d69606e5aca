#include "PhotoshopResources.h"

#include <gtest/gtest.h>

namespace {

QByteArray resource(const char *signature, quint16 id, const QByteArray &name, const QByteArray &data)
{
    QByteArray out(signature, 4);
    out += char(id >> 8);
    out += char(id & 0xFF);
    out += char(name.size());
    out += name;
    if ((1 + name.size()) % 2)
        out += '\0';
    const quint32 size = quint32(data.size());
    out += char(size >> 24);
    out += char(size >> 16);
    out += char(size >> 8);
    out += char(size);
    out += data;
    if (data.size() % 2)
        out += '\0';
    return out;
}

} // namespace

TEST(PhotoshopResources, FindsTheFirstResourceOfAnId)
{
    const QByteArray thumbnail = resource("8BIM", 0x040C, "", "abc");
    const QByteArray iptc = resource("8BIM", 0x0404, "", "\x1C\x02\x05\x00\x01x");
    const QByteArray named = resource("8BIM", 0x0404, "IPTC", "second");
    const QByteArray truncated = iptc.left(iptc.size() - 2);
    QByteArray hugeSize = resource("8BIM", 0x0404, "", "x");
    hugeSize[8] = '\x7F';
    const struct
    {
        const char *name;
        QByteArray block;
        QByteArray found;
    } cases[] = {
        {"after another resource of odd size", thumbnail + iptc, "\x1C\x02\x05\x00\x01x"},
        {"the first of two", iptc + named, "\x1C\x02\x05\x00\x01x"},
        {"behind a named resource", resource("PHUT", 0x03ED, "abc", "12345678") + named, "second"},
        {"none", thumbnail, {}},
        {"data cut off", thumbnail + truncated, {}},
        {"a size past the end", hugeSize, {}},
        {"another signature", QByteArray("Adobe_CM") + iptc, {}},
        {"nothing", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(photoshopResource(c.block.constData(), c.block.size(), kIptcResourceId), c.found);
    }
}
