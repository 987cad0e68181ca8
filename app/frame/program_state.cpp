#include "program_state.h"

#include <cstring>

ProgramState app;

int16_t ProgramState::EnsureStoreOpen() {
  // The user and the directory are known before the first use; a store opened for another
  // user (tests log in several in one process) starts afresh.
  if (!messages.IsOpen() || std::strcmp(messages.owner(), currentUserId) != 0)
    messages.Attach(StorePath(programDirectory), currentUserId);
  return messages.Open();
}

int16_t ProgramState::EnsureDirectoryOpen() {
  return OpenUnlessOpen(directoryPosition, directoryOpen, DirectoryPath(programDirectory));
}

void ProgramState::CloseStore() {
  messages.Close();
}

void ProgramState::CloseDirectory() { CloseIfOpen(directoryPosition, directoryOpen); }
