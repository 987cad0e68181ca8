/*
 * Opens and closes the two shared record files through a block and a flag that change together, so
 * repeating an open or a close does nothing.
 */
#include "program_state.h"

ProgramState app;

int16_t ProgramState::EnsureStoreOpen() {
  return OpenUnlessOpen(storePosition, storeOpen, StorePath(programDirectory));
}

int16_t ProgramState::EnsureDirectoryOpen() {
  return OpenUnlessOpen(directoryPosition, directoryOpen, DirectoryPath(programDirectory));
}

void ProgramState::CloseStore() {
  CloseIfOpen(storePosition, storeOpen);
  messageKinds.Clear();
}

void ProgramState::CloseDirectory() { CloseIfOpen(directoryPosition, directoryOpen); }
