// The restart with glibc's huge-page setting: what it restarts with, and when.
#include <gtest/gtest.h>

#include "kit/kit_process.h"

TEST(KitProcessTest, TunablesGainTheHugePageSettingOnceAndKeepTheUsersOwn)
{
    const struct {
        const char* current;
        const char* expected;
    } cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        // Already named, whatever its value: no restart, so never a second one.
        {"glibc.malloc.hugetlb=1", ""},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(KitHugePageTunables(c.current), c.expected) << (c.current ? c.current : "null");
}

TEST(KitProcessTest, RestartsOnlyWhereHugePagesComeOnRequest)
{
    EXPECT_TRUE(KitHugePagesOnRequestOnly("always [madvise] never\n"));
    EXPECT_FALSE(KitHugePagesOnRequestOnly("[always] madvise never\n"));
    EXPECT_FALSE(KitHugePagesOnRequestOnly("always madvise [never]\n"));
    EXPECT_FALSE(KitHugePagesOnRequestOnly(""));   // no such file
}
