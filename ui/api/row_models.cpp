/*
 * Holds rows as lists of QVariant in role order and turns each new set of rows into the model
 * signals that views follow. Typed models convert their records to such lists, then pass them on
 * for an in-place update or a full reset. The card model first brings one nested page model per
 * card up to date and puts its pointer in the card's row, so page changes reach views through the
 * nested model and card changes through the outer one.
 */
#include "ui/api/row_models.h"

namespace marlpdf::ui {

RowListModel::RowListModel(QList<QByteArray> role_names, QObject* parent)
    : QAbstractListModel(parent), role_names_(std::move(role_names)) {}

int RowListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is itself a row, and rows have no children.
  return parent.isValid() ? 0 : count();
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  // Roles count up from Qt::UserRole, so UserRole + 2 reads column 2. Built-in roles such as
  // Qt::DisplayRole lie below it, give a negative column and read as an invalid value.
  const int column = role - Qt::UserRole;
  const QVariantList& row = rows_[index.row()];
  if (column < 0 || column >= row.size()) return {};
  return row[column];
}

QHash<int, QByteArray> RowListModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (qsizetype i = 0; i < role_names_.size(); ++i) {
    names.insert(Qt::UserRole + static_cast<int>(i), role_names_[i]);
  }
  return names;
}

QVariant RowListModel::value(int row, const QString& role_name) const {
  const qsizetype column = role_names_.indexOf(role_name.toUtf8());
  if (row < 0 || row >= count() || column < 0) return {};
  return rows_[row][column];
}

void RowListModel::update_values(QList<QVariantList> rows) {
  const int old_count = count();
  const int new_count = static_cast<int>(rows.size());
  const int common = std::min(old_count, new_count);
  // Rows are matched by position, not by identity: a record inserted at the front shifts the
  // others, so each shifted row that now differs counts as changed.
  for (int i = 0; i < common; ++i) {
    if (rows_[i] == rows[i]) continue;
    rows_[i] = std::move(rows[i]);
    const QModelIndex at = index(i);
    emit dataChanged(at, at);
  }
  if (new_count > old_count) {
    // Both bounds are inclusive: growing from 2 rows to 3 announces 2..2, and shrinking from 3 to
    // 1 announces 1..2. The row count may change only between the begin and end calls.
    beginInsertRows({}, old_count, new_count - 1);
    for (int i = old_count; i < new_count; ++i) rows_.push_back(std::move(rows[i]));
    endInsertRows();
  } else if (new_count < old_count) {
    beginRemoveRows({}, new_count, old_count - 1);
    rows_.resize(new_count);
    endRemoveRows();
  }
  // Comes after the rows are final, so a handler that reads the count gets the new one.
  if (new_count != old_count) emit count_changed();
}

void RowListModel::replace_values(QList<QVariantList> rows) {
  const int old_count = count();
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  if (count() != old_count) emit count_changed();
}

QList<QByteArray> RowTraits<CardPageRow>::role_names() {
  return {"file_name",     "badge",   "heading", "missing", "page_range",
          "chrome",        "folder",  "path",    "snippet", "snippet_dark",
          "snippet_light", "file_id", "page",    "score",   "from_ocr"};
}

QVariantList RowTraits<CardPageRow>::values(const CardPageRow& r) {
  return {r.file_name,     r.badge,   r.heading, r.missing, r.page_range,
          r.chrome,        r.folder,  r.path,    r.snippet, r.snippet_dark,
          r.snippet_light, r.file_id, r.page,    r.score,   r.from_ocr};
}

CardRowModel::CardRowModel(QObject* parent)
    : RowListModel(
          {"title", "subtitle", "pages", "file_id", "page_count", "hidden_pages", "collapsed"},
          parent) {}

void CardRowModel::set_rows(std::vector<CardRow> rows) {
  // Stored first because sync_pages() reads rows_. That call adds page models but drops none,
  // which leaves the trimming to the last step.
  rows_ = std::move(rows);
  update_values(sync_pages());
  // The rows past the new end are gone from the views by now.
  pages_.resize(rows_.size());
}

void CardRowModel::reset_rows(std::vector<CardRow> rows) {
  rows_ = std::move(rows);
  // Views drop their delegates only at the reset: the old page models must
  // outlive it.
  const auto old_pages = std::move(pages_);
  // With no page models left to reuse, sync_pages() creates a new one for each card.
  pages_.clear();
  replace_values(sync_pages());
}

CardPageRowModel* CardRowModel::pages_of(int row) const {
  if (row < 0 || row >= static_cast<int>(pages_.size())) return nullptr;
  return pages_[row].get();
}

QList<QVariantList> CardRowModel::sync_pages() {
  // The nested model of row i is reused for the new row i, so its pointer
  // (the `pages` value) stays equal and only the fields that changed make
  // the card's row differ.
  QList<QVariantList> values;
  values.reserve(static_cast<qsizetype>(rows_.size()));
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // The unique_ptr owns the model although it also has a parent: members are destroyed before
    // the QObject base, and a deleted child leaves its parent's list.
    if (i >= pages_.size()) pages_.push_back(std::make_unique<CardPageRowModel>(this));
    CardPageRowModel& pages = *pages_[i];
    // Page signals go out here, before the card's own row is compared.
    pages.set_rows(rows_[i].pages);
    const CardRow& r = rows_[i];
    values.push_back({r.title, r.subtitle, QVariant::fromValue<QObject*>(&pages), r.file_id,
                      r.page_count, r.hidden_pages, r.collapsed});
  }
  return values;
}

}  // namespace marlpdf::ui
