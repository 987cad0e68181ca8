// Ids shared by the program and every language library: its resource scripts and its code
// include this one file. Every library carries each id under the same number, so a number
// here never changes once a library has been built with it.
//
// Only "#define NAME number" lines and comments: the resource compiler reads this file as
// well as C++ does.

// ---- language library: menu, dialogs, icons --------------------------------------------
#define IDM_MAIN 5001
#define IDD_ABOUT 5004
#define IDD_VIEW 5006
#define IDD_LOGIN 5007
#define IDD_COMPOSE 5008
#define IDD_ADDRESSBOOK 5009
#define IDD_USER_EDITOR 5010
#define IDD_PHONEBOOK 5011
#define IDI_OUTGOING 5100
#define IDI_INCOMING 5101
#define IDI_STATUS_NEW 5102
#define IDI_STATUS_READ 5103
#define IDI_STATUS_SENT 5104

// ---- the program's own resources ---------------------------------------------------------
#define IDB_TOOLBAR 5000
#define IDI_PROGRAM 5002
#define IDA_MAIN 5003
#define IDB_ABOUT_LOGO 5005

// ---- commands: menu items, accelerator targets, toolbar buttons --------------------------
// The language string of the same number is the command's help text in the status bar.
#define CMD_RETRIEVE 100
#define CMD_COMPOSE 101
#define CMD_VIEW 102
#define CMD_PRINT 103
#define CMD_DELETE 104
#define CMD_PROFILE 105
#define CMD_ADDRESSBOOK 106
#define CMD_EXIT 107
#define CMD_SORT_OPTIONS 108
#define CMD_DISPLAY_OPTIONS 109
#define CMD_FILTER_READ 110
#define CMD_FILTER_SENT 111
#define CMD_FILTER_ALL 112
#define CMD_FILTER_INCOMING 113
#define CMD_FILTER_OUTGOING 114
#define CMD_FILTER_NEW 115
#define CMD_HELP_CONTENTS 116
#define CMD_HELP_ON_HELP 117
#define CMD_HELP_INDEX 118
#define CMD_ABOUT 119
#define CMD_PHONEBOOK 121

// ---- children of the main window ---------------------------------------------------------
// They report through WM_COMMAND beside the commands, so their ids stay clear of them.
#define IDC_TOOLBAR 120
#define IDC_MESSAGE_LIST 5013

// ---- controls of the dialogs ---------------------------------------------------------------
// Every dialog's Help button.
#define IDC_HELP_BUTTON 200

#define IDC_ABOUT_VERSION 100

#define IDC_VIEW_PARTNER_LABEL 100
#define IDC_VIEW_PARTNER 101
#define IDC_VIEW_DATE 102
#define IDC_VIEW_SUBJECT 103
#define IDC_VIEW_TEXT 104
#define IDC_VIEW_DELETE 105

#define IDC_LOGIN_USER_ID 100
#define IDC_LOGIN_PASSWORD 101
#define IDC_LOGIN_NEW_PASSWORD1 102
#define IDC_LOGIN_NEW_PASSWORD2 103

#define IDC_COMPOSE_SUBJECT 100
#define IDC_COMPOSE_TEXT 101
#define IDC_COMPOSE_RECIPIENTS 102

#define IDC_ADDRESSBOOK_MODIFY 100
#define IDC_ADDRESSBOOK_USERS 101
#define IDC_ADDRESSBOOK_NEW 102
#define IDC_ADDRESSBOOK_DELETE 103
#define IDC_ADDRESSBOOK_DELETE_PASSWORD 104

#define IDC_EDITOR_FIRST_NAME 100
#define IDC_EDITOR_LAST_NAME 101
#define IDC_EDITOR_USER_ID 102
#define IDC_EDITOR_BUSINESS_PHONE 103
#define IDC_EDITOR_PRIVATE_PHONE 104

// The phonebook's four order buttons; their ids are also the orders' numbers.
#define IDC_PHONEBOOK_LIST 100
#define IDC_PHONEBOOK_NAME_BUSINESS 110
#define IDC_PHONEBOOK_NAME_PRIVATE 111
#define IDC_PHONEBOOK_BUSINESS 112
#define IDC_PHONEBOOK_PRIVATE 113

