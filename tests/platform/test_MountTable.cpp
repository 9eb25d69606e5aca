/*
 * Checks how mount points are parsed from a table text and how one user's volumes are picked from
 * them. The fixed text in kTable goes through mountPoints, and the resulting list, still in table
 * order, is what userVolumes filters. The last check takes no fixed input and only needs a
 * non-empty answer.
 */
#include "MountTable.h"

#include <gtest/gtest.h>

namespace {

// Lines in the kernel's own form (proc(5)): the fifth field is the mount point.
const QByteArray kTable = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                          "30 22 0:25 / /proc rw,nosuid shared:12 - proc proc rw\n"
                          "41 22 8:17 / /media/ann/SD\\040CARD rw,nosuid shared:30 - vfat /dev/sdb1 rw\n"
                          "42 22 8:33 / /run/media/ann/Backup rw shared:31 - ext4 /dev/sdc1 rw\n"
                          "43 22 8:49 / /mnt rw shared:32 - ext4 /dev/sdd1 rw\n"
                          "44 43 8:50 / /mnt/photos rw shared:33 - ext4 /dev/sdd2 rw\n"
                          "45 22 8:51 / /media/bob/Other rw shared:34 - ext4 /dev/sde1 rw\n"
                          "46 22 8:52 / /media/annex rw shared:35 - ext4 /dev/sde2 rw\n"
                          "47 22 8:53 / /mnt/photos rw shared:36 - ext4 /dev/sde3 rw\n"
                          "48 22 8:54 / /media/ann/back\\134slash rw shared:37 - ext4 /dev/sde4 rw\n"
                          "short line\n"
                          "\n";

TEST(MountTable, MountPointsAreTheFifthFieldWithEscapesUndone)
{
    const QStringList points = MountTable::mountPoints(kTable);
    // Of the twelve lines in the table, the short one and the empty one give no entry. The
    // repeated /mnt/photos still counts twice here, at 5 and 8; dropping the second is left to
    // userVolumes.
    ASSERT_EQ(points.size(), 10);
    EXPECT_EQ(points.at(0), QStringLiteral("/"));
    // \040 is octal for 32, a space; \134 further down is 92, the backslash itself.
    EXPECT_EQ(points.at(2), QStringLiteral("/media/ann/SD CARD"));
    EXPECT_EQ(points.at(9), QStringLiteral("/media/ann/back\\slash"));
}

TEST(MountTable, UserVolumesAreTheMountsOfTheUsersMediaFoldersAndMnt)
{
    const QStringList points = MountTable::mountPoints(kTable);
    // Another user's media, a folder merely starting with the user's name and system mounts are
    // left out; a mount stacked twice counts once.
    EXPECT_EQ(MountTable::userVolumes(points, QStringLiteral("ann")),
              (QStringList{QStringLiteral("/media/ann/SD CARD"), QStringLiteral("/run/media/ann/Backup"),
                           QStringLiteral("/mnt"), QStringLiteral("/mnt/photos"), QStringLiteral("/media/ann/back\\slash")}));
    // With no user name neither ann's nor bob's media folder matches, so just the /mnt entries
    // remain.
    EXPECT_EQ(MountTable::userVolumes(points, QString()), (QStringList{QStringLiteral("/mnt"), QStringLiteral("/mnt/photos")}));
    EXPECT_FALSE(MountTable::currentMountPoints().isEmpty());
}

} // namespace
