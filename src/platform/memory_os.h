#pragma once

// An operating system held in memory, for everything that runs the
// program's layers without the host: the unit tests, the fault-injection
// tests, the fuzz targets and the companions. A scratch folder of files
// (name -> bytes) reached only through the seam, standard input from a
// buffer, standard output and error captured, commands recorded and never
// run, and the process exit turned into an exception. Faults can be
// planted at any open, read, write, cut or standard-input request. It
// touches no real file and allocates little, so a fuzz target can run a
// whole program many thousand times a second.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"

namespace korvelin::platform {

/// Thrown by MemoryOs::exitProcess: the run ended with this status.
struct ProcessExit {
  int status = 0;
};

class MemoryOs final : public platform::Os {
 public:
  using Access = platform::Access;
  using SysError = platform::SysError;
  using FileHandle = platform::FileHandle;

  /// A file or folder of the scratch folder.
  struct Entry {
    std::string bytes;
    bool directory = false;
    bool readable = true;  ///< may be opened for reading
    bool writable = true;  ///< may be opened for writing
    /// The file cannot grow past this size: a write beyond it puts what
    /// fits and fails with kDiskFull.
    std::optional<std::uint64_t> capacity;
    std::uint64_t index = 0;  ///< identity within the folder
    bool modified = false;    ///< written or cut by the run
    bool created = false;     ///< created by the run
    /// Moves with every change of the content; never the same twice in a
    /// process, so no file looks unchanged to a later run of the program.
    std::uint64_t version = 0;
  };

  /// A planted fault: the `call`-th request of its kind (counted from 1
  /// since the last reset) fails; with `sticky` every later one as well.
  struct Fault {
    int call = 0;
    SysError error = SysError::kOther;
    std::size_t accepted = 0;  ///< writes: bytes still put before failing
    bool sticky = false;
  };

  // ---- Set-up ------------------------------------------------------------

  /// Forgets every file, stream, fault, refusal and record of calls.
  void reset();

  /// A new version for a changed content, unique in the process.
  static std::uint64_t nextVersion();

  /// Puts a file into the folder. A file already there under the name is
  /// rewritten in place: it keeps its identity, its content and stamp
  /// change, and every other property starts afresh.
  Entry& addFile(std::string_view name, std::string_view bytes);

  Entry& addDirectory(std::string_view name);

  /// Gives the existing file `target` a second name, as a hard link does:
  /// both names open the same bytes and have the same identity.
  void addLink(std::string_view name, std::string_view target);

  /// Takes the name out of the folder (a link, or the file itself). No open
  /// handle may still reach it.
  void remove(std::string_view name);

  /// Standard input is these bytes. As a file or pipe (the default) every
  /// request gets as many bytes as it asks for; as a character device (a
  /// terminal) at most one line, and an empty request at the end, like the
  /// null device.
  void setStandardInput(std::string_view bytes, bool characterDevice = false);

  /// Every open of the name (in the folder's own form; see normalise) for
  /// the access is refused with the error, whether it creates, opens an
  /// existing file or a device: what a system answers for permissions, a
  /// lock or a name it takes exception to, and what a test running as root
  /// could not otherwise get from permission bits.
  void refuseOpen(std::string_view name, Access access, SysError error);
  /// The same for every access.
  void refuseOpen(std::string_view name, SysError error);

  /// Plants a fault at the n-th request of its kind from now (1: the next
  /// one), however many there have been before.
  void failReadAt(int n, SysError error, bool sticky = false);
  void failWriteAt(int n, SysError error, std::size_t accepted = 0);
  void failSetEndAt(int n, SysError error);
  void failInputAt(int n, SysError error);

  // ---- What the run left -------------------------------------------------

  const Entry* find(std::string_view name) const;
  Entry* find(std::string_view name);

  /// The file's bytes, or nullopt when there is no file under the name.
  std::optional<std::string> contentOf(std::string_view name) const;

  /// The files and folders, by their key (links not listed).
  const std::map<std::string, Entry, std::less<>>& entries() const {
    return entries_;
  }

  /// Handles still open.
  std::size_t openHandles() const;

  std::size_t standardInputConsumed() const { return inputNext_; }

  std::string standardOutput;
  std::string standardError;
  std::vector<std::string> commands;  ///< handed to the interpreter, not run
  /// What runCommand reports for every command: its status, or nullopt for
  /// an interpreter that could not be started.
  std::optional<int> commandStatus = 0;
  std::vector<std::string> commandLineArguments;
  std::map<std::string, std::string, std::less<>> environmentVariables;
  /// Names that would leave the folder (absolute, or through ".."): each is
  /// refused as if the folder were a sandbox, and listed here.
  std::vector<std::string> outsideNames;

