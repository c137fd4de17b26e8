/*
 * An operating system held in memory for tests and fuzz targets: files and folders live in
 * entries_ under normalised names, links map a name to an entry's key, and each open hands out a
 * numbered handle that points at its entry. Every open goes through lookup, then planted refusals,
 * then the entry's flags and the open-file limit. Reads, writes, truncations and standard-input
 * reads count their calls, so a fault planted with failReadAt and the like fires a set number of
 * calls from now. Standard input is a string read from a cursor, the two output streams are
 * strings that grow, and exitProcess throws ProcessExit instead of ending the process.
 */
#include "platform/memory_os.h"

#include <algorithm>
#include <stdexcept>

namespace korvelin::platform {
namespace {

// A program that goes on reading a file (or standard input) that keeps
// failing would never end: after this many failures in a row the fake
// stops it, so that a test or a fuzz target reports it instead of hanging.
constexpr int kRunawayFailures = 1000;

}  // namespace

// Clears every plant, counter and file, and sets maxOpenFiles back to 64 and readChunk to 0 (no
// cap on a transfer). The version counter in nextVersion is not reset.
void MemoryOs::reset() {
  entries_.clear();
  links_.clear();
  refusals_.clear();
  handles_.clear();
  nextIndex_ = 1;
  input_.clear();
  inputNext_ = 0;
  characterDevice_ = false;
  standardOutput.clear();
  standardError.clear();
  commands.clear();
  commandStatus = 0;
  commandLineArguments.clear();
  environmentVariables.clear();
  outsideNames.clear();
  devices.clear();
  deviceOpens.clear();
  readFault.reset();
  writeFault.reset();
  setEndFault.reset();
  inputFault.reset();
  loseCreateRace = false;
  maxOpenFiles = 64;
  createdCapacity.reset();
  readChunk = 0;
  stampsKnown = true;
  readCalls = writeCalls = setEndCalls = inputCalls = closeCalls = 0;
}

// One counter shared by every MemoryOs in the process and never reset, so each rewrite gets a
// version no earlier write had, even after reset(); stamp reports it as the file's time.
std::uint64_t MemoryOs::nextVersion() {
  static std::uint64_t last = 0;
  return ++last;
}

MemoryOs::Entry& MemoryOs::addFile(std::string_view name,
                                   std::string_view bytes) {
  // The key is normalised, loses a trailing slash and follows a link, so "a/./b/" writes entry
  // "a/b", and writing through a link's name rewrites its target. Parent folders are not checked
  // here.
  std::string key = normalise(name);
  if (!key.empty() && key.back() == '/') {
    key.pop_back();
  }
  key = resolveLink(std::move(key));
  auto [it, added] = entries_.try_emplace(key);
  Entry& entry = it->second;
  // A rewrite keeps the file's identity, as writing over an existing file
  // does on a real system; the read store must then go by the stamp.
  const std::uint64_t index = added ? nextIndex_++ : entry.index;
  // Every other field goes back to Entry's defaults, so flags such as directory or readable set on
  // the old entry are lost.
  entry = Entry{};
  entry.bytes.assign(bytes.data(), bytes.size());
  entry.index = index;
  entry.version = nextVersion();
  return entry;
}

MemoryOs::Entry& MemoryOs::addDirectory(std::string_view name) {
  // Called on an existing file, this empties it and turns it into a folder that keeps its index.
  Entry& entry = addFile(name, "");
  entry.directory = true;
  return entry;
}

void MemoryOs::addLink(std::string_view name, std::string_view target) {
  // The target is resolved first, so a link to a link points straight at the final entry; a
  // missing target throws.
  std::string key = resolveLink(normalise(target));
  if (entries_.find(key) == entries_.end()) {
    throw std::logic_error("a link to a file that is not there");
  }
  links_[normalise(name)] = std::move(key);
}

void MemoryOs::remove(std::string_view name) {
  const std::string key = normalise(name);
  // Removing a link's name leaves its target; a name that is neither link nor entry is ignored.
  if (links_.erase(key) > 0) {
    return;
  }
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    return;
  }
  // A handle holds its entry by address.
  for (const Handle& handle : handles_) {
    if (handle.open && handle.entry == &it->second) {
      throw std::logic_error("a file removed while it is open");
    }
  }
  // Links that led to the removed entry go too, so none is left pointing at a missing key.
  std::erase_if(links_, [&](const auto& link) { return link.second == key; });
  entries_.erase(it);
}

