/*
 * Checks which external program each opening function starts and with what arguments, using stub
 * programs that record their argument vector. StubPath makes a folder of stubs the whole PATH, so
 * a case decides what is installed by the stubs it writes. A test then calls the function and
 * compares the record of the expected stub, and some also check that the other stubs have none.
 * Viewers and browsers are not waited for, so their records are read with wait_for_recorded_argv.
 * PATH, BROWSER and the current folder belong to the whole process, so these tests must not run
 * side by side in threads.
 */
#include "viewer/external_open.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "testing/scoped_env.h"
#include "testing/stub_program.h"
#include "testing/temp_dir.h"

namespace marl_core::viewer {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using marl_testing::recorded_argv;
using marl_testing::wait_for_recorded_argv;
using marl_testing::write_stub_program;

// A PATH of one folder of stubs; nothing of the real system is reachable.
struct StubPath {
  marl_testing::TempDir tmp;
  marl_testing::ScopedEnv env;
  // Members are initialised in the order they are declared, so this must stay below tmp.
  fs::path bin = tmp / "bin";
  StubPath() {
    fs::create_directories(bin);
    env.set("PATH", bin.string());
    // A BROWSER set by whoever runs the tests would keep open_url_in_browser from reaching
    // xdg-open.
    env.unset("BROWSER");
  }
  // The returned path identifies the stub when its record is read later.
  fs::path stub(const std::string& name, int exit_code = 0) {
    return write_stub_program(bin, name, exit_code);
  }
};

TEST(OpenInPdfViewer, FirstViewerOnPathGetsThePage) {
  struct Case {
    const char* name;
    std::vector<std::string> installed;
    std::uint32_t page;
    std::string expect_program;
    // A function, since the file's full path is known only once the case has its temporary folder.
    Args (*args)(const std::string& file);
  };
  const Case cases[] = {
      {"okular first",
       {"okular", "evince", "xdg-open"},
       3,
       "okular",
       [](const std::string& f) {
         return Args{"-p", "3", f};
       }},
      {"evince",
       {"evince", "zathura", "xdg-open"},
       12,
       "evince",
       [](const std::string& f) {
         return Args{"-i", "12", f};
       }},
      {"zathura",
       {"zathura", "qpdfview"},
       7,
       "zathura",
       [](const std::string& f) {
         return Args{"-P", "7", f};
       }},
      {"qpdfview",
       {"qpdfview", "xdg-open"},
       2,
       "qpdfview",
       [](const std::string& f) { return Args{f + "#2"}; }},
      {"page 0 opens page 1",
       {"evince"},
       0,
       "evince",
       [](const std::string& f) {
         return Args{"-i", "1", f};
       }},
      {"no viewer: xdg-open without a page",
       {"xdg-open"},
       5,
       "xdg-open",
       [](const std::string& f) { return Args{f}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubPath path;
    std::map<std::string, fs::path> stubs;
    for (const auto& name : c.installed) stubs[name] = path.stub(name);
    // The PDF is never created: the function only makes the path absolute and passes it on,
    // without looking at the file.
    const fs::path pdf = path.tmp / "doc.pdf";
    ASSERT_TRUE(open_in_pdf_viewer(pdf, c.page));
    EXPECT_EQ(wait_for_recorded_argv(stubs[c.expect_program]), c.args(pdf.string()));
    // The search stops at the first viewer that starts, so every other stub, xdg-open included,
    // must be left without a record.
    for (const auto& [name, stub] : stubs) {
      if (name != c.expect_program) {
        EXPECT_FALSE(recorded_argv(stub)) << name;
      }
    }
  }
}

// The failed start of okular must send the search on to evince. No xdg-open is installed, so a
// search that gave up on viewers would end in an error.
TEST(OpenInPdfViewer, ViewerThatCannotStartIsPassedOver) {
  StubPath path;
  // Executable bit, but no program inside: execve refuses it.
  std::ofstream(path.bin / "okular") << "\x7f"
                                        "ELF broken";
  ::chmod((path.bin / "okular").c_str(), 0755);
  const fs::path evince = path.stub("evince");
  ASSERT_TRUE(open_in_pdf_viewer(path.tmp / "a.pdf", 4));
  EXPECT_EQ(wait_for_recorded_argv(evince), (Args{"-i", "4", (path.tmp / "a.pdf").string()}));
}

TEST(OpenInPdfViewer, AwkwardFileNamesArriveAsOneArgument) {
  // No shell reads these names, so quotes, "$(id)", ";" and the line break must arrive unchanged.
  // Joined to the temporary folder, "--help" begins with "/" and cannot be taken for an option.
  const char* names[] = {
      "two words.pdf", "it's \"quoted\".pdf",    "$HOME and $(id).pdf", "-rf.pdf",
      "--help",        "semi;colon & pipe|.pdf", "line\nbreak.pdf",     "back\\slash #hash.pdf",
      "star*?.pdf"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    StubPath path;
    const fs::path okular = path.stub("okular");
    const fs::path file = path.tmp / name;
    ASSERT_TRUE(open_in_pdf_viewer(file, 9));
    EXPECT_EQ(wait_for_recorded_argv(okular), (Args{"-p", "9", file.string()}));
  }
}

TEST(OpenInPdfViewer, RelativeNameWithLeadingDashIsMadeAbsolute) {
  StubPath path;
  const fs::path evince = path.stub("evince");
  const fs::path old = fs::current_path();
  fs::current_path(path.tmp.path());
  auto r = open_in_pdf_viewer("-x.pdf", 1);
  // Restored before the assertion, which returns from the test when it fails and would leave the
  // process in the temporary folder. The viewer may start later, but its argument was already made
  // absolute.
  fs::current_path(old);
  ASSERT_TRUE(r);
  EXPECT_EQ(wait_for_recorded_argv(evince), (Args{"-i", "1", (path.tmp / "-x.pdf").string()}));
}

TEST(OpenInPdfViewer, NothingToOpenWithIsAnError) {
  StubPath path;
  auto r = open_in_pdf_viewer(path.tmp / "a.pdf", 1);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message, ::testing::HasSubstr("xdg-open"));
}

// xdg-open is where opening a PDF, showing a file in its folder and opening
// a web page all end up without a viewer, file manager or BROWSER, and its
// exit status is the only word of its failure: one that ends with an error
// has opened nothing.
TEST(XdgOpen, AnOpenerEndingWithAnErrorIsAFailure) {
  struct Outcome {
    const char* name;
    int exit_code;
    const char* says;  // null: opened
  };
  // Status 9 has no sentence of its own in xdg_open_failure and takes the default one.
  const Outcome outcomes[] = {
      {"handed over", 0, nullptr},
      {"no program for it", 3, "xdg-open found no program to open it with (exit status 3)"},
      {"the program failed", 4, "the program xdg-open chose could not open it (exit status 4)"},
      {"another status", 9, "xdg-open ended with exit status 9"},
  };
  struct Call {
    const char* name;
    std::expected<void, OpenError> (*run)(const fs::path& folder);
  };
  // With no viewer, no D-Bus tool and no BROWSER in the StubPath, each of these falls through to
  // xdg-open.
  const Call calls[] = {
      {"open a PDF", [](const fs::path& f) { return open_in_pdf_viewer(f / "a.pdf", 2); }},
      {"show in folder", [](const fs::path& f) { return reveal_in_folder(f / "a.pdf"); }},
      {"open a web page", [](const fs::path&) { return open_url_in_browser("https://example.org/"); }},
  };
  for (const auto& call : calls) {
    for (const auto& o : outcomes) {
      SCOPED_TRACE(std::string(call.name) + ", " + o.name);
      StubPath path;
      const fs::path xdg = path.stub("xdg-open", o.exit_code);
      auto r = call.run(path.tmp.path());
      // Read without waiting, because xdg-open is watched until it ends or the limit passes. This
      // also tells an error status from an xdg-open that was never found.
      EXPECT_TRUE(recorded_argv(xdg)) << "xdg-open was asked";
      if (o.says == nullptr) {
        EXPECT_TRUE(r) << r.error().message;
      } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, o.says);
      }
    }
  }
}

