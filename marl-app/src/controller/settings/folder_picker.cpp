#include "controller/settings/folder_picker.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <vector>

#include "controller/core/gui_application.h"
#include "controller/settings/folders.h"

namespace marlpdf::controller {

namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The one entry of `folder` whose name Qt shows as `spelled`.
std::optional<fs::path> entry_spelled(const fs::path& folder, const QString& spelled) {
  std::error_code ec;
  std::optional<fs::path> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) != spelled) continue;
    if (found) return std::nullopt;  // two names look the same: neither is sure
    found = it->path();
  }
  return found;
}

// The text Qt's dialog gets for a start folder, when Qt can spell it.
QString dialog_text(const fs::path& folder) {
  const QString text = QFile::decodeName(QByteArray::fromStdString(folder.native()));
  return QFile::encodeName(text).toStdString() == folder.native() ? text : QString();
}

// The portal's FileChooser version, asked once without waiting; 0 while
// unknown or when no portal answers.
struct PortalState {
  unsigned file_chooser_version = 0;
};

class FolderDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  std::optional<fs::path> chosen;

  // Qt's own check refuses a folder whose name it cannot spell; the bytes
  // found on disk decide instead. Anything else gets Qt's handling (and its
  // message for a folder that is not there).
  void accept() override {
    const QList<QUrl> urls = selectedUrls();
    if (!urls.isEmpty()) {
      if (auto folder = chosen_folder_path(urls.front())) {
        chosen = std::move(folder);
        QDialog::accept();
        return;
      }
    }
    QFileDialog::accept();
  }
};

class DialogFolderPicker : public FolderPicker {
 public:
  DialogFolderPicker() {
    if (!portal_theme_requested()) return;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.freedesktop.portal.FileChooser") << QStringLiteral("version");
    // Held by the picker: a question still unanswered when the picker goes
    // (the run ends first) goes with it instead of staying behind.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), &questions_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [state = state_](QDBusPendingCallWatcher* w) {
                       QDBusPendingReply<QVariant> reply = *w;
                       if (reply.isValid()) state->file_chooser_version = reply.value().toUInt();
                       w->deleteLater();
                     });
  }

  void pick(const std::string& title, const std::optional<fs::path>& start,
            Answer answer) override {
    QString folder = start ? dialog_text(*start) : QString();
    if (folder.isEmpty()) folder = dialog_text(picker_start_folder());
    auto* dialog = new FolderDialog(nullptr, QString::fromStdString(title), folder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // The portal's chooser where one answers with folder support; without
    // one, Qt's portal dialog would close at once, so Qt's own opens.
    if (portal_theme_requested() && state_->file_chooser_version < 3)
      dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, answer = std::move(answer)](int result) {
                       if (result != QDialog::Accepted) return answer(std::nullopt);
                       if (dialog->chosen) return answer(*dialog->chosen);
                       const QStringList files = dialog->selectedFiles();
                       if (files.isEmpty()) return answer(std::nullopt);
                       answer(fs::path(QFile::encodeName(files.front()).toStdString()));
                     });
    dialog->open();
  }

 private:
  std::shared_ptr<PortalState> state_ = std::make_shared<PortalState>();
  QObject questions_;  // the parent of the portal question's watcher
};

}  // namespace

void keep_toolkit_settings_in(const fs::path& config) {
  const QString folder = QFile::decodeName(QByteArray::fromStdString(config.native()));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

fs::path picker_start_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return fs::path(home);
  return fs::path(QFile::encodeName(QDir::homePath()).toStdString());
}

std::optional<fs::path> chosen_folder_path(const QUrl& chosen) {
  if (!chosen.isLocalFile()) return std::nullopt;
  const QByteArray bytes =
      QByteArray::fromPercentEncoding(chosen.path(QUrl::FullyEncoded).toLatin1());
  const fs::path spelled(bytes.toStdString());
  if (is_folder(spelled)) return spelled;
  if (!spelled.is_absolute()) return std::nullopt;
  fs::path at = spelled.root_path();
  for (const fs::path& part : spelled.relative_path()) {
    if (part.empty()) continue;
    std::error_code ec;
    if (fs::symlink_status(at / part, ec).type() != fs::file_type::not_found && !ec) {
      at /= part;
      continue;
    }
    const std::string& name = part.native();
    auto found =
        entry_spelled(at, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (!found) return std::nullopt;
    at = std::move(*found);
  }
  return is_folder(at) ? std::optional<fs::path>(at) : std::nullopt;
}

std::shared_ptr<FolderPicker> default_folder_picker() {
  return std::make_shared<DialogFolderPicker>();
}

}  // namespace marlpdf::controller
