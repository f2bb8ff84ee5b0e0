/*
 * Checks resizepictureattributes against hand-worked layouts at five window sizes: the design size
 * with and without the settings frame, the heights 1000 and 999 on either side of the snap, and a
 * narrow, tall window that reaches the width floors. Each case is traced by its name, so a failing
 * field shows which size broke.
 */
#include "console/rules/main_layout.h"

#include <gtest/gtest.h>

namespace qor::console {

// Found by the test framework next to the type.
void PrintTo(const TwipsRect& r, std::ostream* os) {
  *os << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

namespace {

struct Case {
  const char* name;
  int width;
  int height;
  bool settings_visible;
  MainLayout expected;
};

TEST(MainLayoutTest, TheRuleAtSeveralSizes) {
  // Worked example for the first case: the tree is 11865 × 0.35 = 4152.75, so 4153 wide, and the
  // right side is 11865 − 4153 = 7712. The frame is 7680 − 5160 − 100 = 2420 high and 7712 − 70 =
  // 7642 wide, and the box is 2420 − 1200 = 1220 high.
  const Case cases[] = {
      {"the design's window, grid shown",
       11865,
       7680,
       false,
       {7680,
        {0, 0, 4153, 6528},
        6578,
        {4153, 0, 7712, 7680},
        {0, 0, 7712, 7180},
        {1311, 1388, 1311, 1542, 2159},
        {20, 5160, 7642, 2420},
        {180, 500, 7392, 1220}}},
      {"the design's window, settings shown",
       11865,
       7680,
       true,
       {7680,
        {0, 0, 4153, 6528},
        6578,
        {4153, 0, 7712, 7680},
        {0, 0, 7712, 7180},
        {1311, 1388, 1311, 1542, 2159},
        {20, 5105, 7642, 2475},
        {180, 500, 7392, 1275}}},
      {"1000 high: no snap, the message pane at its least",
       4000,
       1000,
       false,
       {1000,
        {0, 0, 1400, 850},
        900,
        {1400, 0, 2600, 1000},
        {0, 0, 2600, 500},
        {442, 468, 442, 520, 728},
        {20, 5160, 2530, 100},
        {180, 500, 2280, 10}}},
      {"999 high snaps to 500",
       4000,
       999,
       false,
       {500,
        {0, 0, 1400, 425},
        475,
        {1400, 0, 2600, 500},
        {0, 0, 2600, 0},
        {442, 468, 442, 520, 728},
        {20, 5160, 2530, 100},
        {180, 500, 2280, 10}}},
      {"narrow: the least widths",
       100,
       20000,
       false,
       {20000,
        {0, 0, 35, 17000},
        17050,
        {35, 0, 65, 20000},
        {0, 0, 65, 19500},
        {11, 12, 11, 13, 18},
        {20, 5160, 50, 14740},
        {180, 500, 250, 13540}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Uses the default settings frame height, kSettingsFrameHeight.
    const MainLayout l = resizepictureattributes(c.width, c.height, c.settings_visible);
    // Each field is compared on its own so that a failure names it; MainLayout has no equality of
    // its own.
    EXPECT_EQ(l.window_height, c.expected.window_height);
    EXPECT_EQ(l.tree, c.expected.tree);
    EXPECT_EQ(l.log_dir_top, c.expected.log_dir_top);
    EXPECT_EQ(l.pic_data, c.expected.pic_data);
    EXPECT_EQ(l.grid, c.expected.grid);
    EXPECT_EQ(l.grid_columns, c.expected.grid_columns);
    EXPECT_EQ(l.message_frame, c.expected.message_frame);
    EXPECT_EQ(l.message_box, c.expected.message_box);
  }
}

}  // namespace
}  // namespace qor::console