// ---- language strings ----------------------------------------------------------------------
// 100 to 121 are the commands' help texts under the commands' own numbers (above).
#define IDS_NO_MESSAGE_SELECTED 1000
#define IDS_VIEW_MESSAGE 1001
#define IDS_OPEN_ERROR_DIRECTORY 1002
#define IDS_ARE_YOU_SURE 1003
#define IDS_DELETE_MESSAGE_CAPTION 1004
#define IDS_LOOKING_FOR_MESSAGES 1005
#define IDS_WINDOW_TITLE 1006
#define IDS_COLUMN_TYPE 1007
#define IDS_COLUMN_PARTNER 1008
#define IDS_COLUMN_DATE 1009
#define IDS_COLUMN_SUBJECT 1011
#define IDS_MESSAGE_FROM 1012
#define IDS_MESSAGE_TO 1013
#define IDS_NO_MEMORY_INCOMING 1014
#define IDS_NO_MEMORY_VIEW 1015
#define IDS_FILE_EMPTY 1016
#define IDS_USER_ID_LABEL 1017
#define IDS_OPEN_ERROR_STORE 1018
#define IDS_NONE 1019
#define IDS_READING_MESSAGES 1020
#define IDS_PRINTING_MESSAGE 1021
#define IDS_NO_PRINT_FILE 1022
#define IDS_SENDING_MESSAGE 1023
#define IDS_DELETING_MESSAGE 1024
#define IDS_SENT_AT 1025
#define IDS_CLIPBOARD_OCCUPIED 1026
#define IDS_MESSAGE_NUMBER 1027
#define IDS_ENTER_USER_ID 1028
#define IDS_UNKNOWN_USER_ID 1029
#define IDS_WRONG_PASSWORD 1030
#define IDS_READ_ERROR_DIRECTORY 1031
#define IDS_WRITE_ERROR_DIRECTORY_LOGIN 1032
#define IDS_ENTER_PASSWORD 1033
#define IDS_NEW_PASSWORDS_DIFFER 1034
#define IDS_NO_PASSWORD_YET 1035
#define IDS_DELETE_ERROR_DIRECTORY 1036
#define IDS_MODIFY_USER_CAPTION 1037
#define IDS_WRITE_ERROR_DIRECTORY 1038
#define IDS_ENTER_LAST_NAME 1039
#define IDS_ENTER_USER_ID_EDITOR 1040
#define IDS_READ_ERROR_STORE 1041
#define IDS_WRITE_ERROR_STORE 1042
#define IDS_DELETE_ERROR_STORE 1043
#define IDS_WRITE_ERROR_STORE_2 1044
#define IDS_SENDER_LABEL 1045
#define IDS_RECIPIENT_LABEL 1046
#define IDS_ADMIN_NOT_DELETABLE 1047
#define IDS_VIEW_BUTTON 1048
#define IDS_VIEW_USER_CAPTION 1049
#define IDS_USER_ID_NOT_TYPABLE 1050
// The second line of a record manager error box: why it failed (%s: a file or host).
#define IDS_CAUSE_CERTIFICATE_AUTHORITY 1070
#define IDS_CAUSE_CERTIFICATE_HOST 1071
#define IDS_CAUSE_CERTIFICATE 1072
#define IDS_CAUSE_SERVER_GONE 1073
#define IDS_CAUSE_PERMISSION 1074
#define IDS_CAUSE_NO_LOCKS 1075
#define IDS_CAUSE_OFFICE_VALUE_MISSING 1076
#define IDS_CAUSE_OFFICE_VALUE_NOT_A_FILE 1077
#define IDS_CAUSE_OFFICE_VALUE_FOREIGN 1079
#define IDS_CAUSE_OFFICE_VALUE_DAMAGED 1080
// The status bar while a call waits for another workstation.
#define IDS_WAITING_FOR_WORKSTATION 1078
// Start-up: the record files lie where workstations cannot share them (%s: the file system).
#define IDS_FILE_SYSTEM_NO_LOCKS 1150
#define IDS_FILE_SYSTEM_NETWORK 1151
// Start-up: a copy runs, but its window cannot be reached (at its login, busy or stopped).
#define IDS_ALREADY_RUNNING 1152
// A message list row in words, for a screen reader: the state its icon shows.
#define IDS_ROW_NEW 1060
#define IDS_ROW_READ 1061
#define IDS_ROW_SENT_UNREAD 1062
// Ours, beyond the table the libraries began with: a user deleted while logged in.
#define IDS_USER_GONE 1300
#define IDS_RECIPIENT_GONE 1301

// Month abbreviations, January to December: the month's text is IDS_MONTH_JAN - 1 + month.
#define IDS_MONTH_JAN 1100
#define IDS_MONTH_FEB 1101
#define IDS_MONTH_MAR 1102
#define IDS_MONTH_APR 1103
#define IDS_MONTH_MAY 1104
#define IDS_MONTH_JUN 1105
#define IDS_MONTH_JUL 1106
#define IDS_MONTH_AUG 1107
#define IDS_MONTH_SEP 1108
#define IDS_MONTH_OCT 1109
#define IDS_MONTH_NOV 1110
#define IDS_MONTH_DEC 1111

// ---- answering messages: reply and forward ----------------------------------------------
// A library may lack all of these: the program then offers none of these commands. The
// menu and accelerators below only add to menu 5001 and the program's table 5003, which
// stay as they are.
#define IDM_MESSAGE_ADDITIONS 5020
#define IDA_MESSAGE_ADDITIONS 5021
#define CMD_REPLY 130
#define CMD_FORWARD 131
// Buttons the program adds to the view dialog when the library has their texts.
#define IDC_VIEW_REPLY 106
#define IDC_VIEW_FORWARD 107
#define IDS_REPLY_BUTTON 1500
#define IDS_FORWARD_BUTTON 1501
// "%s" twice: the date-time text, then the sender's name.
#define IDS_REPLY_INTRO 1502
#define IDS_FORWARD_HEADER 1503
#define IDS_FORWARD_FROM 1504
#define IDS_FORWARD_DATE 1505
#define IDS_FORWARD_SUBJECT 1506

// ---- finding messages -------------------------------------------------------------------
// Items and keys in IDM_MESSAGE_ADDITIONS and IDA_MESSAGE_ADDITIONS, the dialog and its
// texts. A library may lack all of these: the program then offers neither command.
#define CMD_FIND 132
#define CMD_FIND_NEXT 133
#define IDD_FIND 5022
#define IDC_FIND_WHAT 100
// "%s": the words looked for.
#define IDS_FIND_NONE 1510
#define IDS_FIND_SHOWN_ALL 1511
// "%d": how far the search is prepared, in percent.
#define IDS_FIND_PREPARING 1512
#define IDS_FIND_STOPPED 1513
#define IDS_FIND_ERROR_STORE 1514
