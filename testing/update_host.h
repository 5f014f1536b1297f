#pragma once

// A loopback update host for the controller's tests: an HTTPS server over a
// temporary folder holding latest.json, with the test home's environment
// pointed at it (MARLPDF_UPDATE_HOST and its certificate). Header-only.
//
//   marl_testing::UpdateHost host(home_, R"({"version":"9.0.0","files":{}})");
//   ...
//   EXPECT_EQ(host.server.requests().size(), 1u);

#include <string>

#include "testing/gui_home.h"
#include "testing/https_server.h"
#include "testing/temp_dir.h"

namespace marl_testing {

struct UpdateHost {
  UpdateHost(GuiHome& home, const std::string& latest_json) {
    write_file_bytes(served / "latest.json", latest_json);
    home.env().set("MARLPDF_UPDATE_HOST", server.origin());
    home.env().set("MARLPDF_UPDATE_HOST_CA", server.ca_file().string());
  }
  TempDir served;
  HttpsServer server{served.path()};
};

}  // namespace marl_testing
