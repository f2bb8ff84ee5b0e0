// `resizepictureattributes`, the main window's layout rule, as numbers: the places and sizes
// of the tree, the log directory's label, the right-hand side (`Pic_Data`) and what it holds,
// for a window of a given size. All values are twips.
#pragma once

#include <array>

namespace qor::console {

struct TwipsRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const TwipsRect&, const TwipsRect&) = default;
};

// The design's window (its client area) and settings frame.
inline constexpr int kMainWindowWidth = 11865;
inline constexpr int kMainWindowHeight = 7680;
inline constexpr int kSettingsFrameHeight = 5055;

struct MainLayout {
  // The window's height: a window lower than 1000 becomes 500 high, else its own.
  int window_height = 0;
  TwipsRect tree;
  int log_dir_top = 0;  // lblLogDir keeps its left and size
  TwipsRect pic_data;
  TwipsRect grid;
  std::array<int, 5> grid_columns{};
  TwipsRect message_frame;  // FrameMess; the settings frame stands at 0,0
  TwipsRect message_box;    // txtMessageBox, inside FrameMess
};

// The layout of a window `width` × `height` twips whose settings frame is visible or not
// (it decides where the message frame goes). Products are rounded to whole twips.
MainLayout resizepictureattributes(int width, int height, bool settings_frame_visible,
                                   int settings_frame_height = kSettingsFrameHeight);

}  // namespace qor::console