void MemoryOs::setStandardInput(std::string_view bytes, bool characterDevice) {
  input_.assign(bytes.data(), bytes.size());
  inputNext_ = 0;
  // With a character device, each read stops after a line feed, as a terminal hands over one line
  // at a time.
  characterDevice_ = characterDevice;
}

void MemoryOs::refuseOpen(std::string_view name, Access access,
                          SysError error) {
  // Refusals accumulate; for a key and access the earliest planted one is returned.
  refusals_.push_back(Refusal{normalise(name), access, error});
}

void MemoryOs::refuseOpen(std::string_view name, SysError error) {
  for (Access access :
       {Access::kReadWrite, Access::kReadOnly, Access::kWriteOnly}) {
    refuseOpen(name, access, error);
  }
}

void MemoryOs::failReadAt(int n, SysError error, bool sticky) {
  // n counts from the calls made so far: with readCalls at 5, n = 1 makes call 6 fail. A sticky
  // fault also fails every later read.
  readFault = Fault{readCalls + n, error, 0, sticky};
}

void MemoryOs::failWriteAt(int n, SysError error, std::size_t accepted) {
  // The first `accepted` bytes are still written before the error is reported, giving a short
  // write.
  writeFault = Fault{writeCalls + n, error, accepted, false};
}

void MemoryOs::failSetEndAt(int n, SysError error) {
  setEndFault = Fault{setEndCalls + n, error, 0, false};
}

void MemoryOs::failInputAt(int n, SysError error) {
  inputFault = Fault{inputCalls + n, error, 0, false};
}

const MemoryOs::Entry* MemoryOs::find(std::string_view name) const {
  auto it = entries_.find(resolveLink(normalise(name)));
  return it == entries_.end() ? nullptr : &it->second;
}

MemoryOs::Entry* MemoryOs::find(std::string_view name) {
  auto it = entries_.find(resolveLink(normalise(name)));
  return it == entries_.end() ? nullptr : &it->second;
}

std::optional<std::string> MemoryOs::contentOf(std::string_view name) const {
  const Entry* entry = find(name);
  // Folders and missing names both give nothing; a file gives a copy of its bytes.
  if (entry == nullptr || entry->directory) {
    return std::nullopt;
  }
  return entry->bytes;
}

std::size_t MemoryOs::openHandles() const {
  // Closed handles stay in handles_, so their numbers are never handed out again; only open ones
  // count towards maxOpenFiles.
  return static_cast<std::size_t>(
      std::count_if(handles_.begin(), handles_.end(),
                    [](const Handle& h) { return h.open; }));
}

bool MemoryOs::exists(std::string_view name) {
  // Goes through lookup, so a name with ".." is also logged in outsideNames and reported as
  // absent.
  return lookup(name).entry != nullptr;
}

OpenResult MemoryOs::createExclusive(std::string_view name, Access access) {
  Lookup found = lookup(name);
  if (found.error != SysError::kNone) {
    return {kNoFile, found.error};
  }
  if (std::optional<SysError> refused = refusal(found.key, access)) {
    return {kNoFile, *refused};
  }
  if (found.entry != nullptr) {
    return {kNoFile, SysError::kExists};
  }
  // Plays another process creating the file between the check and the create: an empty file
  // appears and the call reports kExists. The flag stays set, so every later create does the same.
  if (loseCreateRace) {
    addFile(found.key, "");
    return {kNoFile, SysError::kExists};
  }
  if (openHandles() >= maxOpenFiles) {
    return {kNoFile, SysError::kTooManyOpenFiles};
  }
  Entry& entry = addFile(found.key, "");
  entry.created = true;
  // createdCapacity, when set, caps how far writes may reach before writeAt reports kDiskFull.
  entry.capacity = createdCapacity;
  return {newHandle(found.key, access), SysError::kNone};
}

OpenResult MemoryOs::openExisting(std::string_view name, Access access) {
  return openEntry(lookup(name), access);
}

