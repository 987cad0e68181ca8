// Warnings built from language strings.
#pragma once

#include <cstdint>
#include <string>

#include "message_store.h"
#include "windows.h"

// The language string with each "%d" replaced by the status.
std::string FormatStatusText(const char* format, int16_t status);

// Why the record manager call that answered `status` failed, as the record manager knows
// it, in the user's language (its "%s" the file or host); empty when nothing is known or
// the language library lacks the text.
std::string StoreErrorCause(int16_t status);

// A record manager failure: the language string `stringId` with the status in its "%d",
// and under it the cause where it is known; caption "TavenMail Light", exclamation icon,
// OK. What the user does next is a new action: its waits start afresh.
void ShowStoreError(HWND owner, UINT stringId, int16_t status);

// The language string `stringId` as it stands, with the given caption, exclamation icon, OK.
void ShowWarning(HWND owner, UINT stringId, const char* caption);

// A language string; empty when the library lacks it.
void LoadLanguageString(UINT id, char* buffer, int size);

// How a failure of the store is shown: the text `stringId` with the status, owned by `owner`.
using StoreErrorReport = void (*)(HWND owner, UINT stringId, int16_t status);

// Shows a failure of the message store with its step's text.
void ReportStoreResult(HWND owner, const StoreResult& result, StoreErrorReport report = ShowStoreError);
