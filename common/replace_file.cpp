/*
 * Replaces a file in one step. The text goes to a temporary file in the same folder, gets the old
 * file's permission bits and is flushed with fsync, and only then is renamed over the target. A
 * failure at any step unlinks the temporary file and leaves the target untouched.
 */
#include "common/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/unique_fd.h"

namespace qor {

std::optional<std::string> ReplaceFile(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  // For "data.ini" this gives ".data.ini.XXXXXX", and mkstemp replaces the last six characters;
  // the name sits in the target's folder so the rename stays on one file system.
  std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  UniqueFd fd(::mkstemp(temporary.data()));
  if (!fd.valid()) return std::string(std::strerror(errno));
  auto fail = [&](int error) -> std::optional<std::string> {
    ::unlink(temporary.c_str());
    return std::string(std::strerror(error));
  };
  struct stat old_stat {};
  mode_t mode = 0;
  if (::stat(file.c_str(), &old_stat) == 0) {
    mode = old_stat.st_mode & 07777;
  } else {
    // umask can only be read by setting it, so the old mask is put straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    written += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) return fail(errno);
  // On disk now: fsync has reported any error of writing back, so the close has none to tell.
  fd.Reset();
  if (::rename(temporary.c_str(), file.c_str()) != 0) return fail(errno);
  return std::nullopt;
}

}  // namespace qor
