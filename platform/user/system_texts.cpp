// The window system's own texts in English and German.
#include "system_texts.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "win_desktop.h"

namespace platform {

namespace {

// Holds each text as an English and German pair and picks one by index and language. The language
// comes from the locale variables first. Where these name none, the language last stored through
// SetPlatformTextLanguage is used, English until then. The environment is read again at each
// lookup that is given no language, so a change to it shows in the next text fetched.
struct Pair {
  const char* english;
  // A hex escape takes in every hex digit after it, so a literal is split where the next letter is
  // one of a to f: "\xDF" "e" keeps the e out of the escape.
  const char* german;  // Windows-1252
};

// In the order of SystemText.
constexpr Pair kTexts[] = {
    {"OK", "OK"},
    {"Cancel", "Abbrechen"},
    {"&Yes", "&Ja"},
    {"&No", "&Nein"},
    {"&Abort", "&Abbrechen"},
    {"&Retry", "&Wiederholen"},
    {"&Ignore", "&Ignorieren"},
    {"&Restore", "&Wiederherstellen"},
    {"&Move", "&Verschieben"},
    {"&Size", "&Gr\xF6\xDF" "e \xE4ndern"},
    {"Mi&nimize", "Mi&nimieren"},
    {"Ma&ximize", "Ma&ximieren"},
    {"&Close\tAlt+F4", "&Schlie\xDF" "en\tAlt+F4"},
    {"Help", "Hilfe"},
    {"&Contents", "&Inhalt"},
    {"&Index", "In&dex"},
    {"&Back", "&Zur\xFC" "ck"},
    {"Index", "Index"},
    {"This help file has no index.", "Diese Hilfedatei hat keinen Index."},
    {"Using Help", "Hilfe verwenden"},
    {"Help shows one topic at a time. Green, underlined words are links: click one, or press "
     "Tab until it is framed and then Enter, to go to the topic it names.",
     "Die Hilfe zeigt ein Thema nach dem anderen. Gr\xFCne, unterstrichene W\xF6rter sind "
     "Verweise: klicken Sie einen an, oder dr\xFC" "cken Sie Tab, bis er umrahmt ist, und dann "
     "die Eingabetaste, um zu dem Thema zu gehen, das er nennt."},
    {"Contents (Alt+C) shows the list of topics of the program's help.",
     "Inhalt (Alt+I) zeigt die Liste der Themen der Hilfe zum Programm."},
    {"Index (Alt+I) lists the keywords of the help file; each leads to its topic.",
     "Index (Alt+D) listet die Stichw\xF6rter der Hilfedatei; jedes f\xFChrt zu seinem Thema."},
    {"Back (Alt+B or Backspace) returns to the topic you saw before.",
     "Zur\xFC" "ck (Alt+Z oder die R\xFC" "cktaste) kehrt zu dem Thema zur\xFC" "ck, das Sie davor "
     "gesehen haben."},
    {"Scroll a long topic with the scroll bar, the mouse wheel, the arrow keys, Page Up and Page "
     "Down, Home and End.",
     "Ein langes Thema bl\xE4ttern Sie mit der Bildlaufleiste, dem Mausrad, den Pfeiltasten, "
     "Bild auf und Bild ab, Pos1 und Ende."},
    {"Shift+Tab frames the previous link.", "Umschalt+Tab umrahmt den vorigen Verweis."},
    {"Close the Help window with Alt+F4 or its close box. The program closes it too when it "
     "ends.",
     "Schlie\xDF" "en Sie das Hilfefenster mit Alt+F4 oder seinem Schlie\xDF" "feld. Das Programm "
     "schlie\xDFt es auch, wenn es endet."},
    {"Paste", "Einf\xFCgen"},
    {"The text to paste holds the character %s, which this field cannot store. Nothing was "
     "pasted.",
     "Der einzuf\xFCgende Text enth\xE4lt das Zeichen %s, das dieses Feld nicht speichern kann. "
     "Es wurde nichts eingef\xFCgt."},
};
// This catches a missing or surplus pair, but not two in the wrong order: a new SystemText value
// needs its pair at the same position.
static_assert(sizeof kTexts / sizeof kTexts[0] == size_t(SystemText::Count), "one pair per text");

bool Set(const char* value) { return value && *value; }

// The static is handed out by reference, so SetPlatformTextLanguage can assign to it and
// UserLanguage reads the same variable.
SystemLanguage& OfficeLanguage() {
  static SystemLanguage language = SystemLanguage::English;
  return language;
}

}  // namespace

SystemLanguage LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang,
                                SystemLanguage unnamed) {
  // The first variable set decides alone: LC_ALL "C" with LANG "de_DE" gives `unnamed`, not
  // German.
  const char* name = Set(lcAll) ? lcAll : Set(lcMessages) ? lcMessages : Set(lang) ? lang : "";
  // Cuts off charset and modifier, so "C.UTF-8" is compared as "C".
  const std::string base(name, std::strcspn(name, ".@"));
  if (base.empty() || base == "C" || base == "POSIX") return unnamed;
  // "de", "de_DE.UTF-8", "de_AT@euro" ...
  const bool german = std::strncmp(name, "de", 2) == 0 && std::strchr("_.@", name[2]) != nullptr;
  // strchr also finds the terminating zero, which lets a bare "de" pass, while "den" gives
  // English.
  return german ? SystemLanguage::German : SystemLanguage::English;
}

SystemLanguage UserLanguage() {
  return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"),
                          OfficeLanguage());
}

const char* SystemString(SystemText text, SystemLanguage language) {
  const size_t i = size_t(text);
  // A negative value turns into a huge size_t, so this one test covers both ends of the table.
  if (i >= size_t(SystemText::Count)) return "";
  return language == SystemLanguage::German ? kTexts[i].german : kTexts[i].english;
}

const char* SystemString(SystemText text) { return SystemString(text, UserLanguage()); }

}  // namespace platform

// win_desktop.h
void SetPlatformTextLanguage(LPCSTR code) {
  // Setting bit 0x20 lowers ASCII capitals, so "DEU" and "deu" both match. In a shorter code the
  // terminator fails its comparison, and && stops before reading past it.
  const bool german = code && (code[0] | 0x20) == 'd' && (code[1] | 0x20) == 'e' && (code[2] | 0x20) == 'u';
  platform::OfficeLanguage() = german ? platform::SystemLanguage::German : platform::SystemLanguage::English;
}
