// The main window's interface: the one object through which the controller
// drives the window and the window reports what the user asks for.
//
// - Properties hold the window's public state (snake_case, one NOTIFY each);
//   the controller writes them with write_<name>(), QML binds to them.
// - Lists are models owned by this object (constant pointers), updated in
//   place with set_rows().
// - Callbacks are signals the QML emits; the controller connects its
//   handlers. A callback nobody connected does nothing. The one callback
//   with an answer, hit_test_selection, is an invokable that asks the
//   installed handler.
// - Window functions (search_everywhere, …) live here whole: their property
//   writes and callbacks in order, and through window_request() the visual
//   steps only QML can do (focus, the search delay timer, the mascot), each
//   one function of the QML root.
//
// The object and everything it owns live on the UI thread; other threads
// reach it only through post_to_window(). It needs QtCore and QtGui only, so
// controller tests use it without a QML engine. In QML it is the singleton
// `AppWindowApi` of the module MarlPdf.Ui: each engine gets the instance
// attached to it, or a fresh default instance.
#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "ui/api/page_image_store.h"
#include "ui/api/row_models.h"
#include "ui/api/ui_property.h"
#include "ui/api/viewer_side_view.h"

class QQmlEngine;
class QJSEngine;

namespace marlpdf::ui {

class AppWindowApi : public QObject {
  Q_OBJECT

