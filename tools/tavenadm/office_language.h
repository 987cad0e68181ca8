// The language an office chooses for its program directory.
#pragma once

#include <ostream>
#include <string>

// Makes `code` (ENG, DEU: the extension of a language library) the office's language:
// TAVENL.INI says Language=CODE (its other lines kept), and the help file of that language,
// TAVENLH.CODE, becomes TAVENL.HLP. The help file is taken from the directory, else from
// the folder tavenadm runs from. Answers 0, or 1 with one line on `err` and nothing changed.
// Whether `code` names a language whose help file SetOfficeLanguage finds; if not, one line
// on `err`.
bool OfficeLanguageAvailable(const std::string& directory, const std::string& code, std::ostream& err);
int SetOfficeLanguage(const std::string& directory, const std::string& code, std::ostream& out,
                      std::ostream& err);