OpenResult MemoryOs::openDevice(std::string_view name, Access access) {
  // Every request is logged, even one refused; the name then maps through devices to the entry
  // that stands for the device.
  deviceOpens.emplace_back(name);
  if (std::optional<SysError> refused = refusal(normalise(name), access)) {
    return {kNoFile, *refused};
  }
  auto device = devices.find(name);
  if (device == devices.end()) {
    return {kNoFile, SysError::kBadName};
  }
  return openEntry(lookup(device->second), access);
}

// What opening an entry found by name gives: a folder, a file that may not
// be read or written as asked, or a refusal planted for the name fails.
OpenResult MemoryOs::openEntry(const Lookup& found, Access access) {
  if (found.error != SysError::kNone) {
    return {kNoFile, found.error};
  }
  if (std::optional<SysError> refused = refusal(found.key, access)) {
    return {kNoFile, *refused};
  }
  if (found.entry == nullptr) {
    return {kNoFile, SysError::kPathNotFound};
  }
  const Entry& entry = *found.entry;
  // kReadWrite asks for both, so it needs both the readable and the writable flag.
  const bool read = access != Access::kWriteOnly;
  const bool write = access != Access::kReadOnly;
  if (entry.directory || (read && !entry.readable) ||
      (write && !entry.writable)) {
    return {kNoFile, SysError::kAccessDenied};
  }
  // The limit comes last, so a missing or refused file reports its own error even when the table
  // is full.
  if (openHandles() >= maxOpenFiles) {
    return {kNoFile, SysError::kTooManyOpenFiles};
  }
  return {newHandle(found.key, access), SysError::kNone};
}

TransferResult MemoryOs::readAt(FileHandle file, std::uint64_t offset,
                                std::span<char> buffer) {
  ++readCalls;
  // The fault is checked before the handle, so a planted failure fires even on a bad handle.
  if (fires(readFault, readCalls)) {
    return {0, readFault->error};
  }
  Entry* entry = entryOf(file, true, false);
  if (entry == nullptr) {
    return {0, SysError::kAccessDenied};
  }
  // At or past the end, zero bytes and no error, which the reader takes as end of file.
  if (offset >= entry->bytes.size()) {
    return {0, SysError::kNone};
  }
  std::size_t count = std::min<std::size_t>(
      buffer.size(), entry->bytes.size() - static_cast<std::size_t>(offset));
  // Example: a 10-byte file, offset 4, a 100-byte buffer and readChunk 3 give 3 bytes.
  if (readChunk > 0) {
    count = std::min(count, readChunk);
  }
  std::copy_n(entry->bytes.data() + offset, count, buffer.data());
  return {count, SysError::kNone};
}

TransferResult MemoryOs::writeAt(FileHandle file, std::uint64_t offset,
                                 std::span<const char> bytes) {
  ++writeCalls;
  // Unlike readAt, the handle is checked before the fault, so a write on a bad handle does not use
  // up a planted fault.
  Entry* entry = entryOf(file, false, true);
  if (entry == nullptr) {
    return {0, SysError::kAccessDenied};
  }
  std::size_t count = bytes.size();
  SysError error = SysError::kNone;
  if (fires(writeFault, writeCalls)) {
    count = std::min(count, writeFault->accepted);
    error = writeFault->error;
  }
  if (entry->capacity) {
    // With capacity 10, a 5-byte write at offset 8 has room for 2: two bytes land and kDiskFull is
    // returned.
    std::uint64_t room =
        offset < *entry->capacity ? *entry->capacity - offset : 0;
    if (room < count) {
      count = static_cast<std::size_t>(room);
      error = SysError::kDiskFull;
    }
  }
  if (count > 0) {
    auto at = static_cast<std::size_t>(offset);
    if (entry->bytes.size() < at + count) {
      // Writing past the end fills the gap with NUL bytes.
      entry->bytes.resize(at + count, '\0');
    }
    std::copy_n(bytes.data(), count, entry->bytes.data() + at);
    entry->modified = true;
    entry->version = nextVersion();
  }
  return {count, error};
}

std::optional<FileStamp> MemoryOs::stamp(FileHandle file) {
  Entry* entry = entryOf(file, false, false);
  if (!stampsKnown || entry == nullptr || entry->directory) {
    return std::nullopt;
  }
  // The version stands in for the modification time; stampsKnown false plays a system that cannot
  // tell it.
  return FileStamp{entry->bytes.size(),
                   static_cast<std::int64_t>(entry->version), 0};
}

