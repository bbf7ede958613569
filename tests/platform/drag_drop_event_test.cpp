/*
 * Tests the handling of dropped files and the event payload built for them. The first test makes a
 * temporary folder, drops a non-canonical path to one file together with a relative and an empty
 * path, and checks that only the canonical form of that file is answered and admitted into the
 * FileScope. The second checks the exact JSON text built for each drag and drop type.
 */
#include "platform/drag_drop_event.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/event_emitter.h"

namespace snapveil::platform {
namespace {

TEST(DragDropEvent, DroppedPathsBecomeReadableByTheirCanonicalFormAndNothingBeside) {
  // The process id in the folder name keeps test runs that happen at the same time apart.
  auto folder = std::filesystem::temp_directory_path() / ("snapveil-drop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "sub");
  std::ofstream(folder / "shot.png") << "x";
  std::ofstream(folder / "sibling.png") << "y";

  FileScope scope;
  // "sub/../shot.png" resolves to folder/shot.png; the relative and the empty path are left out of
  // the result.
  auto admitted = admit_dropped_paths(scope, {(folder / "sub/../shot.png").string(), "relative.png", ""});
  EXPECT_EQ(admitted, std::vector<std::string>{(folder / "shot.png").string()});
  EXPECT_TRUE(scope.check((folder / "shot.png").string()).has_value());
  EXPECT_FALSE(scope.check((folder / "sibling.png").string()).has_value());
  // The sub folder lay on the dropped path but is not itself admitted, nor is the sibling file
  // beside the admitted one.
  EXPECT_FALSE(scope.check((folder / "sub").string()).has_value());
  std::filesystem::remove_all(folder);
}

TEST(DragDropEvent, PayloadCarriesTypePathsAndPosition) {
  const struct {
    DragDropType type;
    std::vector<std::string> paths;
    std::optional<DropPosition> position;
    const char* json;
  } cases[] = {
      {DragDropType::enter,
       {"/a b/shot.png"},
       DropPosition{10, -2},
       R"({"type":"enter","paths":["/a b/shot.png"],"position":{"x":10,"y":-2}})"},
      {DragDropType::over, {}, DropPosition{0, 0}, R"({"type":"over","paths":[],"position":{"x":0,"y":0}})"},
      {DragDropType::drop,
       {"/x/\"q\".png", "/y.jpg"},
       DropPosition{3, 4},
       R"({"type":"drop","paths":["/x/\"q\".png","/y.jpg"],"position":{"x":3,"y":4}})"},
      {DragDropType::leave, {}, std::nullopt, R"({"type":"leave","paths":[],"position":null})"},
  };
  // Compared as exact strings, so key order, the lack of spaces, the escaped quotes in a path and
  // null for a missing position all matter.
  for (const auto& c : cases) EXPECT_EQ(drag_drop_payload(c.type, c.paths, c.position), c.json);
  // The event name constant itself must pass the event name check.
  EXPECT_TRUE(is_valid_event_name(kDragDropEvent));
}

}  // namespace
}  // namespace snapveil::platform
