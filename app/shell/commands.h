// Command ids: menu items, accelerator targets, toolbar commands and their help texts.
#pragma once

enum : unsigned {
  CmdRetrieve = 100,
  CmdCompose = 101,
  CmdView = 102,
  CmdF8 = 103,  // F8 has no action of its own
  CmdDelete = 104,
  CmdAddressBook = 106,
  CmdExit = 107,
  CmdFilterFirst = 110,
  CmdFilterLast = 115,
  CmdHelpContents = 116,
  CmdHelpOnHelp = 117,
  CmdHelpIndex = 118,
  CmdAbout = 119,
  CmdToolbar = 120,  // the toolbar's control id: its notifications
  CmdPhonebook = 121,
  IdMessageList = 5013,
};

inline constexpr unsigned kPollTimerId = 100;
