// Cutting a region out of the captured displays.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>

#include "capture_fixture.h"
#include "capture_overlay/compose_region.h"
#include "capture_overlay/lanczos_resize.h"

namespace snapveil::capture_overlay {
namespace {

using testing::captured_display;
using testing::pixel_at;
using testing::Rgba;

// Shared colours; the tests also expect kBlack wherever no display covers the region.
constexpr Rgba kRed{255, 0, 0};
constexpr Rgba kBlue{0, 0, 255};
constexpr Rgba kBlack{0, 0, 0};

/** A display whose every pixel encodes its own desktop position, to check exact copies. */
CapturedDisplay gradient_display(int32_t x, int32_t y, uint32_t w, uint32_t h) {
  // The red byte holds the column and the green byte the row, with 7 in blue, so each copied pixel
  // names the picture position it came from.
  auto d = captured_display(0, x, y, w, h, kBlack);
  for (uint32_t j = 0; j < h; ++j) {
    for (uint32_t i = 0; i < w; ++i) {
      // Row j times the width plus column i gives the pixel index, and times 4 gives its first
      // RGBA byte; size_t{j} keeps the product in size_t.
      uint8_t* p = d.rgba_image.pixels.data() + (size_t{j} * w + i) * 4;
      p[0] = static_cast<uint8_t>(i);
      p[1] = static_cast<uint8_t>(j);
      p[2] = 7;
    }
  }
  return d;
}

TEST(ComposeRegion, InsideOneDisplayIsAnExactCopy) {
  // The region starts 3 columns and 1 row into a display placed at (10, 20), so output pixel (i,
  // j) should read (3 + i, 1 + j, 7); for example, (39, 29) reads (42, 30, 7).
  auto image = compose_region({13, 21, 40, 30}, {gradient_display(10, 20, 100, 80)});
  ASSERT_TRUE(image);
  ASSERT_EQ(std::pair(image->width, image->height), std::pair(40u, 30u));
  for (auto [i, j] : {std::pair{0u, 0u}, {39u, 29u}, {17u, 4u}}) {
    EXPECT_EQ(pixel_at(*image, i, j), (Rgba{static_cast<uint8_t>(3 + i), static_cast<uint8_t>(1 + j), 7}));
  }
}

TEST(ComposeRegion, AcrossTwoDisplaysJoinsThemAtTheSeam) {
  // The left display lies at a negative origin.
  auto image = compose_region({-20, 10, 50, 20}, {captured_display(0, -1920, 0, 1920, 1080, kRed),
                                                  captured_display(1, 0, 0, 640, 1080, kBlue)});
  ASSERT_TRUE(image);
  // The region spans desktop x -20 to 29: output column 19 is desktop x -1, the left display's
  // last column, and column 20 is desktop x 0, the right display's first.
  EXPECT_EQ(pixel_at(*image, 19, 0), kRed);
  EXPECT_EQ(pixel_at(*image, 20, 19), kBlue);
  EXPECT_EQ(pixel_at(*image, 49, 19), kBlue);
}

TEST(ComposeRegion, LShapedDesktopLeavesAnOpaqueBlackGap) {
  // A wide display on top, a narrow one under its left part.
  auto image = compose_region(
      {0, 0, 300, 200}, {captured_display(0, 0, 0, 300, 100, kRed), captured_display(1, 0, 100, 100, 100, kBlue)});
  ASSERT_TRUE(image);
  // The top display covers rows 0 to 99 across all 300 columns, and the lower one covers columns 0
  // to 99 of rows 100 to 199; pixel (100, 100) lies in neither.
  EXPECT_EQ(pixel_at(*image, 299, 99), kRed);
  EXPECT_EQ(pixel_at(*image, 99, 199), kBlue);
  EXPECT_EQ(pixel_at(*image, 100, 100), kBlack);
  EXPECT_EQ(pixel_at(*image, 299, 199), kBlack);
}

TEST(ComposeRegion, LaterDisplayWinsAndAlphaBlendsOverTheCanvas) {
  // Both displays cover the same 10 x 10 square, and the one listed second is drawn last.
  auto image = compose_region({0, 0, 10, 10},
                              {captured_display(0, 0, 0, 10, 10, kRed), captured_display(1, 0, 0, 10, 10, kBlue)});
  ASSERT_TRUE(image);
  EXPECT_EQ(pixel_at(*image, 5, 5), kBlue);

  // These are two 1 x 1 displays side by side with the same colour: one fully transparent, one at
  // alpha 128.
  auto half = compose_region({0, 0, 2, 1}, {captured_display(0, 0, 0, 1, 1, {200, 100, 50, 0}),
                                            captured_display(1, 1, 0, 1, 1, {200, 100, 50, 128})});
  ASSERT_TRUE(half);
  EXPECT_EQ(pixel_at(*half, 0, 0), kBlack) << "alpha 0 leaves the canvas";
  // Over black, alpha 128 scales each channel by about 128/255: 200 gives 100, 100 gives 50 and 50
  // gives 25, and the result is opaque.
  EXPECT_EQ(pixel_at(*half, 1, 0), (Rgba{100, 50, 25, 255})) << "half alpha blends over black";
}

TEST(ComposeRegion, PictureOfAnotherSizeIsResampledFromItsScaledSourceRectangle) {
  // Reported 100 x 50, picture 200 x 100: left half red, right half blue.
  auto display = captured_display(0, 0, 0, 100, 50, kRed);
  // The display reports 100 x 50 but its picture is 200 x 100, so desktop coordinates scale by 2
  // into the picture.
  display.rgba_image = testing::solid_image(200, 100, kRed);
  for (uint32_t j = 0; j < 100; ++j) {
    for (uint32_t i = 100; i < 200; ++i)
      std::memcpy(display.rgba_image.pixels.data() + (j * 200 + i) * 4, "\0\0\xff\xff", 4);
  }
  // Desktop x 40 to 59 maps to picture x 80 to 119, and the colour change at picture x 100 falls
  // at output column 10.
  auto image = compose_region({40, 10, 20, 20}, {display});
  ASSERT_TRUE(image);
  ASSERT_EQ(std::pair(image->width, image->height), std::pair(20u, 20u));
  EXPECT_EQ(pixel_at(*image, 0, 0), kRed);
  EXPECT_EQ(pixel_at(*image, 19, 19), kBlue);
  // The Lanczos filter blurs the two columns beside the edge, so these checks look only at which
  // channel dominates, not at exact colours.
  const Rgba at_edge_left = pixel_at(*image, 9, 10);
  const Rgba at_edge_right = pixel_at(*image, 10, 10);
  EXPECT_GT(at_edge_left.r, at_edge_left.b);
  EXPECT_GT(at_edge_right.b, at_edge_right.r);
}

TEST(LanczosResize, KeepsFlatColoursAndHalvesACheckerboardToGrey) {
  // A flat image is resized down in width and up in height, and every pixel must stay exactly the
  // same colour.
  auto flat = resize_lanczos3(testing::solid_image(7, 5, {10, 200, 30, 255}), 3, 11);
  // i steps one RGBA pixel at a time; i / 4 is the pixel index, and the output is 3 wide, so the
  // column is index % 3 and the row is index / 3.
  for (size_t i = 0; i < flat.pixels.size(); i += 4) {
    ASSERT_EQ(pixel_at(flat, (i / 4) % 3, (i / 4) / 3), (Rgba{10, 200, 30, 255}));
  }
  RgbaImage checker = testing::solid_image(64, 64, kBlack);
  for (uint32_t j = 0; j < 64; ++j) {
    for (uint32_t i = 0; i < 64; ++i) {
      // Pixels where i + j is odd are overwritten, which makes a one-pixel checkerboard.
      if ((i + j) % 2) std::memcpy(checker.pixels.data() + (j * 64 + i) * 4, "\xff\xff\xff\xff", 4);
    }
  }
  // Shrinking 64 to 16 averages 4 x 4 blocks of alternating pixels, so the centre comes out near
  // the midpoint 128, within 3.
  auto grey = resize_lanczos3(checker, 16, 16);
  const Rgba centre = pixel_at(grey, 8, 8);
  EXPECT_NEAR(centre.r, 128, 3);
}

TEST(ComposeRegion, EdgesEmptyPicturesAndRegionsOutsideEveryDisplay) {
  const std::vector<CapturedDisplay> one = {captured_display(0, 0, 0, 100, 100, kRed)};
  // The display covers x 0 to 99, so a region starting at x 100 only touches its edge and overlaps
  // nothing.
  EXPECT_EQ(compose_region({100, 0, 50, 50}, one).error(), "The selected region fell outside the captured displays.");
  // This region ends at desktop (-1, -1), again touching the display without overlapping it.
  EXPECT_EQ(compose_region({-50, -50, 50, 50}, one).error(), "The selected region fell outside the captured displays.");

  auto empty = captured_display(0, 0, 0, 100, 100, kRed);
  // A display with an empty picture is skipped, and the canvas under it stays black.
  empty.rgba_image = {};
  auto image = compose_region({0, 0, 10, 10}, {empty});
  ASSERT_TRUE(image) << "meeting a display without pixels is no failure";
  EXPECT_EQ(pixel_at(*image, 5, 5), kBlack);

  // Coordinates at the ends of the 32-bit range neither overflow nor wrap.
  auto far = compose_region({INT32_MAX - 3, INT32_MAX - 3, 3, 3},
                            {captured_display(0, INT32_MAX - 10, INT32_MAX - 10, 10, 10, kBlue)});
  ASSERT_TRUE(far);
  // Pixel (2, 2) is desktop (INT32_MAX - 1, INT32_MAX - 1), inside a display whose far edge is
  // exactly INT32_MAX.
  EXPECT_EQ(pixel_at(*far, 2, 2), kBlue);
}

TEST(ComposeRegion, CanvasThatCannotBeAllocatedIsAPlainMessage) {
  // In a child process whose address space is capped, the 4 GiB canvas of the largest
  // allowed region cannot be had; the answer must be a message, not a crash.
  const auto compose_largest_region_with_little_memory = [] {
    // EXPECT_EXIT runs the lambda in a child process, so this 1 GiB address-space cap applies only
    // there.
    rlimit limit{1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &limit);
    const DesktopRect largest{0, 0, kMaxCaptureSide, kMaxCaptureSide};
    auto image = compose_region(largest, {captured_display(0, 0, 0, 10, 10, kRed)});
    // The child exits 0 only on the exact out-of-memory message; success or another error exits 1,
    // and a crash fails the exit-code check.
    std::exit(!image && image.error() == "Not enough memory for the selected capture region." ? 0 : 1);
  };
  EXPECT_EXIT(compose_largest_region_with_little_memory(), ::testing::ExitedWithCode(0), "");
}

TEST(FullscreenRegionSize, TwoToThirtyTwoThousandSevenHundredSixtyEight) {
  // A side below 2 is refused, a side above 32768 is refused, and a region of 2 x 32768 passes
  // with no message.
  EXPECT_EQ(check_fullscreen_region_size({0, 0, 1, 100}), "Select a region at least 2×2 pixels.");
  EXPECT_EQ(check_fullscreen_region_size({0, 0, 100, 1}), "Select a region at least 2×2 pixels.");
  EXPECT_EQ(check_fullscreen_region_size({0, 0, 32769, 100}), "The selected capture region is too large.");
  EXPECT_EQ(check_fullscreen_region_size({0, 0, 2, 32768}), std::nullopt);
}

}  // namespace
}  // namespace snapveil::capture_overlay
