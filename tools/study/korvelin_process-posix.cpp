/*
 * Finds and runs the korvelin program on POSIX. runningProgramPath reads /proc/self/exe, and
 * findKorvelin tries the folder of that path, then each PATH entry in turn. runInFolder forks a
 * child that enters the folder, redirects its streams and execs. If any of those steps fails, the
 * child sends a StartFailure record back through a close-on-exec pipe. Once the fork succeeds, the
 * parent reads that pipe to its end and waits for the child, and only then turns the record or the
 * wait status into a ProcessEnd.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "korvelin_process.h"

namespace korvelin::study {

namespace {

// What the child writes to its parent when it cannot exec.
struct StartFailure {
  // Step 0 and step 1 get their own messages in runInFolder's switch; any other value is reported
  // as "cannot run".
  int step;  // 0 chdir, 1 redirect, 2 exec
  int error;
};

// stat follows links, so a link to a runnable file counts. S_ISREG turns away a folder named
// korvelin even though it carries an x bit.
bool isExecutableFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string runningProgramPath() {
  // Linux names the executable here whatever argv[0] says, also when the
  // program was started through a link or from PATH.
  std::error_code error;
  std::filesystem::path self =
      std::filesystem::read_symlink("/proc/self/exe", error);
  // An empty result makes findKorvelin skip the check beside the program and go straight to PATH.
  return error ? std::string() : self.string();
}

std::optional<std::string> findKorvelin(const std::string& programPath,
                                        const std::string& searchPath) {
  if (!programPath.empty()) {
    const std::string beside =
        (std::filesystem::path(programPath).parent_path() / "korvelin")
            .string();
    if (isExecutableFile(beside)) {
      return beside;
    }
  }
  std::size_t start = 0;
  // Using <= lets an empty last entry through. For "a::b" the entries are "a", "" and "b", with
  // starts 0, 2 and 3, and the loop stops at start 5. An empty searchPath still tries "./korvelin"
  // once.
  while (start <= searchPath.size()) {
    std::size_t colon = searchPath.find(':', start);
    if (colon == std::string::npos) {
      colon = searchPath.size();
    }
    const std::string folder = searchPath.substr(start, colon - start);
    const std::string candidate = (folder.empty() ? "." : folder) + "/korvelin";
    if (isExecutableFile(candidate)) {
      return candidate;
    }
    start = colon + 1;
  }
  return std::nullopt;
}

ProcessEnd runInFolder(const std::string& program, const std::string& folder,
                       const std::string& logPath) {
  ProcessEnd end;
  // Everything the child needs is prepared here: between fork and exec it
  // may only make system calls.
  const int log =
      ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (log < 0) {
    end.startFailure = "cannot write " + logPath + ": " + std::strerror(errno);
    return end;
  }
  const int nullDevice = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nullDevice < 0) {
    end.startFailure =
        std::string("cannot open /dev/null: ") + std::strerror(errno);
    ::close(log);
    return end;
  }
  // The child reports a failed chdir or exec through this pipe; a
  // successful exec closes it empty.
  int report[2];
  // O_CLOEXEC on the pipe is what closes the child's write end at a successful exec.
  if (::pipe2(report, O_CLOEXEC) != 0) {
    end.startFailure = std::string("pipe: ") + std::strerror(errno);
    ::close(log);
    ::close(nullDevice);
    return end;
  }
  std::string name = "korvelin";
  // The argument list is built before fork. argv[0] is always "korvelin", whatever path is run.
  char* argv[] = {name.data(), nullptr};

  const pid_t child = ::fork();
  if (child == 0) {
    StartFailure failure{0, 0};
    if (::chdir(folder.c_str()) != 0) {
      failure = {0, errno};
    } else if (::dup2(nullDevice, STDIN_FILENO) < 0 ||
               ::dup2(log, STDOUT_FILENO) < 0 ||
               ::dup2(log, STDERR_FILENO) < 0) {
      failure = {1, errno};
    } else {
      ::execv(program.c_str(), argv);
      failure = {2, errno};
    }
    [[maybe_unused]] const ssize_t written =
        ::write(report[1], &failure, sizeof failure);
    ::_exit(127);
  }
  // errno is saved at once, because the close calls below may overwrite it.
  const int forkError = errno;
  ::close(report[1]);
  ::close(log);
  ::close(nullDevice);
  if (child < 0) {
    ::close(report[0]);
    end.startFailure = std::string("fork: ") + std::strerror(forkError);
    return end;
  }

  StartFailure failure{0, 0};
  ssize_t got;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);

  // The wait comes before the failure is reported, so a child that failed to start is reaped too.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      end.startFailure =
          std::string("waiting for korvelin: ") + std::strerror(errno);
      return end;
    }
  }
  // Only a full record means failure; a read of 0 bytes means the exec went through.
  if (got == static_cast<ssize_t>(sizeof failure)) {
    switch (failure.step) {
    case 0:
      end.startFailure = "cannot enter " + folder + ": " +
                         std::strerror(failure.error);
      break;
    case 1:
      end.startFailure = std::string("cannot redirect korvelin's streams: ") +
                         std::strerror(failure.error);
      break;
    default:
      end.startFailure = "cannot run " + program + ": " +
                         std::strerror(failure.error);
      break;
    }
    return end;
  }
  // When the child neither exited nor was signalled, exitStatus stays -1 and signal stays 0.
  if (WIFEXITED(status)) {
    end.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

}  // namespace korvelin::study
