/*
 * Checks the window API object from the outside: its properties and signals through Qt's
 * meta-object system, its composite functions by the order of the signals they emit, and the
 * posting of closures to its thread. Two static tables list the expected properties and callbacks,
 * and the tests walk them in both directions, so an entry missing on either side fails. The
 * behaviour tests bring the object into a known state first and attach a SignalRecorder
 * afterwards, so only the call under test is recorded. The last tests cover post_to_window when
 * the target is alive, destroyed or null, and after the event loop was marked as ended.
 */
#include "ui/api/app_window_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QThread>
#include <functional>
#include <set>
#include <string_view>
#include <thread>

#include "testing/qt/printers.h"
#include "testing/qt/run_until.h"
#include "testing/qt/signal_recorder.h"

namespace marlpdf::ui {
namespace {

using marl_testing::SignalRecorder;

// The validity of value decides which checks a row gets. A valid one is compared as the default
// and asks for a writable, notifying property; an invalid one asks for a constant object, which
// covers the two viewer sides as well as the models.
struct PropertyRow {
  // Must match the property name exactly, as it is the key for the meta-object lookup.
  const char* name;
  // Compared as text with the type name Qt reports, so the spelling matters, including the
  // namespace and the pointer star.
  const char* type;
  QVariant value;  // invalid for models: an empty model is expected
};

// The two object types are written with their full namespace because the comparison is on strings,
// not on resolved C++ types.
const char* const model = "marlpdf::ui::RowListModel*";
const char* const side = "marlpdf::ui::ViewerSideView*";

// Every public property of the main window with its type and default.
const std::vector<PropertyRow>& property_table() {
  // Built once and shared by reference. QString() and {} are not the same here: the first makes a
  // valid QVariant that holds an empty string, the second an invalid QVariant that marks an object
  // property.
  static const std::vector<PropertyRow> rows = {
      {"query_text", "QString", QString()},
      {"query_blank", "bool", true},
      {"completion_suffix", "QString", QString()},
      {"completion_base", "QString", QString()},
      {"completion_base_length", "int", 0},
      {"query_chips", model, {}},
      {"result_cards", model, {}},
      {"has_results", "bool", false},
      {"published_query_text", "QString", QString()},
      {"weaker_hidden_count", "int", 0},
      {"result_summary", "QString", QString()},
      {"result_timing", "QString", QString()},
      {"words_not_found", "QString", QString()},
      {"empty_result_hint", "QString",
       QString("Try fewer or different words, or include file names.")},
      {"refining", "bool", false},
      {"recent_searches", model, {}},
      {"history_rows", model, {}},
      {"favourite_rows", model, {}},
      {"match_file_names", "bool", false},
      {"case_sensitive", "bool", false},
      {"exact_words", "bool", false},
      {"scope_kind", "int", 0},
      {"scope_file_id", "int", -1},
      {"scope_name", "QString", QString()},
      {"scope_path", "QString", QString()},
      {"scope_folder_path", "QString", QString()},
      {"author_filter", "QString", QString()},
      {"modified_filter", "int", 0},
      {"created_filter", "int", 0},
      {"pages_filter", "int", 0},
      {"size_filter", "int", 0},
      {"sort_order", "int", 0},
      {"value_min_text", "QString", QString()},
      {"value_max_text", "QString", QString()},
      {"value_unit_text", "QString", QString()},
      {"value_filter_error", "QString", QString()},
      {"compare_mode", "bool", false},
      {"active_side", "int", 0},
      {"left_side", side, {}},
      {"right_side", side, {}},
      {"pin_rows", model, {}},
      {"preview_visible", "bool", true},
      {"maximize_viewer", "bool", false},
      {"duplicate_copies", model, {}},
      {"duplicate_page", "int", 1},
      {"duplicate_reveal", "bool", false},
      {"duplicate_picker_visible", "bool", false},
      {"toast_text", "QString", QString()},
      {"toast_serial", "int", 0},
      {"notice_visible", "bool", false},
      {"notice_kind", "QString", QString()},
      {"notice_title", "QString", QString()},
      {"notice_body", "QString", QString()},
      {"notice_close_label", "QString", QString("OK")},
      {"notice_link_label", "QString", QString()},
      {"onboarding_visible", "bool", false},
      {"candidate_folder_rows", model, {}},
      {"onboarding_search_by_meaning", "bool", true},
      {"settings_open", "bool", false},
      {"settings_loaded", "bool", false},
      {"indexed_folder_rows", model, {}},
      {"skipped_folder_rows", model, {}},
      {"ocr_enabled", "bool", true},
      {"ocr_notice_dismissed", "bool", false},
      {"ocr_consent_visible", "bool", false},
      {"keep_in_tray", "bool", true},
      {"check_updates", "bool", true},
      {"show_mascot", "bool", true},
      {"show_tips", "bool", true},
      {"max_results", "int", 500},
      {"search_profile", "int", 0},
      {"semantic_enabled", "bool", false},
      {"semantic_search_available", "bool", false},
      {"semantic_model_ready", "bool", false},
      {"model_downloading", "bool", false},
      {"model_download_progress", "float", 0.0f},
      {"model_download_failed", "bool", false},
      {"model_status_text", "QString", QString()},
      {"theme_choice", "int", 0},
      {"dark_mode", "bool", true},
      {"app_version", "QString", QString()},
      {"quick_lookup_command", "QString", QString()},
      {"quick_lookup_help", "QString", QString()},
      {"quick_lookup_modifier", "QString", QString("Ctrl")},
      {"update_available", "bool", false},
      {"update_busy", "bool", false},
      {"update_needs_download", "bool", false},
      {"update_status_text", "QString", QString()},
      {"update_host_name", "QString", QString()},
      {"indexed_file_count", "int", 0},
      {"text_file_count", "int", 0},
      {"scanned_file_count", "int", 0},
      {"indexed_count_text", "QString", QString("0 PDFs indexed")},
      {"ocr_done_pages", "int", 0},
      {"ocr_pages_waiting", "int", 0},
      {"ocr_pages_total", "int", 0},
      {"scanning", "bool", false},
      {"scan_pdfs_found", "int", 0},
      {"scan_folders_searched", "int", 0},
      {"index_current_file", "QString", QString()},
      {"index_detail_count", "int", 0},
      {"reading_text", "bool", false},
      {"read_text_done", "int", 0},
      {"read_text_total", "int", 0},
      {"indexer_busy", "bool", false},
      {"figure_pages_left", "int", 0},
      {"indexing_paused_text", "QString", QString()},
      {"ocr_unavailable_text", "QString", QString()},
      {"embedding_running", "bool", false},
      {"embedding_done", "int", 0},
      {"embedding_total", "int", 0},
      {"tips", model, {}},
  };
  return rows;
}

// Goes from table to class first, then from class to table. The object is fresh and nothing is
// written to it, so each value read is the default.
TEST(AppWindowApi, EveryPropertyHasItsTypeDefaultAndNotification) {
  AppWindowApi api;
  const QMetaObject& meta = *api.metaObject();
  std::set<std::string> expected;
  for (const PropertyRow& row : property_table()) {
    SCOPED_TRACE(row.name);
    expected.insert(row.name);
    const int index = meta.indexOfProperty(row.name);
    // indexOfProperty gives -1 for an unknown name. The ASSERT ends the whole test there, so the
    // rows after a missing property are not looked at in that run.
    ASSERT_GE(index, 0);
    const QMetaProperty property = meta.property(index);
    EXPECT_STREQ(property.typeName(), row.type);
    // Reading by way of the meta-object takes the same route as a binding would, so the declared
    // READ accessor is tested too, not only the C++ getter.
    const QVariant value = property.read(&api);
    if (row.value.isValid()) {
      EXPECT_EQ(value, row.value);
      // A property that can be written but has no notify signal would leave bindings on it showing
      // the old value.
      EXPECT_TRUE(property.hasNotifySignal());
      EXPECT_TRUE(property.isWritable());
    } else {
      // Lists and sides are constant objects the api owns.
      EXPECT_TRUE(property.isConstant());
      // The QVariant holds a pointer to a derived class; asking for QObject* lets one check serve
      // both models and sides. The result is null if the stored type is no QObject pointer.
      QObject* object = value.value<QObject*>();
      ASSERT_NE(object, nullptr);
      // The QObject parent deletes its children, so this pins both ownership and lifetime: the
      // lists and sides live as long as the api.
      EXPECT_EQ(object->parent(), &api);
      // Every list starts empty but the dock's tips, which are built in.
      if (auto* list = qobject_cast<RowListModel*>(object)) {
        // The view on row.name makes this a comparison of characters; two plain const char* would
        // compare addresses. So "tips" expects 17 rows and "pin_rows" expects 0, while a side
        // fails the cast above and has no count checked.
        EXPECT_EQ(list->count(), std::string_view(row.name) == "tips" ? 17 : 0);
      }
    }
  }
  // Nothing beyond the table (QObject's own objectName aside).
  for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
    // A property added to the class without a table row fails here. The name is streamed into the
    // message because the trace from the first loop is no longer in scope.
    EXPECT_TRUE(expected.contains(meta.property(i).name())) << meta.property(i).name();
  }
}

// Of the four writes two must be silent: the repeated "power", and 500, which is already the
// default of max_results. 0.5 differs from the default 0, so it notifies.
TEST(AppWindowApi, AWriteNotifiesOnlyWhenTheValueChanges) {
  AppWindowApi api;
  SignalRecorder recorder(api);
  api.write_query_text("power");
  api.write_query_text("power");
  api.write_max_results(500);
  api.write_model_download_progress(0.5f);
  EXPECT_EQ(recorder.names(),
            (QStringList{"query_text_changed", "model_download_progress_changed"}));
}

// The parameter types stand in call order and are compared by position. An empty list means the
// signal takes no arguments.
struct CallbackRow {
  const char* name;
  std::vector<const char*> parameter_types;
};

// The callbacks the window fires, with their argument types.
const std::vector<CallbackRow>& callback_table() {
  // The order of the rows has no effect on the tests, since each signal is looked up by name.
  static const std::vector<CallbackRow> rows = {
      {"query_edited", {"QString"}},
      {"submit_query", {}},
      {"save_search_history", {}},
      {"clear_search", {}},
      {"apply_example_chip", {"QString"}},
      {"edit_value_filter", {"QString", "QString", "QString"}},
      {"toggle_query_term", {"int"}},
      {"toggle_exact_words", {"bool"}},
      {"toggle_match_case", {"bool"}},
      {"toggle_include_file_names", {"bool"}},
      {"apply_refine_filters", {}},
      {"show_weaker_matches", {}},
      {"search_in_hit_pdf", {"int"}},
      {"search_in_hit_folder", {"int"}},
      {"clear_scope", {}},
      {"search_in_open_pdf", {}},
      {"search_in_folder", {}},
      {"open_page_hit", {"int", "int"}},
      {"step_match", {"int"}},
      {"expand_card", {"int"}},
      {"toggle_file_locations", {"int"}},
      {"show_file_in_folder", {"QString"}},
      {"open_file_in_viewer", {"QString", "int"}},
      {"open_externally", {"QString", "int", "bool"}},
      {"open_side_in_viewer", {"int"}},
      {"show_side_in_folder", {"int"}},
      {"step_page", {"int", "int"}},
      {"zoom_viewer_side", {"int", "float"}},
      {"clear_selection", {"int"}},
      {"filter_contents", {"int", "QString"}},
      {"go_to_page", {"int", "int"}},
      {"swap_viewer_sides", {}},
      {"copy_text", {"QString"}},
      {"search_for_selection", {"int"}},
      {"copy_selection", {"int", "QString"}},
      {"drag_text_selection", {"int", "float", "float", "float", "float"}},
      {"float_page", {"int", "float", "float", "float", "float"}},
      {"selection_made", {"int", "float", "float", "float", "float", "bool"}},
      {"toggle_ocr", {"bool"}},
      {"toggle_mascot", {"bool"}},
      {"toggle_tips", {"bool"}},
      {"toggle_search_by_meaning", {"bool"}},
      {"toggle_keep_in_tray", {"bool"}},
      {"toggle_check_updates", {"bool"}},
      {"toggle_page_preview", {"bool"}},
      {"set_theme", {"int"}},
      {"cycle_theme", {}},
      {"set_results_per_search", {"int"}},
      {"set_search_profile", {"int"}},
      {"settings_opened", {}},
      {"close_settings", {}},
      {"add_folder", {}},
      {"skip_folder", {}},
      {"stop_indexing_folder", {"int"}},
      {"stop_skipping_folder", {"int"}},
      {"rescan_now", {}},
      {"delete_index", {}},
      {"retry_model_download", {}},
      {"copy_quick_lookup_command", {}},
      {"toggle_candidate_folder", {"int", "bool"}},
      {"start_indexing", {}},
      {"dismiss_notice", {"QString"}},
      {"dismiss_ocr_notice", {}},
      {"check_updates_now", {}},
      {"install_update", {}},
      {"open_changelog_page", {"QString"}},
      {"open_download_page", {}},
      {"open_feedback_page", {}},
      {"open_library_file", {"QString"}},
      {"toggle_favourite_path", {"QString"}},
      {"favourite_viewer_file", {"int"}},
      {"set_compare_mode", {"bool"}},
      {"pin_viewer_page", {"int"}},
      {"pin_from_menu", {"int", "int"}},
      {"unpin_page", {"int"}},
      {"open_pinned_page", {"int", "int"}},
  };
  return rows;
}

// Looks up by bare name, because indexOfMethod would need the full signature with its parameter
// types. The search starts at methodOffset, so methods inherited from QObject are not found. With
// overloads the first one declared wins.
QMetaMethod find_method(const QMetaObject& meta, const char* name) {
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    if (meta.method(i).name() == name) return meta.method(i);
  }
  // A default-constructed QMetaMethod reports isValid() as false, which is how callers tell that
  // the name is unknown.
  return {};
}

