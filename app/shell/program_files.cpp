/*
 * Each function attempts an open, shows any status but B_OK in an error box with that file's own
 * message id, and returns whether the file is open, so a caller can stop on false. Two fill a
 * block the caller owns; the last uses the shared one in app.
 */
#include "program_files.h"

#include "directory.h"
#include "error_box.h"
#include "language_ids.h"
#include "program_state.h"

static bool OpenOrShow(HWND owner, OwnRecordFile& file, const std::string& path, UINT openError) {
  const int16_t status = file.Open(path);
  if (status != B_OK) ShowStoreError(owner, openError, status);
  return status == B_OK;
}

bool OpenStoreOrShow(HWND owner, OwnRecordFile& store) {
  return OpenOrShow(owner, store, StorePath(app.programDirectory), IDS_OPEN_ERROR_STORE);
}

bool OpenDirectoryOrShow(HWND owner, OwnRecordFile& directory) {
  return OpenOrShow(owner, directory, DirectoryPath(app.programDirectory), IDS_OPEN_ERROR_DIRECTORY);
}

bool DirectoryReadyOrShow(HWND owner) {
  const int16_t status = app.EnsureDirectoryOpen();
  if (status != B_OK) ShowStoreError(owner, IDS_OPEN_ERROR_DIRECTORY, status);
  return status == B_OK;
}