  // Search box, query and results.
  MARL_UI_PROPERTY(QString, query_text)
  MARL_UI_PROPERTY(bool, query_blank, true)
  MARL_UI_PROPERTY(QString, completion_suffix)
  MARL_UI_PROPERTY(QString, completion_base)
  MARL_UI_PROPERTY(int, completion_base_length, 0)
  Q_PROPERTY(marlpdf::ui::RowListModel* query_chips READ query_chips CONSTANT)
  Q_PROPERTY(marlpdf::ui::RowListModel* result_cards READ result_cards CONSTANT)
  MARL_UI_PROPERTY(bool, has_results, false)
  // The search text that the shown result (cards or none) was published
  // for; empty before the first publish and after the search is cleared. A
  // no-result state means something only while it equals query_text.
  MARL_UI_PROPERTY(QString, published_query_text)
  MARL_UI_PROPERTY(int, weaker_hidden_count, 0)
  MARL_UI_PROPERTY(QString, result_summary)
  MARL_UI_PROPERTY(QString, result_timing)
  MARL_UI_PROPERTY(QString, words_not_found)
  MARL_UI_PROPERTY(QString, empty_result_hint,
                   QStringLiteral("Try fewer or different words, or include file names."))
  MARL_UI_PROPERTY(bool, refining, false)
  Q_PROPERTY(marlpdf::ui::RowListModel* recent_searches READ recent_searches CONSTANT)
  Q_PROPERTY(marlpdf::ui::RowListModel* history_rows READ history_rows CONSTANT)
  Q_PROPERTY(marlpdf::ui::RowListModel* favourite_rows READ favourite_rows CONSTANT)
  MARL_UI_PROPERTY(bool, match_file_names, false)
  MARL_UI_PROPERTY(bool, case_sensitive, false)
  MARL_UI_PROPERTY(bool, exact_words, false)
  MARL_UI_PROPERTY(int, scope_kind, 0)
  MARL_UI_PROPERTY(int, scope_file_id, -1)
  MARL_UI_PROPERTY(QString, scope_name)
  MARL_UI_PROPERTY(QString, scope_path)
  // A folder scope's folder in the form the window hands paths back (a page
  // row's `path`), for comparing; empty for a PDF and for none.
  MARL_UI_PROPERTY(QString, scope_folder_path)
  // Refine panel.
  MARL_UI_PROPERTY(QString, author_filter)
  MARL_UI_PROPERTY(int, modified_filter, 0)
  MARL_UI_PROPERTY(int, created_filter, 0)
  MARL_UI_PROPERTY(int, pages_filter, 0)
  MARL_UI_PROPERTY(int, size_filter, 0)
  MARL_UI_PROPERTY(int, sort_order, 0)
  MARL_UI_PROPERTY(QString, value_min_text)
  MARL_UI_PROPERTY(QString, value_max_text)
  MARL_UI_PROPERTY(QString, value_unit_text)
  MARL_UI_PROPERTY(QString, value_filter_error)
  // Viewer, compare mode and pins.
  MARL_UI_PROPERTY(bool, compare_mode, false)
  MARL_UI_PROPERTY(int, active_side, 0)
  Q_PROPERTY(marlpdf::ui::ViewerSideView* left_side READ left_side CONSTANT)
  Q_PROPERTY(marlpdf::ui::ViewerSideView* right_side READ right_side CONSTANT)
  Q_PROPERTY(marlpdf::ui::RowListModel* pin_rows READ pin_rows CONSTANT)
  MARL_UI_PROPERTY(bool, preview_visible, true)
  MARL_UI_PROPERTY(bool, maximize_viewer, false)
  // Duplicate-copy picker, toast, start-up notice.
  Q_PROPERTY(marlpdf::ui::RowListModel* duplicate_copies READ duplicate_copies CONSTANT)
  MARL_UI_PROPERTY(int, duplicate_page, 1)
  MARL_UI_PROPERTY(bool, duplicate_reveal, false)
  MARL_UI_PROPERTY(bool, duplicate_picker_visible, false)
  MARL_UI_PROPERTY(QString, toast_text)
  MARL_UI_PROPERTY(int, toast_serial, 0)
  MARL_UI_PROPERTY(bool, notice_visible, false)
  MARL_UI_PROPERTY(QString, notice_kind)
  MARL_UI_PROPERTY(QString, notice_title)
  MARL_UI_PROPERTY(QString, notice_body)
  MARL_UI_PROPERTY(QString, notice_close_label, QStringLiteral("OK"))
  MARL_UI_PROPERTY(QString, notice_link_label)
  // First run and settings.
  MARL_UI_PROPERTY(bool, onboarding_visible, false)
  Q_PROPERTY(marlpdf::ui::RowListModel* candidate_folder_rows READ candidate_folder_rows CONSTANT)
  MARL_UI_PROPERTY(bool, onboarding_search_by_meaning, true)
  MARL_UI_PROPERTY(bool, settings_open, false)
  MARL_UI_PROPERTY(bool, settings_loaded, false)
  Q_PROPERTY(marlpdf::ui::RowListModel* indexed_folder_rows READ indexed_folder_rows CONSTANT)
  Q_PROPERTY(marlpdf::ui::RowListModel* skipped_folder_rows READ skipped_folder_rows CONSTANT)
  MARL_UI_PROPERTY(bool, ocr_enabled, true)
  MARL_UI_PROPERTY(bool, ocr_notice_dismissed, false)
  MARL_UI_PROPERTY(bool, ocr_consent_visible, false)
  MARL_UI_PROPERTY(bool, keep_in_tray, true)
  MARL_UI_PROPERTY(bool, check_updates, true)
  MARL_UI_PROPERTY(bool, show_mascot, true)
  MARL_UI_PROPERTY(bool, show_tips, true)
  MARL_UI_PROPERTY(int, max_results, 500)
  MARL_UI_PROPERTY(int, search_profile, 0)
  MARL_UI_PROPERTY(bool, semantic_enabled, false)
  MARL_UI_PROPERTY(bool, semantic_search_available, false)
  MARL_UI_PROPERTY(bool, semantic_model_ready, false)
  MARL_UI_PROPERTY(bool, model_downloading, false)
  MARL_UI_PROPERTY(float, model_download_progress, 0)
  MARL_UI_PROPERTY(bool, model_download_failed, false)
  MARL_UI_PROPERTY(QString, model_status_text)
  MARL_UI_PROPERTY(int, theme_choice, 0)
  MARL_UI_PROPERTY(bool, dark_mode, true)
  MARL_UI_PROPERTY(QString, app_version)
  MARL_UI_PROPERTY(QString, quick_lookup_command)
  MARL_UI_PROPERTY(QString, quick_lookup_help)
  MARL_UI_PROPERTY(QString, quick_lookup_modifier, QStringLiteral("Ctrl"))
  // Updates.
  MARL_UI_PROPERTY(bool, update_available, false)
  MARL_UI_PROPERTY(bool, update_busy, false)
  MARL_UI_PROPERTY(bool, update_needs_download, false)
  MARL_UI_PROPERTY(QString, update_status_text)
  MARL_UI_PROPERTY(QString, update_host_name)
  // Index status.
  MARL_UI_PROPERTY(int, indexed_file_count, 0)
  MARL_UI_PROPERTY(int, text_file_count, 0)
  MARL_UI_PROPERTY(int, scanned_file_count, 0)
  MARL_UI_PROPERTY(QString, indexed_count_text, QStringLiteral("0 PDFs indexed"))
  MARL_UI_PROPERTY(int, ocr_done_pages, 0)
  MARL_UI_PROPERTY(int, ocr_pages_waiting, 0)
  MARL_UI_PROPERTY(int, ocr_pages_total, 0)
  MARL_UI_PROPERTY(bool, scanning, false)
  MARL_UI_PROPERTY(int, scan_pdfs_found, 0)
  MARL_UI_PROPERTY(int, scan_folders_searched, 0)
  MARL_UI_PROPERTY(QString, index_current_file)
  MARL_UI_PROPERTY(int, index_detail_count, 0)
  MARL_UI_PROPERTY(bool, reading_text, false)
  MARL_UI_PROPERTY(int, read_text_done, 0)
  MARL_UI_PROPERTY(int, read_text_total, 0)
  MARL_UI_PROPERTY(bool, indexer_busy, false)
  MARL_UI_PROPERTY(int, figure_pages_left, 0)
  // Why indexing stands still while the index cannot be written ("Indexing
  // is paused because the disk is full."); empty while it runs.
  MARL_UI_PROPERTY(QString, indexing_paused_text)
  // Why scanned pages are not read although OCR is on (its engine cannot
  // start), with what brings it back; empty while OCR can run.
  MARL_UI_PROPERTY(QString, ocr_unavailable_text)
  MARL_UI_PROPERTY(bool, embedding_running, false)
  MARL_UI_PROPERTY(int, embedding_done, 0)
  MARL_UI_PROPERTY(int, embedding_total, 0)
  // The dock's tips (rows of key and text).
  Q_PROPERTY(marlpdf::ui::RowListModel* tips READ tips CONSTANT)

