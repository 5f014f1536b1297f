// The application's icon for its windows and its tray entry: the product
// mark as small PNG files, one per size. A window's icon property on X11
// carries every size the icon has, so the sizes stop at what a task
// switcher shows: the 512 px mark is never decoded for it.
#pragma once

#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>

namespace marlpdf::ui {

// The sizes the icon has files for (images/marlpdf-<side>.png), smallest
// first. Bigger pictures (the desktop shortcut) use images/marlpdf.png.
QList<QSize> app_icon_sizes();

// The icon made from the module's embedded files; each is added with its
// size, so a pixmap of a size is that file's pixels, never a scaled copy.
QIcon app_icon();

}  // namespace marlpdf::ui