TEST(AppWindowApi, EveryCallbackIsASignalWithItsArgumentTypes) {
  AppWindowApi api;
  const QMetaObject& meta = *api.metaObject();
  // These two signals are not in the callback table, so they are put in the set up front;
  // otherwise the closing loop would reject them.
  std::set<std::string> expected{"close_requested", "window_request"};
  for (const CallbackRow& row : callback_table()) {
    SCOPED_TRACE(row.name);
    expected.insert(row.name);
    const QMetaMethod method = find_method(meta, row.name);
    ASSERT_TRUE(method.isValid());
    EXPECT_EQ(method.methodType(), QMetaMethod::Signal);
    // This has to be an ASSERT: the loop below indexes parameter_types by the signal's own
    // parameter count, and would read past the vector if the signal had more parameters than the
    // row.
    ASSERT_EQ(method.parameterCount(), static_cast<int>(row.parameter_types.size()));
    for (int p = 0; p < method.parameterCount(); ++p) {
      EXPECT_STREQ(method.parameterMetaType(p).name(), row.parameter_types[p]) << p;
    }
  }
  // Adding or removing a callback means changing this number together with the table. It counts
  // rows, so a name entered twice shows up here although the set would swallow it.
  EXPECT_EQ(callback_table().size(), 76u);
  // Every other signal is a property notification.
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    const QMetaMethod method = meta.method(i);
    // Slots and invokable functions are in the same method list and are not held to the table.
    if (method.methodType() != QMetaMethod::Signal) continue;
    const std::string name = method.name().toStdString();
    // A new signal passes only if it has a row, is one of the two names set up front, or ends in
    // "_changed". The suffix alone is enough; no matching property is looked up.
    EXPECT_TRUE(expected.contains(name) || name.ends_with("_changed")) << name;
  }
}