 public:
  // What a window function asks of the QML root (window_request()): one
  // visual step each, done in Main.qml by the function named here.
  enum WindowRequest {
    // search_pending := false, which stops the search delay timer.
    CancelPendingSearch,
    // restart_search_delay: search_pending := true and the delay timer
    // starts afresh.
    RestartSearchDelay,
    // show_search_started: Search tab, then the mascot's dig (what
    // submitting a search shows).
    ShowSearchStarted,
    // note_search_edit: an edit of the search text interrupts the dig and
    // wakes the mascot.
    NoteSearchEdit,
    // focus_search_selection: keyboard focus to the search field; the
    // selection goes from anchor to cursor, or is left alone when both are -1.
    FocusSearchField,
  };
  Q_ENUM(WindowRequest)

  explicit AppWindowApi(QObject* parent = nullptr);
  ~AppWindowApi() override;

  // QML singleton factory: the instance attached to `engine`, else a fresh
  // default instance that the engine owns.
  static AppWindowApi* create(QQmlEngine* engine, QJSEngine*);
  // Makes `api` the AppWindowApi of `engine`; call before loading any QML
  // that uses it. The api keeps its C++ owner and must outlive the engine.
  static void attach(QQmlEngine& engine, AppWindowApi& api);

  RowModel<QueryChipEntry>* query_chips() const { return query_chips_; }
  CardRowModel* result_cards() const { return result_cards_; }
  StringListModel* recent_searches() const { return recent_searches_; }
  RowModel<LibraryEntry>* history_rows() const { return history_rows_; }
  RowModel<LibraryEntry>* favourite_rows() const { return favourite_rows_; }
  ViewerSideView* left_side() const { return left_side_; }
  ViewerSideView* right_side() const { return right_side_; }
  ViewerSideView* side(int index) const { return index == 1 ? right_side_ : left_side_; }
  RowModel<PinEntry>* pin_rows() const { return pin_rows_; }
  RowModel<CopyEntry>* duplicate_copies() const { return duplicate_copies_; }
  RowModel<CandidateFolder>* candidate_folder_rows() const { return candidate_folder_rows_; }
  StringListModel* indexed_folder_rows() const { return indexed_folder_rows_; }
  StringListModel* skipped_folder_rows() const { return skipped_folder_rows_; }
  RowModel<Tip>* tips() const { return tips_; }
  // The page images behind left_side/right_side's page_image URLs.
  std::shared_ptr<PageImageStore> page_images() const { return page_images_; }

