// List models behind the window's lists, one row type per record.
//
// Every list the window shows is a RowListModel whose role names are the
// field names of its record, so a delegate reads `required property string
// title` and nothing else. set_rows() updates the list in place by row index
// (dataChanged for rows that differ, inserts or removes at the end), so views
// keep their delegates and scroll positions across a new publish;
// reset_rows() replaces the whole list. Models live on the UI thread: create,
// read and update them there only (other threads go through post_to_window).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <filesystem>
#include <memory>
#include <vector>

namespace marlpdf::ui {

// The untyped model QML sees: rows of values in role order.
class RowListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int count READ count NOTIFY count_changed)

 public:
  RowListModel(QList<QByteArray> role_names, QObject* parent);

  int count() const { return static_cast<int>(rows_.size()); }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The value of `role_name` in `row`, or an invalid QVariant.
  Q_INVOKABLE QVariant value(int row, const QString& role_name) const;

 signals:
  void count_changed();

 protected:
  // In-place update: rows that differ get dataChanged, extra rows are
  // inserted or removed at the end. Unchanged rows emit nothing.
  void update_values(QList<QVariantList> rows);
  void replace_values(QList<QVariantList> rows);

 private:
  QList<QByteArray> role_names_;
  QList<QVariantList> rows_;
};

// What a typed model needs to know of its row type: the role names (the
// record's field names) and the values of one row in the same order.
template <class Row>
struct RowTraits;

template <class Row>
class RowModel : public RowListModel {
 public:
  explicit RowModel(QObject* parent = nullptr)
      : RowListModel(RowTraits<Row>::role_names(), parent) {}

  void set_rows(std::vector<Row> rows) {
    update_values(to_values(rows));
    rows_ = std::move(rows);
  }
  void reset_rows(std::vector<Row> rows) {
    replace_values(to_values(rows));
    rows_ = std::move(rows);
  }
  const std::vector<Row>& rows() const { return rows_; }

 private:
  static QList<QVariantList> to_values(const std::vector<Row>& rows) {
    QList<QVariantList> values;
    values.reserve(static_cast<qsizetype>(rows.size()));
    for (const Row& row : rows) values.push_back(RowTraits<Row>::values(row));
    return values;
  }

  std::vector<Row> rows_;
};

// ---- Records ---------------------------------------------------------------

// Strings lists (folders, recent searches): one role `text`.
template <>
struct RowTraits<QString> {
  static QList<QByteArray> role_names() { return {"text"}; }
  static QVariantList values(const QString& row) { return {row}; }
};
using StringListModel = RowModel<QString>;

struct CardPageRow {
  QString file_name;
  QString badge;
  QString heading;
  QString missing;
  QString page_range;
  QString chrome;
  QString folder;
  QString path;
  QString snippet;
  QString snippet_dark;
  QString snippet_light;
  int file_id = 0;
  int page = 1;
  float score = 0;
  bool from_ocr = false;
  bool operator==(const CardPageRow&) const = default;
};
template <>
struct RowTraits<CardPageRow> {
  static QList<QByteArray> role_names();
  static QVariantList values(const CardPageRow& row);
};
using CardPageRowModel = RowModel<CardPageRow>;

struct CardRow {
  QString title;
  QString subtitle;
  std::vector<CardPageRow> pages;
  int file_id = 0;
  int page_count = 0;
  int hidden_pages = 0;
  bool collapsed = false;
  bool operator==(const CardRow&) const = default;
};

// Result cards: each row's `pages` is a nested CardPageRowModel that belongs
// to the row index and is updated in place with it, so the page rows of a
// card keep their delegates too.
class CardRowModel : public RowListModel {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  explicit CardRowModel(QObject* parent = nullptr);

  void set_rows(std::vector<CardRow> rows);
  void reset_rows(std::vector<CardRow> rows);
  const std::vector<CardRow>& rows() const { return rows_; }
  CardPageRowModel* pages_of(int row) const;