// Emits each callback on an object with nothing connected to it. The arguments are built at run
// time from the signal's signature, so a new table row is covered without more code.
TEST(AppWindowApi, ACallbackWithoutAHandlerDoesNothing) {
  AppWindowApi api;
  for (const CallbackRow& row : callback_table()) {
    SCOPED_TRACE(row.name);
    const QMetaMethod method = find_method(*api.metaObject(), row.name);
    // Default-constructed arguments of the signal's own types.
    std::vector<QVariant> values;
    for (int p = 0; p < method.parameterCount(); ++p) {
      // Constructing a QVariant from a QMetaType gives a default value of that type, such as 0 for
      // int or an empty QString.
      values.emplace_back(method.parameterMetaType(p));
    }
    // QGenericArgument keeps only raw pointers into the variants. So values is filled completely
    // before this vector takes addresses from it, and it stays alive and unchanged until invoke
    // returns.
    std::vector<QGenericArgument> args;
    for (QVariant& v : values) args.emplace_back(v.typeName(), v.data());
    // Six is the longest parameter list in the table, that of selection_made. Shorter ones are
    // padded with empty arguments, which invoke takes as absent: float_page has five and gets one.
    // A longer signal would need this number and the call below extended.
    args.resize(6);
    // invoke returns false when the arguments do not fit the signature, so the result shows that
    // the emission took place. The direct connection makes it run before the call returns.
    EXPECT_TRUE(method.invoke(&api, Qt::DirectConnection, args[0], args[1], args[2], args[3],
                              args[4], args[5]));
  }
}