  /// Printer and serial devices: a reserved name (as openDevice gets it)
  /// opens the file of the folder named here, which stands in for the
  /// device. Any other device name is refused with kBadName, as by a
  /// system without such a device.
  std::map<std::string, std::string, std::less<>> devices;
  /// Every device name openDevice was asked for, in order.
  std::vector<std::string> deviceOpens;

  std::optional<Fault> readFault;    ///< readAt
  std::optional<Fault> writeFault;   ///< writeAt
  std::optional<Fault> setEndFault;  ///< setEnd
  std::optional<Fault> inputFault;   ///< readStandardInput
  /// Another program creates every missing file between the existence test
  /// and the exclusive create.
  bool loseCreateRace = false;
  /// Open handles allowed at once; one more is kTooManyOpenFiles.
  std::size_t maxOpenFiles = 64;
  /// The capacity every file the run creates gets: a disk that is full
  /// after that many bytes of the new file.
  std::optional<std::uint64_t> createdCapacity;
  /// At most this many bytes per read of a file or of standard input (0:
  /// as many as asked for), as a network file system or a pipe may
  /// deliver them. What a program reads must not depend on it (but for
  /// the console's own rules about short blocks).
  std::size_t readChunk = 0;
  /// Whether stamp() can tell; without, as on a system that keeps no
  /// times, nothing read from a file may be reused across opens.
  bool stampsKnown = true;

  int readCalls = 0;
  int writeCalls = 0;
  int setEndCalls = 0;
  int inputCalls = 0;
  int closeCalls = 0;

  // ---- The seam ----------------------------------------------------------

  bool exists(std::string_view name) override;
  OpenResult createExclusive(std::string_view name, Access access) override;
  OpenResult openExisting(std::string_view name, Access access) override;
  OpenResult openDevice(std::string_view name, Access access) override;
  TransferResult readAt(FileHandle file, std::uint64_t offset,
                        std::span<char> buffer) override;
  TransferResult writeAt(FileHandle file, std::uint64_t offset,
                         std::span<const char> bytes) override;
  std::optional<FileStamp> stamp(FileHandle file) override;
  std::optional<std::uint64_t> fileSize(FileHandle file) override;
  SysError setEnd(FileHandle file, std::uint64_t offset) override;
  SysError close(FileHandle file) override;
  std::optional<FileIdentity> identity(FileHandle file) override;
  std::optional<FileIdentity> identityOf(std::string_view name) override;
  TransferResult readStandardInput(std::span<char> buffer) override;
  TransferResult writeStandard(StandardStream stream,
                               std::span<const char> bytes) override;
  bool standardInputIsCharacterDevice() override;
  const std::vector<std::string>& arguments() override;
  std::optional<std::string> environment(std::string_view name) override;
  std::optional<int> runCommand(std::string_view commandText) override;
  [[noreturn]] void exitProcess(int status) override;

  /// The folder's own form of a name: "./a//b" and "a/b" are the same file;
  /// a trailing "/" is kept, since only a folder may be named with one.
  static std::string normalise(std::string_view name);

 private:
  struct Handle {
    Entry* entry = nullptr;  // entries are never removed while handles live
    Access access = Access::kReadWrite;
    bool open = false;
  };

  struct Lookup {
    std::string key;
    Entry* entry = nullptr;
    SysError error = SysError::kNone;
  };

  struct Refusal {
    std::string key;
    Access access;
    SysError error;
  };

  static bool fires(const std::optional<Fault>& fault, int call);
  std::optional<SysError> refusal(const std::string& key, Access access) const;
  std::string resolveLink(std::string key) const;
  Lookup lookup(std::string_view name);
  OpenResult openEntry(const Lookup& found, Access access);
  FileHandle newHandle(const std::string& key, Access access);
  Handle* handleOf(FileHandle file);
  Entry* entryOf(FileHandle file, bool read, bool write);

  std::map<std::string, Entry, std::less<>> entries_;
  std::map<std::string, std::string, std::less<>> links_;  // name -> key
  std::vector<Refusal> refusals_;
  std::vector<Handle> handles_;
  std::uint64_t nextIndex_ = 1;
  std::string input_;
  std::size_t inputNext_ = 0;
  bool characterDevice_ = false;
};

}  // namespace korvelin::platform
