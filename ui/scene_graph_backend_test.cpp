/*
 * Checks the decision of software_scene_graph_wanted() against a table of invented displays,
 * without an X server or environment variables.
 */
#include "ui/scene_graph_backend.h"

#include <gtest/gtest.h>

namespace marlpdf::ui {
namespace {

struct Row {
  const char* what;
  DisplayGraphics graphics;
  bool software;
};

TEST(SceneGraphBackend, SoftwareOnlyWhereOpenGlWouldBeASoftwareRasteriser) {
  // The inner braces fill DisplayGraphics by position: renderer chosen, platform, software OpenGL
  // forced, direct rendering. With {true, "xcb", true, false} the chosen renderer wins, so false
  // is expected.
  const Row rows[] = {
      {"X server with direct rendering", {false, "xcb", false, true}, false},
      {"X server without direct rendering (Xvfb, Xvnc)", {false, "xcb", false, false}, true},
      {"software OpenGL asked for", {false, "xcb", true, true}, true},
      {"the user chose a renderer", {true, "xcb", false, false}, false},
      {"the user chose one and software GL is forced", {true, "xcb", true, false}, false},
      {"Wayland keeps OpenGL", {false, "wayland", false, false}, false},
      {"offscreen keeps its default", {false, "offscreen", true, false}, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(software_scene_graph_wanted(row.graphics), row.software) << row.what;
}

}  // namespace
}  // namespace marlpdf::ui
