/*
 * Computes the main window's layout in twips from the window size alone, without a window, so it
 * can be checked by numbers.
 */
#include "console/rules/main_layout.h"

#include <cmath>

namespace qor::console {
namespace {

int Whole(double twips) { return static_cast<int>(std::nearbyint(twips)); }

}  // namespace

MainLayout resizepictureattributes(int width, int height, bool settings_frame_visible,
                                   int settings_frame_height) {
  MainLayout l;
  // Any height under 1000, such as 999, becomes 500; a height of exactly 1000 is kept.
  l.window_height = height < 1000 ? 500 : height;
  l.tree = {0, 0, Whole(width * 35 / 100.0), Whole(l.window_height * 0.85)};
  l.log_dir_top = l.tree.height + 50;
  l.pic_data = {l.tree.width, 0, width - l.tree.width, l.window_height};

  const int pic_width = l.pic_data.width;
  l.grid = {0, 0, pic_width, l.pic_data.height - 500};
  constexpr std::array<double, 5> kColumnShares{0.17, 0.18, 0.17, 0.2, 0.28};
  for (std::size_t c = 0; c < kColumnShares.size(); ++c) {
    l.grid_columns[c] = Whole(pic_width * kColumnShares[c]);
  }

  TwipsRect& frame = l.message_frame;
  frame.left = 20;
  // With the settings frame shown, the message frame sits 50 below it (5055 + 50 = 5105);
  // otherwise it sits at a fixed 5160.
  frame.top = settings_frame_visible ? 0 + settings_frame_height + 50 : 5160;
  const int frame_height = l.pic_data.height - frame.top - 100;
  // Sizes have floors (100 and 50 for the frame, 10 and 250 for the box), so a small window never
  // gives a negative size.
  frame.height = frame_height > 100 ? frame_height : 100;
  const int frame_width = pic_width - frame.left - 50;
  frame.width = frame_width > 50 ? frame_width : 50;

  TwipsRect& box = l.message_box;
  box.left = 180;
  box.top = 500;
  box.height = frame.height > 1200 ? frame.height - 1200 : 10;
  box.width = frame.width > 250 ? frame.width - 250 : 250;
  return l;
}

}  // namespace qor::console