// The hit test returns an answer to its caller, so it goes through a settable handler instead of a
// signal.
TEST(AppWindowApi, HitTestAnswersFalseWithoutAHandlerAndAsksTheHandlerOtherwise) {
  AppWindowApi api;
  EXPECT_FALSE(api.hit_test_selection(0, 0.5f, 0.5f));
  // The list proves that the handler was asked. The second call below expects false, which is also
  // the answer without a handler, so the return value alone would not tell the two cases apart.
  std::vector<std::tuple<int, float, float>> asked;
  api.set_hit_test_handler([&](int side, float x, float y) {
    asked.emplace_back(side, x, y);
    return x > 0.5f;
  });
  EXPECT_TRUE(api.hit_test_selection(1, 0.75f, 0.25f));
  EXPECT_FALSE(api.hit_test_selection(0, 0.25f, 0.25f));
  EXPECT_THAT(asked,
              ::testing::ElementsAre(std::tuple(1, 0.75f, 0.25f), std::tuple(0, 0.25f, 0.25f)));
}

// The second call writes an equal text, which does not notify, so the serial is the only sign that
// a toast was requested again. It goes from 0 to 2 while the text signal comes once.
TEST(AppWindowApi, TheSameToastTwiceStepsTheSerialTwice) {
  AppWindowApi api;
  SignalRecorder recorder(api);
  api.show_toast("Copied");
  api.show_toast("Copied");
  EXPECT_EQ(api.toast_text(), "Copied");
  EXPECT_EQ(api.toast_serial(), 2);
  // Text first, then the serial: the window reacts to the serial.
  EXPECT_EQ(recorder.names(),
            (QStringList{"toast_text_changed", "toast_serial_changed", "toast_serial_changed"}));
}

