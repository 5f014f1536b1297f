// Text from PDFs and from the user in the results column is shown as the
// characters it holds: markup in a title, folder line, heading, context,
// missing line or query is never interpreted, so an image tag in it loads
// nothing. The real main window is rendered with such text while a loopback
// port listens for the request that must not come.

#include <QtQml/qqmlextensionplugin.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include "testing/qt/find_item.h"
#include "ui/api/app_window_api.h"
#include "ui/main_window.h"

namespace marlpdf::ui {
namespace {

// A loopback port that accepts connections and counts none itself: a
// waiting connection shows that something asked it for the image.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  bool asked() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

void run_events(int ms) {
  QDeadlineTimer until(ms);
  while (!until.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(ResultText, MarkupFromPdfsAndTheQueryIsShownAsItIs) {
  ASSERT_TRUE(register_embedded_fonts().has_value());
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  const QString image =
      QStringLiteral("<img src=\"http://127.0.0.1:%1/x.png\">").arg(listener.port());
  const QString unsafe = QStringLiteral("<b>x</b> &amp; ") + image;

  AppWindowApi api;
  api.indexed_folder_rows()->set_rows({QStringLiteral("/home/marl")});
  CardRow card;
  card.title = unsafe;
  card.subtitle = unsafe;
  card.file_id = 1;
  card.page_count = 1;
  CardPageRow page;
  page.file_id = 1;
  page.page = 2;
  page.heading = unsafe;
  page.chrome = unsafe;
  page.missing = unsafe;
  page.badge = QStringLiteral("Table");
  // The styled snippet as the controller builds it: the page's text escaped,
  // two highlighted runs.
  QString escaped = unsafe.toHtmlEscaped();
  page.snippet = unsafe;
  page.snippet_dark = escaped + QStringLiteral(
                                    " <b><font color=\"#ffd27a\">pump</font></b> and "
                                    "<b><font color=\"#ffd27a\">curve</font></b>");
  page.snippet_light = page.snippet_dark;
  card.pages = {page};
  api.result_cards()->set_rows({card});
  api.write_has_results(true);

  auto main = load_main_window(api);
  ASSERT_TRUE(main.has_value()) << main.error().toStdString();
  QQuickWindow& window = *main->window;
  window.show();
  run_events(300);
  (void)window.grabWindow();

  QQuickItem* list = marl_testing::find_item(window.contentItem(), QStringLiteral("slot_12"));
  ASSERT_NE(list, nullptr);
  for (const char* name : {"title", "subtitle", "heading", "chrome", "missing_line"}) {
    QQuickItem* text = marl_testing::find_item(list, QString::fromLatin1(name));
    ASSERT_NE(text, nullptr) << name;
    EXPECT_EQ(text->property("text").toString(), unsafe) << name;
    EXPECT_EQ(text->property("textFormat").toInt(), 0 /* Text.PlainText */) << name;
  }
  QQuickItem* snippet = marl_testing::find_item(list, QStringLiteral("snippet"));
  ASSERT_NE(snippet, nullptr);
  EXPECT_EQ(snippet->property("textFormat").toInt(), 4 /* Text.StyledText */);

  // The query as typed, in the no-results panel.
  api.write_has_results(false);
  api.write_query_text(unsafe);
  api.write_query_blank(false);
  api.write_published_query_text(unsafe);
  run_events(200);
  (void)window.grabWindow();
  QQuickItem* title = marl_testing::find_item(window.contentItem(), QStringLiteral("scope_bar"));
  ASSERT_NE(title, nullptr);
  title = marl_testing::find_item(title, QStringLiteral("title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("No pages match “%1”").arg(unsafe));

  run_events(500);
  EXPECT_FALSE(listener.asked()) << "an image was requested from the text";
}

}  // namespace
}  // namespace marlpdf::ui