std::optional<std::uint64_t> MemoryOs::fileSize(FileHandle file) {
  Entry* entry = entryOf(file, false, false);
  if (entry == nullptr) {
    return std::nullopt;
  }
  return entry->bytes.size();
}

SysError MemoryOs::setEnd(FileHandle file, std::uint64_t offset) {
  ++setEndCalls;
  if (fires(setEndFault, setEndCalls)) {
    return setEndFault->error;
  }
  Entry* entry = entryOf(file, false, true);
  if (entry == nullptr) {
    return SysError::kAccessDenied;
  }
  // Shrinks the file or extends it with NUL bytes.
  entry->bytes.resize(static_cast<std::size_t>(offset), '\0');
  entry->modified = true;
  entry->version = nextVersion();
  return SysError::kNone;
}

SysError MemoryOs::close(FileHandle file) {
  ++closeCalls;
  Handle* handle = handleOf(file);
  if (handle == nullptr) {
    // A second close of the same handle fails, since handleOf rejects closed handles.
    return SysError::kAccessDenied;
  }
  handle->open = false;
  return SysError::kNone;
}

std::optional<FileIdentity> MemoryOs::identity(FileHandle file) {
  Entry* entry = entryOf(file, false, false);
  if (entry == nullptr) {
    return std::nullopt;
  }
  // The index survives a rewrite by addFile, so a rewritten file keeps its identity and differs
  // only by its stamp.
  return FileIdentity{1, entry->index};
}

std::optional<FileIdentity> MemoryOs::identityOf(std::string_view name) {
  Lookup found = lookup(name);
  if (found.entry == nullptr) {
    return std::nullopt;
  }
  return FileIdentity{1, found.entry->index};
}

TransferResult MemoryOs::readStandardInput(std::span<char> buffer) {
  ++inputCalls;
  if (fires(inputFault, inputCalls)) {
    return {0, inputFault->error};
  }
  // At the end of the input this gives 0 bytes and no error.
  std::size_t count = std::min(input_.size() - inputNext_, buffer.size());
  if (readChunk > 0) {
    count = std::min(count, readChunk);
  }
  if (characterDevice_) {
    std::size_t lineFeed = input_.find('\n', inputNext_);
    if (lineFeed != std::string::npos) {
      // Example: input "ab\ncd" at cursor 0 with a 10-byte buffer hands over "ab\n", 3 bytes.
      count = std::min(count, lineFeed - inputNext_ + 1);
    }
  }
  std::copy_n(input_.data() + inputNext_, count, buffer.data());
  inputNext_ += count;
  return {count, SysError::kNone};
}

TransferResult MemoryOs::writeStandard(StandardStream stream,
                                       std::span<const char> bytes) {
  std::string& sink =
      stream == StandardStream::kError ? standardError : standardOutput;
  sink.append(bytes.data(), bytes.size());
  return {bytes.size(), SysError::kNone};
}

bool MemoryOs::standardInputIsCharacterDevice() { return characterDevice_; }

const std::vector<std::string>& MemoryOs::arguments() {
  return commandLineArguments;
}

std::optional<std::string> MemoryOs::environment(std::string_view name) {
  auto it = environmentVariables.find(name);
  if (it == environmentVariables.end()) {
    return std::nullopt;
  }
  return it->second;
}

std::optional<int> MemoryOs::runCommand(std::string_view commandText) {
  commands.emplace_back(commandText);
  // Nothing is run: the text is logged and commandStatus returned as its status.
  return commandStatus;
}

// The caller, a test, catches ProcessExit to see the status.
void MemoryOs::exitProcess(int status) { throw ProcessExit{status}; }

// Drops empty and "." parts and keeps one trailing slash: "./x//y/" gives "x/y/", "/a" gives "a",
// and ".." is kept as it stands.
std::string MemoryOs::normalise(std::string_view name) {
  std::string key;
  std::size_t i = 0;
  while (i < name.size()) {
    std::size_t slash = name.find('/', i);
    std::size_t end = slash == std::string_view::npos ? name.size() : slash;
    std::string_view part = name.substr(i, end - i);
    if (!part.empty() && part != ".") {
      if (!key.empty()) {
        key += '/';
      }
      key.append(part.data(), part.size());
    }
    i = end + 1;
  }
  if (!name.empty() && name.back() == '/') {
    key += '/';
  }
  return key;
}

