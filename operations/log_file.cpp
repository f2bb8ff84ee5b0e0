#include "operations/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/date_time.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace qor::operations {
namespace {

// Appends `text` to the file, created when missing; false when it cannot. A link in the
// file's place is refused: in a folder that others may write to it could send the text to any
// file that this user may write.
bool Append(const std::filesystem::path& path, const std::string& text) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.valid()) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> FallbackLogDirectory() {
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  std::filesystem::path dir = temp / ("qor-logs-" + std::to_string(geteuid()));
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // Whoever made it, it must be this user's private folder now: the name is predictable, and
  // another user may have put a folder or a link there first.
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 0077) != 0) {
    std::fprintf(stderr, "QORDbSync: %s is not a private folder of this user; not used\n",
                 EchoInput(dir.string()).c_str());
    return std::nullopt;
  }
  return dir;
}

std::filesystem::path AppendToLog(const std::filesystem::path& file, const std::string& text) {
  if (Append(file, text)) return file;
  int error = errno;
  std::optional<std::filesystem::path> folder = FallbackLogDirectory();
  if (folder) {
    std::filesystem::path fallback = *folder / file.filename();
    // The path came from the command line: echoed as any input is, escaped and cut.
    std::fprintf(stderr, "QORDbSync: cannot write %s (%s); writing %s instead\n",
                 EchoInput(file.string()).c_str(), std::strerror(error),
                 EchoInput(fallback.string()).c_str());
    if (fallback != file && Append(fallback, text)) return fallback;
  }
  std::fprintf(stderr, "QORDbSync: cannot write %s (%s); the entry follows\n",
               EchoInput(file.string()).c_str(), std::strerror(error));
  std::fwrite(text.data(), 1, text.size(), stderr);
  return {};
}

std::string DateTimeText() {
  DateTime now = DateTime::Now();
  return "Date-Time :" + now.FormatDate() + " : " + now.FormatTime();
}

std::string QuotedLogLine(const std::vector<std::string>& items) {
  std::string line;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line += ',';
    line += '"';
    line += EscapeControls(items[i], kLogItemLimit, false);
    line += '"';
  }
  line += kCrLf;
  return line;
}

}  // namespace qor::operations