// Only switching on with the notice not yet dismissed leads to the dialog; the other closed-dialog
// cases fire toggle_ocr at once. Asking again while the dialog is open emits nothing and leaves it
// open.
TEST(AppWindowApi, RequestOcrToggleAsksForConsentUntilTheNoticeIsDismissed) {
  // The first three fields are the input, the last two the signals expected and the state of the
  // dialog afterwards.
  struct Row {
    bool on;
    bool dismissed;
    bool dialog_open;
    QStringList expected;
    bool dialog_after;
  };
  for (const Row& row : std::vector<Row>{
           {true, false, false, {"ocr_consent_visible_changed"}, true},
           {true, true, false, {"toggle_ocr"}, false},
           {false, false, false, {"toggle_ocr"}, false},
           {false, true, false, {"toggle_ocr"}, false},
           {true, false, true, {}, true},
       }) {
    SCOPED_TRACE(testing::Message() << "on " << row.on << " dismissed " << row.dismissed << " open "
                                    << row.dialog_open);
    AppWindowApi api;
    api.write_ocr_notice_dismissed(row.dismissed);
    api.write_ocr_consent_visible(row.dialog_open);
    // Created after the two setup writes; created earlier, it would also hold their change signals
    // and the expected lists would not match.
    SignalRecorder recorder(api);
    api.request_ocr_toggle(row.on);
    EXPECT_EQ(recorder.names(), row.expected);
    EXPECT_EQ(api.ocr_consent_visible(), row.dialog_after);
    // The signal has to carry the requested value, not a flipped current one. In the rows without
    // toggle_ocr the loop has nothing to visit.
    for (const auto& e : recorder.of("toggle_ocr")) EXPECT_EQ(e.args.value(0).toBool(), row.on);
  }
}

