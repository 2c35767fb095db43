/*
 * Reads a file whole into a string and checks that it is UTF-8, ending the program through fatal
 * when anything fails. readTextFile opens the file, rejects directories with fstat, reads in 64
 * KiB chunks until end of file, and then validates the text. Every error path after a successful
 * open closes the descriptor before reporting. ioFailure builds the message from the path, an
 * operation name, the kind that ioFailureKind picks for the error number, and the system's own
 * error text.
 */
#include "data/parser/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data/parser/unicode.hpp"
#include "utils/fatal.hpp"

namespace varnu {

namespace {

std::string systemText(int errnum) {
  char buf[256];
  // The GNU strerror_r returns the text, which need not be in buf.
  return ::strerror_r(errnum, buf, sizeof buf);
}

// Never returns; callers that close the descriptor first pass an errno they copied earlier,
// because close may overwrite errno.
[[noreturn]] void ioFailure(const std::string& path, const char* operation, int errnum) {
  fatal(path + ": " + operation + ": " + ioFailureKind(errnum) + " (" + systemText(errnum) + ")");
}

}  // namespace

const char* ioFailureKind(int errnum) {
  // Several error numbers share one kind; any number not listed, including 0, yields "failed".
  switch (errnum) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return "does not exist";
    case EACCES:
    case EPERM:
    case EROFS:
      return "permission denied";
    case EISDIR:
    case ENOTDIR:
      return "inappropriate type";
    case EBUSY:
    case ETXTBSY:
      return "resource busy";
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOSPC:
    case EAGAIN:
      return "resource exhausted";
    case EINVAL:
    case ELOOP:
    case ENAMETOOLONG:
    case EBADF:
    case EILSEQ:
      return "invalid argument";
    case EIO:
      return "hardware fault";
    case EINTR:
      return "interrupted";
    case EEXIST:
      return "already exists";
    default:
      return "failed";
  }
}

std::string readTextFile(const std::string& path) {
  int fd;
  // Only an open interrupted by a signal is retried; any other failure is reported under
  // "openFile".
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ioFailure(path, "openFile", errno);

  // open() accepts a directory; reading it would fail later with a less
  // helpful message.
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Copied before close, which may change errno.
    int err = errno;
    ::close(fd);
    ioFailure(path, "openFile", err);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    // A directory is reported as EISDIR, so its kind reads "inappropriate type".
    ioFailure(path, "openFile", EISDIR);
  }

  std::string content;
  // The size is only a capacity hint; a file reporting size 0 is still read to its end, since the
  // loop stops only on a zero-length read.
  if (st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // An interrupted read is retried without losing data already appended.
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ioFailure(path, "hGetContents", err);
    }
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);

  // Validation runs on the complete content, so the offset counts from the start of the file.
  std::size_t bad = firstInvalidUtf8(content);
  if (bad != std::string::npos) {
    fatal(path + ": hGetContents: invalid argument (invalid UTF-8 byte sequence at byte offset " +
          std::to_string(bad) + ")");
  }
  return content;
}

}  // namespace varnu
