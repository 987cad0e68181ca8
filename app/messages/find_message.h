// Finding a message: the Find dialog (Ctrl+F) asks for words, Find next (F3) looks again
// with them; the row found is selected, shown and focused, the display switched to all
// messages when the current one hides it. A file made before the text index gets it built
// first, a slice at a time while the window keeps answering.
#pragma once

#include <initializer_list>
#include <string>

// The dialog, with the words of last time; Find looks from the row after the selection.
void RunFindDialog();

// With the words of last time, from the row after the selection; the dialog when there
// were none.
void FindNextMessage();

// Escape while the text index is being built: the build stops (another Find goes on with
// it) and the status bar says so. False when nothing was being built.
bool StopPreparingFind();

// `format` with its first "%s" replaced by `value` and its "%d" in turn by `numbers`;
// nothing else in it is read as a value.
std::string FillFindText(const std::string& format, const std::string& value, std::initializer_list<long> numbers);
