#include <gtest/gtest.h>

#include "shell/themes.h"

TEST(Themes, LookupIsExactAndCaseSensitive) {
    EXPECT_EQ(find_theme("nord"), 6);
    EXPECT_EQ(find_theme("github-dark"), 0);
    EXPECT_EQ(find_theme("solarized-light"), 11);
    EXPECT_FALSE(find_theme("Nord").has_value());
    EXPECT_FALSE(find_theme("").has_value());
    EXPECT_FALSE(find_theme("nord ").has_value());
}
