/*
 * Implements the window's interface object: it builds the list models, ties an instance to a QML
 * engine and runs the window functions as fixed sequences of property writes and signals. Search
 * entry points write query_text before emitting query_edited, so handlers that read the property
 * see the new text. Calls from other threads are queued through post_to_window, which a
 * process-wide flag can shut off.
 */
#include "ui/api/app_window_api.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QMetaObject>
#include <QQmlEngine>
#include <atomic>

#include "ui/api/tips.h"

namespace marlpdf::ui {
namespace {

// The engine's dynamic property that holds the attached instance.
constexpr char attached_api_property[] = "marlpdf_app_window_api";

// Atomic because posting threads read it while the UI thread may set it.
std::atomic<bool> event_loop_ended{false};

}  // namespace

// page_images_ is declared ahead of the side views, so the store exists when both receive it.
AppWindowApi::AppWindowApi(QObject* parent)
    : QObject(parent),
      page_images_(std::make_shared<PageImageStore>()),
      query_chips_(new RowModel<QueryChipEntry>(this)),
      result_cards_(new CardRowModel(this)),
      recent_searches_(new StringListModel(this)),
      history_rows_(new RowModel<LibraryEntry>(this)),
      favourite_rows_(new RowModel<LibraryEntry>(this)),
      left_side_(new ViewerSideView(0, page_images_, this)),
      right_side_(new ViewerSideView(1, page_images_, this)),
      pin_rows_(new RowModel<PinEntry>(this)),
      duplicate_copies_(new RowModel<CopyEntry>(this)),
      candidate_folder_rows_(new RowModel<CandidateFolder>(this)),
      indexed_folder_rows_(new StringListModel(this)),
      skipped_folder_rows_(new StringListModel(this)),
      tips_(new RowModel<Tip>(this)) {
  // The first fill is a direct call, since the modifier's default value emits no change signal.
  build_tips_model();
  connect(this, &AppWindowApi::quick_lookup_modifier_changed, this,
          &AppWindowApi::build_tips_model);
}

void AppWindowApi::build_tips_model() { tips_->set_rows(build_tips(quick_lookup_modifier())); }

AppWindowApi::~AppWindowApi() = default;

AppWindowApi* AppWindowApi::create(QQmlEngine* engine, QJSEngine*) {
  if (engine != nullptr) {
    auto* attached = engine->property(attached_api_property).value<QObject*>();
    if (auto* api = qobject_cast<AppWindowApi*>(attached)) {
      // Without this the engine would take ownership of the object its factory returned and delete
      // it, although its C++ owner still holds it.
      QJSEngine::setObjectOwnership(api, QJSEngine::CppOwnership);
      return api;
    }
  }
  // A fresh default instance (tests set its properties directly); without a
  // parent the engine takes it over and deletes it with itself.
  return new AppWindowApi;
}

void AppWindowApi::attach(QQmlEngine& engine, AppWindowApi& api) {
  engine.setProperty(attached_api_property, QVariant::fromValue<QObject*>(&api));
}

void AppWindowApi::show_toast(const QString& text) {
  // The text goes first, so whoever reacts to the new serial already reads the matching text.
  write_toast_text(text);
  write_toast_serial(toast_serial() + 1);
}

void AppWindowApi::set_hit_test_handler(std::function<bool(int, float, float)> handler) {
  hit_test_handler_ = std::move(handler);
}

bool AppWindowApi::hit_test_selection(int side, float x, float y) {
  return hit_test_handler_ ? hit_test_handler_(side, x, y) : false;
}

void AppWindowApi::search_everywhere(const QString& text) {
  write_maximize_viewer(false);
  emit clear_scope();
  run_search_for_text(text);
}

void AppWindowApi::run_search_for_text(const QString& text) {
  // Cancelled first, so a delay left from earlier typing cannot start a second search after this
  // one.
  emit window_request(CancelPendingSearch, -1, -1);
  write_query_text(text);
  emit query_edited(text);
  submit_search();
  emit save_search_history();
  emit window_request(FocusSearchField, -1, -1);
}

void AppWindowApi::run_search_input_update(const QString& text, int anchor, int cursor,
                                           bool search_now) {
  write_maximize_viewer(false);
  write_query_text(text);
  // Sent after the text is written because anchor and cursor are positions in the new text: with
  // "relay coil", 6 and 10 select "coil".
  emit window_request(FocusSearchField, anchor, cursor);
  emit query_edited(text);
  emit window_request(CancelPendingSearch, -1, -1);
  // A non-empty text without search_now starts nothing: the query changes and the delay stays
  // cancelled.
  if (text.isEmpty()) {
    emit clear_search();
  } else if (search_now) {
    submit_search();
    emit save_search_history();
  }
}

void AppWindowApi::submit_search() {
  emit window_request(ShowSearchStarted, -1, -1);
  emit submit_query();
}

void AppWindowApi::set_search_text_and_search(const QString& text) {
  write_query_text(text);
  emit query_edited(text);
  emit window_request(NoteSearchEdit, -1, -1);
  // Typing only restarts the delay and leaves the search history alone; emptying the field clears
  // the results at once.
  if (!text.isEmpty()) {
    emit window_request(RestartSearchDelay, -1, -1);
  } else {
    emit window_request(CancelPendingSearch, -1, -1);
    emit clear_search();
  }
}

void AppWindowApi::request_ocr_toggle(bool on) {
  // While the dialog is being opened no toggle_ocr is emitted, so the setting has not changed yet.
  // Switching off skips the dialog.
  if (on && !ocr_notice_dismissed()) {
    write_ocr_consent_visible(true);
  } else {
    emit toggle_ocr(on);
  }
}

void post_to_window(QPointer<AppWindowApi> target, std::function<void(AppWindowApi&)> fn) {
  if (event_loop_ended.load() || target.isNull() || !fn) return;
  // Queued on the application object rather than on the target: the target
  // may be destroyed on the UI thread while this thread posts, and the
  // QPointer is only read where the object lives.
  QCoreApplication* app = QCoreApplication::instance();
  // With no application object there is no queue to post to, and the closure is dropped.
  if (app == nullptr) return;
  QMetaObject::invokeMethod(
      app,
      [target = std::move(target), fn = std::move(fn)] {
        // Checked again because the loop may end or the window go away between posting and
        // running. This runs on the UI thread, where the window lives, so the pointer stays valid
        // for the call.
        if (event_loop_ended.load() || target.isNull()) return;
        fn(*target);
      },
      Qt::QueuedConnection);
}

// The queue is not emptied here; closures still in it see the flag when they run and return.
void mark_event_loop_ended() { event_loop_ended.store(true); }

void clear_event_loop_ended() { event_loop_ended.store(false); }

}  // namespace marlpdf::ui
