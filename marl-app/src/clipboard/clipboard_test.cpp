/*
 * Checks the clipboard functions against a real QGuiApplication on Qt's offscreen platform. The
 * error sentences and the no-application case run as plain tests, while the rest use a fixture
 * that builds an application for each test and drops it afterwards. Content is put on the
 * clipboard either through the module or directly through Qt, then read back through the module,
 * so that both directions are compared with what Qt holds.
 */
#include "clipboard/clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <memory>
#include <thread>

#include "controller/query_options.h"

namespace marlpdf::clipboard {
namespace {

// The expected sentences are written out here rather than taken from the module, so a change of a
// single character in either place fails the tests.
const std::string kNotAvailable =
    "The clipboard contents were not available in the requested format or the clipboard is empty.";
const std::string kNotSupported =
    "The selected clipboard is not supported with the current system configuration.";
const std::string kConversion =
    "The image or the text that was about the be transferred to/from the clipboard could not be "
    "converted to the appropriate format.";

TEST(ClipboardErrorText, EverySentenceVerbatim) {
  const struct {
    ClipboardError error;
    std::string sentence;
  } rows[] = {
      {{ClipboardFailure::ContentNotAvailable, {}}, kNotAvailable},
      {{ClipboardFailure::NotSupported, {}}, kNotSupported},
      {{ClipboardFailure::Occupied, {}},
       "The native clipboard is not accessible due to being held by another party."},
      {{ClipboardFailure::ConversionFailure, {}}, kConversion},
      {{ClipboardFailure::Other, "broken pipe"},
       "Unknown error while interacting with the clipboard: broken pipe"},
  };
  for (const auto& row : rows) EXPECT_EQ(clipboard_error_text(row.error), row.sentence);
}

// Needs a moment when no application object exists. The fixture's tests keep to this by destroying
// theirs, so an application that outlived its test would stop this one at the first assertion.
TEST(Clipboard, WithoutAnApplicationIsNotSupported) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_EQ(read_clipboard_text(), std::unexpected(kNotSupported));
  EXPECT_EQ(set_clipboard_text("x"), std::unexpected(kNotSupported));
  reset_clipboard();
}

class ClipboardWithApp : public ::testing::Test {
 protected:
  ClipboardWithApp() {
    // Qt picks its platform plugin while the application is constructed, so the variable has to be
    // set before that; it lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  ~ClipboardWithApp() override {
    // The handle is dropped while the application still exists; the next test builds a new
    // application on this same thread and must not meet the old handle.
    reset_clipboard();
    app_.reset();
  }

  static void put_image() {
    auto* data = new QMimeData;
    QImage image(4, 4, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    data->setImageData(image);
    // The clipboard takes ownership of the data here, so it is not deleted by the test.
    QGuiApplication::clipboard()->setMimeData(data);
  }

 private:
  // QGuiApplication keeps references to argc and argv, so they are members declared before app_
  // and outlive it. The name's seven letters and its terminator fill the eight bytes.
  int argc_ = 1;
  char name_[8] = "marlpdf";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

TEST_F(ClipboardWithApp, ReadsAndWritesText) {
  QGuiApplication::clipboard()->clear();
  EXPECT_EQ(read_clipboard_text(), std::unexpected(kNotAvailable)) << "empty clipboard";

  put_image();
  EXPECT_EQ(read_clipboard_text(), std::unexpected(kNotAvailable)) << "image only";

  ASSERT_TRUE(set_clipboard_text(""));
  EXPECT_EQ(read_clipboard_text(), std::string()) << "an empty text is still text";
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasImage()) << "text replaces all";

  // Both characters take four bytes in UTF-8 and a surrogate pair in Qt's UTF-16, so a conversion
  // that handles single 16-bit units would damage them.
  const std::string outside_bmp = "\U0001D11E\U0001F600";
  ASSERT_TRUE(set_clipboard_text(outside_bmp));
  EXPECT_EQ(read_clipboard_text(), outside_bmp);

  // The byte 0xff occurs nowhere in valid UTF-8.
  EXPECT_EQ(set_clipboard_text("bad \xff"), std::unexpected(kConversion));
  EXPECT_EQ(read_clipboard_text(), outside_bmp) << "a refused write changes nothing";
}

TEST_F(ClipboardWithApp, OtherThreadsAreRefusedAndResetOnThemDoesNothing) {
  ASSERT_TRUE(set_clipboard_text("kept"));
  std::expected<std::string, std::string> from_thread;
  // The join comes before the result is read, so the two threads never touch it together.
  std::thread([&] {
    reset_clipboard();  // never used here: nothing happens
    from_thread = read_clipboard_text();
  }).join();
  EXPECT_EQ(from_thread, std::unexpected(kNotSupported));
  EXPECT_EQ(read_clipboard_text(), std::string("kept"));
  // Only the handle goes, not the content: the next read on this thread still finds the text.
  reset_clipboard();
  EXPECT_EQ(read_clipboard_text(), std::string("kept")) << "a new handle after the reset";
}

TEST_F(ClipboardWithApp, QueryFromAnImageClipboardIsNone) {
  put_image();
  const std::vector<std::string> args = {"marlpdf", "--query-clipboard"};
  // The reader turns a failure into no text, so an image on the clipboard gives no query instead
  // of an error sentence searched as one.
  auto query = controller::parse_query_options(args, []() -> std::optional<std::string> {
    auto text = read_clipboard_text();
    return text ? std::optional<std::string>(*text) : std::nullopt;
  });
  EXPECT_EQ(query, std::nullopt);
}

}  // namespace
}  // namespace marlpdf::clipboard
