/*
 * Opens the user directory, either into a caller's own block or into the shared one in app, and
 * checks whether the record files may be shared where they lie. Each function shows its own box on
 * failure, so a caller that gets false has only to stop and need not report it again.
 */
#include "program_files.h"

#include <cstdio>

#include "error_box.h"
#include "language_ids.h"
#include "program_state.h"
#include "record_file_system.h"

static bool OpenOrShow(HWND owner, OwnRecordFile& file, const std::string& path, UINT openError) {
  const int16_t status = file.Open(path);
  if (status != B_OK) ShowStoreError(owner, openError, status);
  return status == B_OK;
}

bool OpenDirectoryOrShow(HWND owner, OwnRecordFile& directory) {
  return OpenOrShow(owner, directory, DirectoryPath(app.programDirectory), IDS_OPEN_ERROR_DIRECTORY);
}

bool DirectoryReadyOrShow(HWND owner) {
  const int16_t status = app.EnsureDirectoryOpen();
  // The box comes up at each failed call, because nothing here remembers an earlier failure.
  if (status != B_OK) ShowStoreError(owner, IDS_OPEN_ERROR_DIRECTORY, status);
  return status == B_OK;
}

namespace {

// For a language library without the texts.
constexpr char kNoLocksText[] =
    "The record files of this program directory lie on a file system that cannot carry locks "
    "between workstations (%s). Shared there, messages and users would be lost or damaged, so "
    "TavenNote does not start. The office needs the server engine: see \"Offices across a "
    "network\" in the README.";
constexpr char kNetworkText[] =
    "The record files of this program directory lie on a network file system (%s). Workstations "
    "on several hosts may share them there only if it carries locks between the hosts, so "
    "TavenNote does not start. An office that has made sure of that sets NetworkLocks=1 in "
    "TAVENL.INI; otherwise it needs the server engine: see \"Offices across a network\" in the "
    "README.";

// Only the first "%s" is filled: the text comes from a file beside the program.
std::string WithFileSystem(const std::string& format, const std::string& fileSystem) {
  // For "on %s." and "nfs" the mark is at 3: "on " is kept, "nfs" is put in, and the rest is taken
  // from 5, giving "on nfs.".
  const size_t at = format.find("%s");
  return at == std::string::npos ? format : format.substr(0, at) + fileSystem + format.substr(at + 2);
}

}  // namespace

bool RecordFilesShareableOrShow(bool networkLocksAllowed) {
  const std::optional<UnshareableFile> refused =
      FindUnshareableRecordFile(app.programDirectory, networkLocksAllowed);
  if (!refused) return true;
  const bool noLocks = refused->fileSystem.sharing == RecmanSharing::NoLocks;
  char format[1024];
  LoadLanguageString(noLocks ? IDS_FILE_SYSTEM_NO_LOCKS : IDS_FILE_SYSTEM_NETWORK, format,
                     sizeof format);
  // An empty buffer means the language library has no such text. The built-in one is copied
  // through a "%s" format, so its own "%s" survives for WithFileSystem to fill.
  if (format[0] == '\0')
    std::snprintf(format, sizeof format, "%s", noLocks ? kNoLocksText : kNetworkText);
  const std::string text = WithFileSystem(format, refused->fileSystem.description);
  MessageBox(nullptr, text.c_str(), kWarningCaption, MB_OK | MB_ICONHAND);
  return false;
}