 private:
  QList<QVariantList> sync_pages();

  std::vector<CardRow> rows_;
  std::vector<std::unique_ptr<CardPageRowModel>> pages_;
};

struct QueryChipEntry {
  QString key;
  QString label;
  QString text;
  bool is_hint = false;
  bool operator==(const QueryChipEntry&) const = default;
};
template <>
struct RowTraits<QueryChipEntry> {
  static QList<QByteArray> role_names() { return {"key", "label", "text", "is_hint"}; }
  static QVariantList values(const QueryChipEntry& r) {
    return {r.key, r.label, r.text, r.is_hint};
  }
};

struct LibraryEntry {
  QString name;
  QString folder;
  QString path;
  bool favourite = false;
  bool operator==(const LibraryEntry&) const = default;
};
template <>
struct RowTraits<LibraryEntry> {
  static QList<QByteArray> role_names() { return {"name", "folder", "path", "favourite"}; }
  static QVariantList values(const LibraryEntry& r) {
    return {r.name, r.folder, r.path, r.favourite};
  }
};

struct PinEntry {
  QString path;
  QString label;
  int page = 1;
  int open_side = -1;
  bool operator==(const PinEntry&) const = default;
};
template <>
struct RowTraits<PinEntry> {
  static QList<QByteArray> role_names() { return {"path", "label", "page", "open_side"}; }
  static QVariantList values(const PinEntry& r) { return {r.path, r.label, r.page, r.open_side}; }
};

// A folder the first-run card offers. `path` is only for showing: a name
// that is not valid UTF-8 shows U+FFFD there, so the folder that gets
// indexed is always `folder`, the real path (never rebuilt from the text).
struct CandidateFolder {
  QString label;
  QString path;
  bool checked = false;
  std::filesystem::path folder;
  bool operator==(const CandidateFolder&) const = default;
};
template <>
struct RowTraits<CandidateFolder> {
  static QList<QByteArray> role_names() { return {"label", "path", "checked"}; }
  static QVariantList values(const CandidateFolder& r) { return {r.label, r.path, r.checked}; }
};
// The rows of `candidate_folder_rows`. The first-run card rebuilds its rows
// when the controller replaces the list (reset_rows).
using CandidateFolderModel = RowModel<CandidateFolder>;

// A copy of a file in the copy picker: `path` is handed back to open it,
// `shown_path` is the same path for reading.
struct CopyEntry {
  QString file_name;
  QString folder;
  QString path;
  QString shown_path;
  bool operator==(const CopyEntry&) const = default;
};
template <>
struct RowTraits<CopyEntry> {
  static QList<QByteArray> role_names() { return {"file_name", "folder", "path", "shown_path"}; }
  static QVariantList values(const CopyEntry& r) {
    return {r.file_name, r.folder, r.path, r.shown_path};
  }
};

struct Tip {
  QString key;
  QString text;
  bool operator==(const Tip&) const = default;
};
template <>
struct RowTraits<Tip> {
  static QList<QByteArray> role_names() { return {"key", "text"}; }
  static QVariantList values(const Tip& r) { return {r.key, r.text}; }
};

// Rectangles on a page, page-relative 0..1.
struct HighlightRect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  bool operator==(const HighlightRect&) const = default;
};
template <>
struct RowTraits<HighlightRect> {
  static QList<QByteArray> role_names() { return {"x", "y", "w", "h"}; }
  static QVariantList values(const HighlightRect& r) { return {r.x, r.y, r.w, r.h}; }
};

struct ContentsRow {
  QString title;
  int depth = 0;
  int outline_index = 0;
  int page = 1;
  bool operator==(const ContentsRow&) const = default;
};
template <>
struct RowTraits<ContentsRow> {
  static QList<QByteArray> role_names() { return {"title", "depth", "outline_index", "page"}; }
  static QVariantList values(const ContentsRow& r) {
    return {r.title, r.depth, r.outline_index, r.page};
  }
};

}  // namespace marlpdf::ui