  // A toast: toast_text, then toast_serial + 1, so the same text twice is
  // still noticed.
  Q_INVOKABLE void show_toast(const QString& text);

  // Fills `tips` with the dock's tips for the current
  // quick_lookup_modifier; runs at construction and whenever the modifier
  // changes. Rows are updated in place, so a new modifier changes only the
  // row that names it.
  Q_INVOKABLE void build_tips_model();

  // Answers hit_test_selection; replaces the previous handler.
  void set_hit_test_handler(std::function<bool(int side, float x, float y)> handler);
  // True when the point (page-relative) lies on a word of the side's page;
  // false while no handler is installed.
  Q_INVOKABLE bool hit_test_selection(int side, float x, float y);

  // Window functions.
  // A query from the command line or a second launch: maximize_viewer :=
  // false, clear_scope, then run_search_for_text.
  Q_INVOKABLE void search_everywhere(const QString& text);
  // Runs `text` at once as if typed and submitted: the search delay is
  // cancelled, query_text := text, query_edited, submit_search,
  // save_search_history, focus to the search field.
  Q_INVOKABLE void run_search_for_text(const QString& text);
  // The controller rewrites the query: maximize_viewer := false, query_text,
  // focus with the selection anchor..cursor, query_edited, the delay is
  // cancelled; then clear_search for an empty text, else with search_now
  // submit_search and save_search_history.
  Q_INVOKABLE void run_search_input_update(const QString& text, int anchor, int cursor,
                                           bool search_now);
  // Starts a search for the current text now: Search tab and the mascot's
  // dig, then submit_query.
  Q_INVOKABLE void submit_search();
  // One edit of the search field: query_text, query_edited, the mascot
  // notes the edit; a non-empty text restarts the search delay, an empty one
  // cancels it and fires clear_search.
  Q_INVOKABLE void set_search_text_and_search(const QString& text);
  // The OCR switch: turning it on while the notice was never dismissed opens
  // the consent dialog; otherwise toggle_ocr(on).
  Q_INVOKABLE void request_ocr_toggle(bool on);

 signals:
  // Asks the QML root for what only QML can do; see WindowRequest.
  void window_request(int request, int anchor, int cursor);
  // The window's native close request (the close itself hides the window).
  void close_requested();

