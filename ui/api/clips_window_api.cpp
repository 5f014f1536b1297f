/*
 * The row model is created as a child of this object, which deletes it.
 */
#include "ui/api/clips_window_api.h"

namespace marlpdf::ui {

ClipsWindowApi::ClipsWindowApi(QObject* parent)
    : QObject(parent), clips_(new RowModel<ClipRow>(this)) {}

}  // namespace marlpdf::ui