TEST(FileUri, EncodesEverythingButPlainCharacters) {
  // Encoding goes byte by byte, so the two UTF-8 bytes of "é", C3 and A9, become %C3%A9. The byte
  // FF, which is not valid UTF-8, is encoded as well, and "%" itself becomes %25, so that it can't
  // be read as the start of an escape.
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b.pdf", "file:///a/b.pdf"},
      {"/a b/c,d'e\".pdf", "file:///a%20b/c%2Cd%27e%22.pdf"},
      {"/caf\xc3\xa9/x~_-.pdf", "file:///caf%C3%A9/x~_-.pdf"},
      {"/bad\xff/%", "file:///bad%FF/%25"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(file_uri(path), want);
}

TEST(RevealInFolder, Cases) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> installed;  // stub name, exit status
    std::string expect_program;
  };
  // dbus-send is tried only when gdbus is not on PATH; a gdbus that fails leads straight to
  // xdg-open.
  const Case cases[] = {
      {"file manager answers through gdbus", {{"gdbus", 0}, {"xdg-open", 0}}, "gdbus"},
      {"gdbus fails: folder opened", {{"gdbus", 1}, {"xdg-open", 0}}, "xdg-open"},
      {"dbus-send when gdbus is missing", {{"dbus-send", 0}, {"xdg-open", 0}}, "dbus-send"},
      {"no D-Bus tool", {{"xdg-open", 0}}, "xdg-open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubPath path;
    std::map<std::string, fs::path> stubs;
    for (const auto& [name, code] : c.installed) stubs[name] = path.stub(name, code);
    // The comma would split dbus-send's array and the quote would end gdbus's string if they were
    // not encoded.
    const fs::path file = path.tmp / "my docs" / "a,b's.pdf";
    ASSERT_TRUE(reveal_in_folder(file));
    // The temporary folder goes in unencoded, so its own path must hold only characters that
    // file_uri leaves alone.
    const std::string uri = "file://" + path.tmp.path().string() + "/my%20docs/a%2Cb%27s.pdf";
    Args want;
    if (c.expect_program == "gdbus") {
      want = {"call",
              "--session",
              "--dest",
              "org.freedesktop.FileManager1",
              "--object-path",
              "/org/freedesktop/FileManager1",
              "--method",
              "org.freedesktop.FileManager1.ShowItems",
              "['" + uri + "']",
              "''"};
    } else if (c.expect_program == "dbus-send") {
      want = {"--session",
              "--print-reply",
              "--dest=org.freedesktop.FileManager1",
              "/org/freedesktop/FileManager1",
              "org.freedesktop.FileManager1.ShowItems",
              "array:string:" + uri,
              "string:"};
    } else {
      // xdg-open gets the folder as a plain path, not the file and not an address.
      want = {(path.tmp / "my docs").string()};
    }
    EXPECT_EQ(wait_for_recorded_argv(stubs[c.expect_program]), want);
  }
}