  // Callbacks of the main window, one per user request.
  void query_edited(const QString& text);
  void submit_query();
  void save_search_history();
  void clear_search();
  void apply_example_chip(const QString& kind);
  void edit_value_filter(const QString& min, const QString& max, const QString& unit);
  void toggle_query_term(int index);
  void toggle_exact_words(bool on);
  void toggle_match_case(bool on);
  void toggle_include_file_names(bool on);
  void apply_refine_filters();
  void show_weaker_matches();
  void search_in_hit_pdf(int file_id);
  void search_in_hit_folder(int file_id);
  void clear_scope();
  void search_in_open_pdf();
  void search_in_folder();
  void open_page_hit(int file_id, int page);
  void step_match(int step);
  void expand_card(int file_id);
  void toggle_file_locations(int file_id);
  void show_file_in_folder(const QString& path);
  void open_file_in_viewer(const QString& path, int page);
  void open_externally(const QString& path, int page, bool reveal);
  void open_side_in_viewer(int side);
  void show_side_in_folder(int side);
  void step_page(int side, int step);
  void zoom_viewer_side(int side, float zoom);
  void clear_selection(int side);
  void filter_contents(int side, const QString& filter);
  void go_to_page(int side, int page);
  void swap_viewer_sides();
  void copy_text(const QString& text);
  void search_for_selection(int side);
  void copy_selection(int side, const QString& kind);
  void drag_text_selection(int side, float x0, float y0, float x1, float y1);
  void float_page(int side, float x, float y, float width, float height);
  void selection_made(int side, float x0, float y0, float x1, float y1, bool area);
  void toggle_ocr(bool on);
  void toggle_mascot(bool on);
  void toggle_tips(bool on);
  void toggle_search_by_meaning(bool on);
  void toggle_keep_in_tray(bool on);
  void toggle_check_updates(bool on);
  void toggle_page_preview(bool on);
  void set_theme(int index);
  void cycle_theme();
  void set_results_per_search(int count);
  void set_search_profile(int index);
  void settings_opened();
  void close_settings();
  void add_folder();
  void skip_folder();
  void stop_indexing_folder(int index);
  void stop_skipping_folder(int index);
  void rescan_now();
  void delete_index();
  void retry_model_download();
  void copy_quick_lookup_command();
  void toggle_candidate_folder(int index, bool ticked);
  void start_indexing();
  void dismiss_notice(const QString& kind);
  void dismiss_ocr_notice();
  void check_updates_now();
  void install_update();
  void open_changelog_page(const QString& kind);
  void open_download_page();
  void open_feedback_page();
  void open_library_file(const QString& path);
  void toggle_favourite_path(const QString& path);
  void favourite_viewer_file(int side);
  void set_compare_mode(bool on);
  void pin_viewer_page(int side);
  void pin_from_menu(int file_id, int page);
  void unpin_page(int index);
  void open_pinned_page(int index, int side);

 private:
  std::shared_ptr<PageImageStore> page_images_;
  RowModel<QueryChipEntry>* query_chips_;
  CardRowModel* result_cards_;
  StringListModel* recent_searches_;
  RowModel<LibraryEntry>* history_rows_;
  RowModel<LibraryEntry>* favourite_rows_;
  ViewerSideView* left_side_;
  ViewerSideView* right_side_;
  RowModel<PinEntry>* pin_rows_;
  RowModel<CopyEntry>* duplicate_copies_;
  RowModel<CandidateFolder>* candidate_folder_rows_;
  StringListModel* indexed_folder_rows_;
  StringListModel* skipped_folder_rows_;
  RowModel<Tip>* tips_;
  std::function<bool(int, float, float)> hit_test_handler_;
};

// The QML registration of AppWindowApi as a singleton made by
// AppWindowApi::create. A separate type because the QML engine of Qt 6.4
// prefers the default constructor of the type itself over its factory.
struct AppWindowApiForeign {
  Q_GADGET
  QML_FOREIGN(marlpdf::ui::AppWindowApi)
  QML_NAMED_ELEMENT(AppWindowApi)
  QML_SINGLETON

 public:
  static AppWindowApi* create(QQmlEngine* engine, QJSEngine* js) {
    return AppWindowApi::create(engine, js);
  }
};

// Runs `fn` on the UI thread with the window's interface, later (a queued
// call). Callable from any thread. Nothing happens when the object is gone by
// then, or once the UI event loop has ended (mark_event_loop_ended()).
void post_to_window(QPointer<AppWindowApi> target, std::function<void(AppWindowApi&)> fn);

// Called by the GUI start when its event loop has returned: closures posted
// from then on, or still queued, are dropped.
void mark_event_loop_ended();

// Called once a GUI run is over and its application object gone: a later
// run in the same process (tests, benchmarks) posts to its window again.
void clear_event_loop_ended();

}  // namespace marlpdf::ui
