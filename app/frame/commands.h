// Command ids: menu items, accelerator targets, toolbar commands and their help texts.
#pragma once

#include "resource_ids.h"

enum : unsigned {
  CmdRetrieve = CMD_RETRIEVE,
  CmdCompose = CMD_COMPOSE,
  CmdView = CMD_VIEW,
  CmdF8 = CMD_PRINT,  // F8 has no action of its own
  CmdDelete = CMD_DELETE,
  CmdAddressBook = CMD_ADDRESSBOOK,
  CmdExit = CMD_EXIT,
  CmdFilterFirst = CMD_FILTER_READ,
  CmdFilterLast = CMD_FILTER_NEW,
  CmdHelpContents = CMD_HELP_CONTENTS,
  CmdHelpOnHelp = CMD_HELP_ON_HELP,
  CmdHelpIndex = CMD_HELP_INDEX,
  CmdAbout = CMD_ABOUT,
  CmdToolbar = IDC_TOOLBAR,  // the toolbar's control id: its notifications
  CmdPhonebook = CMD_PHONEBOOK,
  CmdReply = CMD_REPLY,  // only from a language library that adds it
  CmdForward = CMD_FORWARD,
  CmdFind = CMD_FIND,  // only from a language library that adds it
  CmdFindNext = CMD_FIND_NEXT,
  IdMessageList = IDC_MESSAGE_LIST,
};

inline constexpr unsigned kPollTimerId = 100;
// A poll's walk that did not end in one slice goes on from this timer, between messages.
inline constexpr unsigned kPollSliceTimerId = 101;
inline constexpr unsigned kFindTimerId = 102;  // builds a missing text index, a slice a tick
