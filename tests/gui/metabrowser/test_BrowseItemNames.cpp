// The readable names of browse items, one table over a tree typed as the counting asset types
// its nodes: ratings, labels, flags, keyword chains, dates, EXIF and IPTC values.

#include "MetaBrowserTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace metabrowsertest;

// Compares FullDisplayName() of items in a scripted tree with a table of expected names. Unlike
// the delegate's texts, these names must make sense away from the tree, so most of them bring in
// what the parent nodes say, as in "Keywords: Animals; Dogs", and none shows a count. The tree is
// built once, and each case then looks its item up by path.
TEST(BrowseItemNames, ReadOnTheirOwn)
{
    MetaDataModel model(nullptr, MetaDataModel::Counting::Scripted);
    // The leaves are left untyped, so their names have to come from their place in the tree: the
    // hour 14 below day 12 still reads as part of a date.
    model.updateTree(table({
        {";Rating", kTop, true, "RATING"},
        {";Rating;0", 1},
        {";Rating;1", 1},
        {";Rating;4", 1},
        {";Rating;Unrated", 1},
        {";Rating;many", 1},
        {";Color Label", kTop, true, "LABEL"},
        {";Color Label;0", 1},
        {";Color Label;3", 1},
        {";Tag", kTop, true, "TAG"},
        {";Tag;0", 1},
        {";Tag;1", 1},
        {";Tag;2", 1},
        {";Tag;7", 1},
        {";Keywords", kTop, true, "KW"},
        {";Keywords;Animals", 2, true, "KW"},
        {";Keywords;Animals;Dogs", 1},
        {";EXIF", kTop, true, "EXIF"},
        {";EXIF;Date/Time", 4, true, "DATETIME"},
        {";EXIF;Date/Time;2010", 4, true, "DATETIME"},
        {";EXIF;Date/Time;2010;05", 3, true, "DATETIME"},
        {";EXIF;Date/Time;2010;05;12", 2, true, "DATETIME"},
        {";EXIF;Date/Time;2010;05;12;14", 1},
        {";EXIF;Date/Time;2010;13", 1},
        {";EXIF;F-Number", 2, true, "EXIF"},
        {";EXIF;F-Number;2.8", 2},
        {";EXIF;Lens Nickname", 1, true, "EXIF"},
        {";EXIF;Lens Nickname;Nifty", 1},
        {";IPTC", kTop, true, "IPTC"},
        {";IPTC;City", 1, true, "IPTC"},
        {";IPTC;City;Paris", 1},
        {";Other", kTop, true, "TEXT"},
        {";Other;thing", 1},
    }));
    // Values outside the known ones have fixed names too: the rating "many" reads "0 Stars", flag
    // 7 just "Flag" and month 13 "Unknown". The lens nickname stands alone, without the name of
    // its field.
    const QList<std::pair<const char *, const char *>> cases = {
        {";Rating;1", "1 Star"},
        {";Rating;4", "4 Stars"},
        {";Rating;0", "0 Stars"},
        {";Rating;Unrated", "Unrated"},
        {";Rating;many", "0 Stars"},
        {";Color Label", "Label"},
        {";Color Label;0", "Label: None"},
        {";Color Label;3", "Label: Green"},
        {";Tag", "Flag"},
        {";Tag;1", "Flag as Pick"},
        {";Tag;2", "Flag as Reject"},
        {";Tag;0", "No Flag"},
        {";Tag;7", "Flag"},
        {";Keywords;Animals", "Keywords: Animals"},
        {";Keywords;Animals;Dogs", "Keywords: Animals; Dogs"},
        {";EXIF;Date/Time;2010", "Date: 2010"},
        {";EXIF;Date/Time;2010;05", "Date: May 2010"},
        {";EXIF;Date/Time;2010;05;12", "Date: May 12 2010"},
        {";EXIF;Date/Time;2010;05;12;14", "Date: May 12 2010 2 PM"},
        {";EXIF;Date/Time;2010;13", "Date: Unknown 2010"},
        {";EXIF;F-Number;2.8", "Aperture: f/2.8"},
        {";EXIF;Lens Nickname;Nifty", "Nifty"},
        {";IPTC;City;Paris", "City: Paris"},
        {";Other;thing", "thing"},
        {";EXIF", "Photo Info"},
    };
    for (const auto &[path, name] : cases) {
        SCOPED_TRACE(path);
        const BrowseItem *item = itemAt(model, path);
        // A path missing from the table above ends the whole test here, before the null item is
        // used.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->FullDisplayName(), QString::fromUtf8(name));
    }
}

} // namespace
