#pragma once

// The pieces of the desktop's folder chooser that are not the dialog itself:
// where it starts, and how the folder it answers with becomes a path with
// the folder's exact bytes. default_folder_picker (folders.h) puts them
// together.

#include <QUrl>
#include <filesystem>
#include <optional>

namespace marlpdf::controller {

// The folder a picker opens in when the caller names none: the user's home
// folder ($HOME), never the process's working folder.
std::filesystem::path picker_start_folder();

// Qt's own folder dialog keeps its history and last folder in Qt's settings
// of the user scope, by default ~/.config/QtProject.conf: outside the
// program's folders, written and read again without the trust rule. They go
// to `config` (the program's checked config folder) instead. Called once the
// folders passed the rule, before the first dialog.
void keep_toolkit_settings_in(const std::filesystem::path& config);

// The folder `chosen` names, spelled with the bytes it has on disk. Qt
// spells a file name that is not UTF-8 with U+FFFD in its own dialog (the
// desktop's chooser sends the bytes percent-encoded), so each component that
// does not exist as spelled is matched against the names in its parent
// folder as Qt would show them; a component that matches no name or more
// than one gives none. None also for a URL that is not a local folder.
std::optional<std::filesystem::path> chosen_folder_path(const QUrl& chosen);

}  // namespace marlpdf::controller