TEST(RevealInFolder, FailureReachesTheToast) {
  StubPath path;
  std::vector<std::string> toasts;
  // Called directly, the function runs on this thread, so the toast is in the vector when it
  // returns. With no program on PATH the reveal must fail.
  reveal_in_folder_thread(path.tmp / "a.pdf", [&](std::string t) { toasts.push_back(t); });
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_THAT(toasts[0], ::testing::StartsWith("Could not reveal file: "));

  path.stub("gdbus");
  // Without this the first failure's message would still be there and fail the check below.
  toasts.clear();
  reveal_in_folder_thread(path.tmp / "a.pdf", [&](std::string t) { toasts.push_back(t); });
  EXPECT_TRUE(toasts.empty());
}

TEST(OpenUrlInBrowser, Cases) {
  struct Case {
    const char* name;
    std::optional<std::string> browser;  // "@name": a stub of that name
    std::string url;
    std::string expect_program;  // empty: an error and nothing started
  };
  const Case cases[] = {
      {"BROWSER set", "@mybrowser", "https://example.org/a?b=c&d", "mybrowser"},
      {"BROWSER by absolute path", "@/mybrowser", "http://example.org", "mybrowser"},
      {"BROWSER names nothing: no fallback", "nonexistent-browser", "https://example.org", ""},
      {"BROWSER empty", "", "https://example.org", "xdg-open"},
      {"BROWSER unset", std::nullopt, "HTTPS://EXAMPLE.ORG", "xdg-open"},
      {"not valid UTF-8", "\xff", "https://example.org", "xdg-open"},
      {"file address refused", std::nullopt, "file:///etc/passwd", ""},
      {"option-like address refused", std::nullopt, "--help", ""},
      {"javascript refused", "@mybrowser", "javascript:alert(1)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubPath path;
    // Both stubs are installed in every case, so a wrong choice leaves a record instead of failing
    // for want of a program.
    const fs::path mybrowser = path.stub("mybrowser");
    const fs::path xdg = path.stub("xdg-open");
    if (c.browser) {
      std::string b = *c.browser;
      if (b == "@mybrowser") b = "mybrowser";
      // A name with a slash is used as a path, without a search on PATH.
      if (b == "@/mybrowser") b = mybrowser.string();
      path.env.set("BROWSER", b);
    }
    auto r = open_url_in_browser(c.url);
    if (c.expect_program.empty()) {
      EXPECT_FALSE(r);
      EXPECT_FALSE(recorded_argv(mybrowser));
      EXPECT_FALSE(recorded_argv(xdg));
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    // The whole address must be one argument, with its "?" and "&" intact.
    EXPECT_EQ(wait_for_recorded_argv(c.expect_program == "xdg-open" ? xdg : mybrowser),
              Args{c.url});
  }
}

TEST(ViewerArguments, PageGoesWhereEachViewerExpectsIt) {
  EXPECT_EQ(viewer_arguments("okular", "/a.pdf", 2), (Args{"-p", "2", "/a.pdf"}));
  EXPECT_EQ(viewer_arguments("evince", "/a.pdf", 0), (Args{"-i", "1", "/a.pdf"}));
  // The largest 32-bit page number must be printed as unsigned; as a signed int it would come out
  // as -1.
  EXPECT_EQ(viewer_arguments("zathura", "/a.pdf", 4294967295u),
            (Args{"-P", "4294967295", "/a.pdf"}));
  EXPECT_EQ(viewer_arguments("qpdfview", "/a.pdf", 8), (Args{"/a.pdf#8"}));
}

}  // namespace
}  // namespace marl_core::viewer