// ---- Window functions ----------------------------------------------------

// One recorded step: a signal name, and for window_request its request.
QStringList steps(const SignalRecorder& recorder) {
  QStringList out;
  for (const auto& e : recorder.emissions()) {
    if (e.name == "window_request") {
      const auto request = static_cast<AppWindowApi::WindowRequest>(e.args[0].toInt());
      out << QString::fromLatin1(
          QMetaEnum::fromType<AppWindowApi::WindowRequest>().valueToKey(request));
    } else {
      out << e.name;
    }
  }
  return out;
}

// The call takes the api as a parameter because the test makes a new object for each row, after
// the rows are built.
struct WindowFunctionRow {
  const char* name;
  std::function<void(AppWindowApi&)> call;
  QStringList expected;
};

TEST(AppWindowApi, WindowFunctionsWriteAndFireInOrder) {
  // The lists differ by input. Non-empty text with search now goes on to ShowSearchStarted,
  // submit_query and save_search_history; without it the list stops at CancelPendingSearch. Empty
  // text ends in clear_search even when searching now was asked for. A text of two quote
  // characters counts as non-empty.
  const std::vector<WindowFunctionRow> rows = {
      {"search_everywhere",
       [](AppWindowApi& api) { api.search_everywhere("power supply"); },
       {"maximize_viewer_changed", "clear_scope", "CancelPendingSearch", "query_text_changed",
        "query_edited", "ShowSearchStarted", "submit_query", "save_search_history",
        "FocusSearchField"}},
      {"run_search_for_text",
       [](AppWindowApi& api) { api.run_search_for_text("relay"); },
       {"CancelPendingSearch", "query_text_changed", "query_edited", "ShowSearchStarted",
        "submit_query", "save_search_history", "FocusSearchField"}},
      {"run_search_input_update, search now",
       [](AppWindowApi& api) { api.run_search_input_update("3.3..5V", 0, 7, true); },
       {"maximize_viewer_changed", "query_text_changed", "FocusSearchField", "query_edited",
        "CancelPendingSearch", "ShowSearchStarted", "submit_query", "save_search_history"}},
      {"run_search_input_update, not now",
       [](AppWindowApi& api) { api.run_search_input_update("\"\"", 1, 1, false); },
       {"maximize_viewer_changed", "query_text_changed", "FocusSearchField", "query_edited",
        "CancelPendingSearch"}},
      {"run_search_input_update, empty text",
       [](AppWindowApi& api) { api.run_search_input_update("", 0, 0, true); },
       {"maximize_viewer_changed", "query_text_changed", "FocusSearchField", "query_edited",
        "CancelPendingSearch", "clear_search"}},
      {"set_search_text_and_search",
       [](AppWindowApi& api) { api.set_search_text_and_search("po"); },
       {"query_text_changed", "query_edited", "NoteSearchEdit", "RestartSearchDelay"}},
      {"set_search_text_and_search, empty text",
       [](AppWindowApi& api) { api.set_search_text_and_search(""); },
       {"query_text_changed", "query_edited", "NoteSearchEdit", "CancelPendingSearch",
        "clear_search"}},
      {"submit_search",
       [](AppWindowApi& api) { api.submit_search(); },
       {"ShowSearchStarted", "submit_query"}},
  };
  for (const WindowFunctionRow& row : rows) {
    SCOPED_TRACE(row.name);
    AppWindowApi api;
    // A state every write changes, so each write shows.
    api.write_maximize_viewer(true);
    // "old" differs from all texts in the rows. The empty-text rows depend on it: writing an empty
    // string over the empty default would not notify, and query_text_changed would be missing.
    api.write_query_text("old");
    SignalRecorder recorder(api);
    row.call(api);
    // Compares the whole list, so an extra, missing or swapped step fails, not only a wrong one.
    EXPECT_EQ(steps(recorder), row.expected);
  }
}

