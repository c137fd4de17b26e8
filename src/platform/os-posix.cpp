/*
 * Puts the platform seam onto POSIX system calls for the real host: files opened by name and read
 * or written at explicit offsets, the standard streams, the program's arguments and environment,
 * and shell commands. Names pass through SystemName, a bounded C string, and a name it rejects
 * fails as kBadName or counts as absent. Each call the system can interrupt is retried on EINTR,
 * and fromErrno folds errno values into the seam's SysError categories. hostOs builds one PosixOs
 * on its first call; every later call returns that same object.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/c_name.h"
#include "platform/os.h"

// The process environment, handed to posix_spawn so a command's shell inherits every variable.
extern char** environ;

namespace korvelin::platform {
namespace {

// Paths are at most a few hundred bytes in practice; 4 KiB is the
// system's own limit.
using SystemName = CName<4096>;

// Several errno values share one category: a write through a descriptor opened read-only fails
// with EBADF and comes back as kAccessDenied. Any value not listed becomes kOther.
SysError fromErrno(int error) {
  switch (error) {
  case 0: return SysError::kNone;
  case ENOENT: return SysError::kNotFound;
  case ENOTDIR: return SysError::kPathNotFound;
  case EACCES:
  case EPERM:
  case EISDIR:
  case EROFS:
  case ETXTBSY:
  case EBADF: return SysError::kAccessDenied;
  case EEXIST: return SysError::kExists;
  case EMFILE:
  case ENFILE: return SysError::kTooManyOpenFiles;
  case ENAMETOOLONG:
  case EINVAL:
  case ELOOP:
  case EILSEQ: return SysError::kBadName;
  case ENOSPC:
  case EDQUOT:
  case EFBIG: return SysError::kDiskFull;
  case EINTR: return SysError::kInterrupted;
  default: return SysError::kOther;
  }
}

int openFlags(Access access) {
  switch (access) {
  case Access::kReadWrite: return O_RDWR;
  case Access::kReadOnly: return O_RDONLY;
  case Access::kWriteOnly: return O_WRONLY;
  }
  // Reached only for a value outside the three listed, which then opens read-write.
  return O_RDWR;
}

// A missing file in an existing directory is created by the caller, so
// ENOENT from an open that did not create means a directory is missing.
SysError pathError(int error) {
  return error == ENOENT ? SysError::kPathNotFound : fromErrno(error);
}

class PosixOs final : public Os {
 public:
  PosixOs(int argc, char** argv) {
    // Starts at 1, so argv[0], the program's own name, is left out of arguments().
    for (int i = 1; i < argc; ++i) {
      arguments_.emplace_back(argv[i]);
    }
  }

  bool exists(std::string_view name) override {
    SystemName path(name);
    struct stat info;
    // A name SystemName rejects is reported as absent rather than as an error.
    return path.valid() && ::stat(path.c_str(), &info) == 0;
  }

  OpenResult createExclusive(std::string_view name, Access access) override {
    SystemName path(name);
    if (!path.valid()) {
      return {kNoFile, SysError::kBadName};
    }
    int fd;
    do {
      // O_EXCL with O_CREAT makes the create fail with EEXIST (kExists) when the name already
      // exists. O_CLOEXEC keeps the descriptor out of shells started by runCommand, and the 0666
      // mode is still narrowed by the umask.
      fd = ::open(path.c_str(), openFlags(access) | O_CREAT | O_EXCL | O_CLOEXEC,
                  0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      return {kNoFile, pathError(errno)};
    }
    return {fd, SysError::kNone};
  }

  OpenResult openExisting(std::string_view name, Access access) override {
    SystemName path(name);
    if (!path.valid()) {
      return {kNoFile, SysError::kBadName};
    }
    int fd;
    do {
      // O_NOCTTY stops a terminal opened here from becoming the process's controlling terminal.
      fd = ::open(path.c_str(), openFlags(access) | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      return {kNoFile, pathError(errno)};
    }
    // POSIX lets a directory be opened for reading; this program only ever
    // opens files, and the other systems refuse a directory outright.
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(fd);
      return {kNoFile, SysError::kAccessDenied};
    }
    return {fd, SysError::kNone};
  }

  // PRN, LPT1, COM1 and the like are no device names here: refused, rather
  // than an ordinary file named like a device being created or opened.
  OpenResult openDevice(std::string_view, Access) override {
    return {kNoFile, SysError::kBadName};
  }

  TransferResult readAt(FileHandle file, std::uint64_t offset,
                        std::span<char> buffer) override {
    // pread leaves the descriptor's position alone, so reads at different offsets do not disturb
    // one another. A short count is returned as it is, and 0 means the offset is at or past the
    // end.
    for (;;) {
      ssize_t got = ::pread(static_cast<int>(file), buffer.data(),
                            buffer.size(), static_cast<off_t>(offset));
      if (got >= 0) {
        return {static_cast<std::size_t>(got), SysError::kNone};
      }
      if (errno != EINTR) {
        return {0, fromErrno(errno)};
      }
    }
  }

  TransferResult writeAt(FileHandle file, std::uint64_t offset,
                         std::span<const char> bytes) override {
    std::size_t done = 0;
    // A short pwrite resumes where it stopped: for 10 bytes of which 6 are put, the next call
    // writes the remaining 4 at offset + 6. The count returned with an error tells the caller how
    // much reached the file.
    while (done < bytes.size()) {
      ssize_t put = ::pwrite(static_cast<int>(file), bytes.data() + done,
                             bytes.size() - done,
                             static_cast<off_t>(offset + done));
      if (put < 0) {
        if (errno == EINTR) {
          continue;
        }
        return {done, fromErrno(errno)};
      }
      // A write that puts nothing would loop forever, so it ends the transfer as kDiskFull.
      if (put == 0) {
        return {done, SysError::kDiskFull};
      }
      done += static_cast<std::size_t>(put);
    }
    return {done, SysError::kNone};
  }

  std::optional<std::uint64_t> fileSize(FileHandle file) override {
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
  }

  SysError setEnd(FileHandle file, std::uint64_t offset) override {
    int result;
    do {
      result = ::ftruncate(static_cast<int>(file), static_cast<off_t>(offset));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      // A descriptor open for reading only is refused with EINVAL or EBADF.
      return (errno == EINVAL || errno == EBADF) ? SysError::kAccessDenied
                                                  : fromErrno(errno);
    }
    return SysError::kNone;
  }

  SysError close(FileHandle file) override {
    // The descriptor is released even when close reports an error, so it
    // is never retried.
    return ::close(static_cast<int>(file)) == 0 || errno == EINTR
               ? SysError::kNone
               : fromErrno(errno);
  }

  std::optional<FileIdentity> identity(FileHandle file) override {
    struct stat info;
    if (::fstat(static_cast<int>(file), &info) != 0) {
      return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
  }

  std::optional<FileStamp> stamp(FileHandle file) override {
    struct stat info;
    // Only regular files have a stamp; a pipe or device gives nullopt.
    if (::fstat(static_cast<int>(file), &info) != 0 || !S_ISREG(info.st_mode)) {
      return std::nullopt;
    }
    auto nanoseconds = [](const struct timespec& t) {
      // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
      return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return FileStamp{static_cast<std::uint64_t>(info.st_size),
                     nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
  }

  std::optional<FileIdentity> identityOf(std::string_view name) override {
    SystemName path(name);
    struct stat info;
    if (!path.valid() || ::stat(path.c_str(), &info) != 0) {
      return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
  }

  TransferResult readStandardInput(std::span<char> buffer) override {
    for (;;) {
      // One read may return fewer bytes than asked for, for example a single line from a terminal;
      // 0 is the end of input.
      ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
      if (got >= 0) {
        return {static_cast<std::size_t>(got), SysError::kNone};
      }
      if (errno != EINTR) {
        // A closed standard input reads as its end, as on a console.
        return {0, errno == EBADF ? SysError::kNone : fromErrno(errno)};
      }
    }
  }

  TransferResult writeStandard(StandardStream stream,
                               std::span<const char> bytes) override {
    // Every stream other than kError goes to standard output.
    int fd = stream == StandardStream::kError ? STDERR_FILENO : STDOUT_FILENO;
    std::size_t done = 0;
    while (done < bytes.size()) {
      // Unlike writeAt, a zero count is not treated as a failure here; the loop keeps writing
      // until every byte is put or an error comes back.
      ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (put < 0) {
        if (errno == EINTR) {
          continue;
        }
        return {done, fromErrno(errno)};
      }
      done += static_cast<std::size_t>(put);
    }
    return {done, SysError::kNone};
  }

  bool standardOutputIsTerminal() override {
    return ::isatty(STDOUT_FILENO) == 1;
  }

  bool standardInputIsCharacterDevice() override {
    struct stat info;
    return ::fstat(STDIN_FILENO, &info) == 0 && S_ISCHR(info.st_mode);
  }

  const std::vector<std::string>& arguments() override { return arguments_; }

  std::optional<std::string> environment(std::string_view name) override {
    std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) {
      return std::nullopt;
    }
    return std::string(value);
  }

  // The reply is one command for the shell, exactly as typed: "sh -c text".
  // The child shares the standard streams and the environment.
  std::optional<int> runCommand(std::string_view commandText) override {
    // Copied because argv needs writable, null-terminated strings; shell and dashC are local
    // arrays for the same reason.
    std::string command(commandText);
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    char* argv[] = {shell, dashC, command.data(), nullptr};
    pid_t child;
    // posix_spawn returns its error rather than setting errno; any failure is reported as a shell
    // that could not be started.
    if (::posix_spawn(&child, shell, nullptr, nullptr, argv, environ) != 0) {
      return std::nullopt;
    }
    int status = 0;
    // waitpid is retried after a signal, so the child is always reaped before the status is read.
    while (::waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) {
        return std::nullopt;
      }
    }
    // A child killed by a signal is reported as 128 plus the signal number, as shells do: SIGKILL
    // (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // _exit runs no atexit handlers and flushes no stdio buffers; the standard streams are written
  // straight through write, so nothing this class writes is held back.
  [[noreturn]] void exitProcess(int status) override { ::_exit(status); }

 private:
  std::vector<std::string> arguments_;
};

}  // namespace

Os& hostOs(int argc, char** argv) {
  // A function-local static is built once, and its initialisation is thread-safe; the arguments
  // passed to any later call are ignored.
  static PosixOs host(argc, argv);
  return host;
}

}  // namespace korvelin::platform