bool MemoryOs::fires(const std::optional<Fault>& fault, int call) {
  // A fault fires on its own call and, if sticky, on every call after it.
  if (!fault || call < fault->call || (call > fault->call && !fault->sticky)) {
    return false;
  }
  // With a sticky fault on call 6, calls 6 to 1005 fail and call 1006 throws.
  if (call - fault->call >= kRunawayFailures) {
    throw std::runtime_error("requests went on after a permanent failure");
  }
  return true;
}

std::optional<SysError> MemoryOs::refusal(const std::string& key,
                                          Access access) const {
  for (const Refusal& r : refusals_) {
    if (r.key == key && r.access == access) {
      return r.error;
    }
  }
  return std::nullopt;
}

std::string MemoryOs::resolveLink(std::string key) const {
  auto link = links_.find(key);
  // Only one step is followed; addLink stores targets already resolved.
  return link == links_.end() ? key : link->second;
}

// Finds the entry a name designates, as a file system would resolve it:
// every folder on the way must exist; a name with a trailing "/" must be a
// folder; a link leads to the file it names.
MemoryOs::Lookup MemoryOs::lookup(std::string_view name) {
  Lookup found;
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    found.error = SysError::kBadName;
    return found;
  }
  // A leading slash or any ".." part counts as a name outside the folder: it is logged and
  // refused.
  bool outside = name.front() == '/';
  for (std::size_t i = 0; i < name.size() && !outside;) {
    std::size_t slash = name.find('/', i);
    std::size_t end = slash == std::string_view::npos ? name.size() : slash;
    outside = name.substr(i, end - i) == "..";
    i = end + 1;
  }
  if (outside) {
    outsideNames.emplace_back(name);
    found.error = SysError::kAccessDenied;
    return found;
  }
  std::string key = normalise(name);
  bool folderOnly = !key.empty() && key.back() == '/';
  if (folderOnly) {
    key.pop_back();
  }
  if (key.empty()) {
    // "." or "./": the scratch folder itself.
    found.error = SysError::kAccessDenied;
    return found;
  }
  // Each folder on the way must be an existing folder: for "a/b/c", "a" and "a/b" are checked,
  // before any link is followed.
  for (std::size_t slash = key.find('/'); slash != std::string::npos;
       slash = key.find('/', slash + 1)) {
    auto parent = entries_.find(std::string_view(key).substr(0, slash));
    if (parent == entries_.end() || !parent->second.directory) {
      found.error = SysError::kPathNotFound;
      return found;
    }
  }
  key = resolveLink(std::move(key));
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    if (folderOnly && !it->second.directory) {
      found.error = SysError::kPathNotFound;
      return found;
    }
    found.entry = &it->second;
  } else if (folderOnly) {
    found.error = SysError::kPathNotFound;
    return found;
  }
  // The key is kept even when the entry is missing, so callers can create or refuse by it.
  found.key = std::move(key);
  return found;
}

FileHandle MemoryOs::newHandle(const std::string& key, Access access) {
  // The key must already be in entries_; the first handle is 3, leaving 0 to 2 unused, and each
  // handle is its position plus 3.
  handles_.push_back(Handle{&entries_.find(key)->second, access, true});
  return static_cast<FileHandle>(handles_.size() + 2);
}

MemoryOs::Handle* MemoryOs::handleOf(FileHandle file) {
  // Numbers below 3, beyond the table or of closed handles give nothing.
  if (file < 3 || static_cast<std::size_t>(file - 3) >= handles_.size()) {
    return nullptr;
  }
  Handle& handle = handles_[static_cast<std::size_t>(file - 3)];
  return handle.open ? &handle : nullptr;
}

// The entry behind an open handle, if the handle allows what is asked.
MemoryOs::Entry* MemoryOs::entryOf(FileHandle file, bool read, bool write) {
  Handle* handle = handleOf(file);
  // A write-only handle cannot read and a read-only one cannot write; kReadWrite allows both.
  if (handle == nullptr || (read && handle->access == Access::kWriteOnly) ||
      (write && handle->access == Access::kReadOnly)) {
    return nullptr;
  }
  return handle->entry;
}

}  // namespace korvelin::platform
