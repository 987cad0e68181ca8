// Warnings built from language strings.
#pragma once

#include <cstdint>
#include <string>

#include "message_store.h"
#include "windows.h"

// The language string with each "%d" replaced by the status.
std::string FormatStatusText(const char* format, int16_t status);

// A record manager failure: the language string `stringId` with the status in its "%d",
// caption "TavenMail Light", exclamation icon, OK.
void ShowStoreError(HWND owner, UINT stringId, int16_t status);

// The language string `stringId` as it stands, with the given caption, exclamation icon, OK.
void ShowWarning(HWND owner, UINT stringId, const char* caption);

// A language string; empty when the library lacks it.
void LoadLanguageString(UINT id, char* buffer, int size);

// How a failure of the store is shown: the text `stringId` with the status, owned by `owner`.
using StoreErrorReport = void (*)(HWND owner, UINT stringId, int16_t status);

// Shows a failure of the message store with its step's text.
void ReportStoreResult(HWND owner, const StoreResult& result, StoreErrorReport report = ShowStoreError);