// Completes the order test, which looks at names only, by checking the arguments that travel with
// the signals.
TEST(AppWindowApi, WindowFunctionsPassTheirTexts) {
  AppWindowApi api;
  SignalRecorder recorder(api);
  api.search_everywhere("power supply");
  // An ASSERT because the next line takes the first element, which must exist.
  ASSERT_EQ(recorder.of("query_edited").size(), 1u);
  EXPECT_EQ(recorder.of("query_edited")[0].args, QVariantList{"power supply"});
  EXPECT_EQ(api.query_text(), "power supply");

  // Without this the window requests of the first call would still be in the recorder, and
  // focus[0] below would be one of them.
  recorder.clear();
  api.run_search_input_update("3.3..5V", 2, 7, false);
  // Holds the requests of all kinds in emission order. The focus request comes before
  // CancelPendingSearch in this function, so it is the first element.
  const auto focus = recorder.of("window_request");
  ASSERT_FALSE(focus.empty());
  // The numbers 2 and 7 must arrive unchanged and in this order behind the request kind.
  EXPECT_EQ(focus[0].args, (QVariantList{AppWindowApi::FocusSearchField, 2, 7}));
}

// ---- post_to_window --------------------------------------------------------

TEST(PostToWindow, AClosurePostedFromAnotherThreadRunsOnTheUiThread) {
  AppWindowApi api;
  // A plain pointer is enough although two threads are involved: the closure that writes it runs
  // on this thread, the same one that reads it.
  QThread* ran_on = nullptr;
  std::jthread poster([&] {
    post_to_window(&api, [&](AppWindowApi& target) {
      ran_on = QThread::currentThread();
      target.show_toast("Indexed");
    });
  });
  // Joining first makes sure the closure has been posted before the next check, so a serial of 0
  // means that it is waiting and not that the poster was slow.
  poster.join();
  EXPECT_EQ(api.toast_serial(), 0);  // queued, not run on the posting thread
  ASSERT_TRUE(marl_testing::run_until([&] { return ran_on != nullptr; }));
  // api was created in this test, so its thread is the test's own and not the poster's.
  EXPECT_EQ(ran_on, api.thread());
  EXPECT_EQ(api.toast_text(), "Indexed");
}

// Covers two ways for the target to be missing: destroyed between posting and delivery, and null
// from the start. Neither may run the closure or crash.
TEST(PostToWindow, AClosureForAWindowThatIsGoneDoesNothing) {
  bool ran = false;
  {
    // Held by a pointer in an inner block so that the object is destroyed while the closure is
    // still queued; no events are processed in between.
    auto api = std::make_unique<AppWindowApi>();
    post_to_window(api.get(), [&](AppWindowApi&) { ran = true; });
  }
  // The check only means something after the queue has been worked off, since a closure that is
  // merely waiting would leave ran false too.
  marl_testing::drain_events();
  EXPECT_FALSE(ran);

  AppWindowApi* never = nullptr;
  // A null target has to be accepted by post_to_window itself, as there is no object whose thread
  // could take the closure.
  post_to_window(never, [&](AppWindowApi&) { ran = true; });
  marl_testing::drain_events();
  EXPECT_FALSE(ran);
}

// Ending the loop holds for the rest of the process, so the scenario runs in
// a child process of its own.
TEST(PostToWindowDeathTest, NothingRunsOnceTheEventLoopHasEnded) {
  // In this style the child starts the test binary anew and runs only this test, instead of
  // carrying on from a fork of a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One closure is queued before the loop is marked as ended and one is posted after it; both must
  // be dropped even though events are drained. The flags live in the child, so the outcome comes
  // back as the exit code: 0 when neither ran, 1 when at least one did.
  EXPECT_EXIT(
      {
        AppWindowApi api;
        bool queued_ran = false;
        bool late_ran = false;
        post_to_window(&api, [&](AppWindowApi&) { queued_ran = true; });
        mark_event_loop_ended();
        post_to_window(&api, [&](AppWindowApi&) { late_ran = true; });
        marl_testing::drain_events();
        std::exit(queued_ran || late_ran ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace marlpdf::ui
