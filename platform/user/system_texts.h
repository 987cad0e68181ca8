// The window system's own texts (message box buttons, the system menu, the help viewer),
// in the language of the user's locale: German where it is German, English otherwise.
#pragma once

namespace platform {

enum class SystemText {
  Ok,
  Cancel,
  Yes,
  No,
  Abort,
  Retry,
  Ignore,
  Restore,
  Move,
  Size,
  Minimize,
  Maximize,
  Close,
  HelpCaption,
  HelpContents,
  HelpIndex,
  HelpBack,
  HelpIndexTitle,
  HelpNoIndex,
  UsingHelpTitle,
  UsingHelp1,
  UsingHelp2,
  UsingHelp3,
  UsingHelp4,
  UsingHelp5,
  UsingHelp6,
  UsingHelp7,
  PasteCaption,
  PasteRefused,  // "%s" stands for the character ("U+65E5")
  Count
};

enum class SystemLanguage { English, German };

// The language of a locale as the C library chooses it: LC_ALL, else LC_MESSAGES, else
// LANG, the first that is set and not empty; German for a name that starts with "de".
// `unnamed` where the locale names no language: none set, C or POSIX (and their .charset).
SystemLanguage LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang,
                                SystemLanguage unnamed = SystemLanguage::English);
// The language of this process's environment, read at each call; where it names none, the
// office's (SetPlatformTextLanguage in win_desktop.h), else English.
SystemLanguage UserLanguage();

// The text in the user's language (Windows-1252).
const char* SystemString(SystemText text);
const char* SystemString(SystemText text, SystemLanguage language);

}  // namespace platform
