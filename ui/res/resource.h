#pragma once
// Resource and control ids. Every control's objectName is its id in decimal,
// so tests find a control by the number the dialog layout gives it.

// Dialog templates
#define IDD_ABOUTBOX 100
#define IDD_TARNEL_DIALOG 102
#define IDD_OPEN_DIALOG 157
#define IDD_RIP_DIALOG 158

// Strings
#define IDS_ABOUTBOX 101

// Icon and cursor
#define IDR_MAINFRAME 128
#define IDC_HAND_CURSOR 155

// Skin bitmaps
#define IDB_MINUS_NORMAL 129
#define IDB_PLUS_NORMAL 130
#define IDB_PLUS_HOVER 131
#define IDB_HELP_NORMAL 135
#define IDB_HELP_HOVER 136
#define IDB_NEW_NORMAL 137
#define IDB_NEW_HOVER 138
#define IDB_OPEN_NORMAL 139
#define IDB_OPEN_HOVER 140
#define IDB_QUIT_NORMAL 141
#define IDB_QUIT_HOVER 142
#define IDB_RIP_NORMAL 146
#define IDB_RIP_HOVER 147
#define IDB_WEB_NORMAL 148
#define IDB_WEB_HOVER 149
#define IDB_MINUS_HOVER 150
#define IDB_BACKGROUND 154

// System menu command
#define ID_SYSCMD_ABOUT 16

// Standard buttons
#define IDOK 1
#define IDCANCEL 2

// Controls. Ids are per dialog, so some numbers repeat.
#define IDC_MAIN_LIST 1000     // main window: queue view
#define IDC_TITLESET_LIST 1000 // open dialog: title-set list
#define IDC_DRIVE_COMBO 1001
#define IDC_CATALOGUE_LIST 1002
#define IDC_QUEUE_LIST 1003
#define IDC_DEL 1005
#define IDC_DEL_ALL 1006
#define IDC_HIDDEN_L 1007
#define IDC_CELL_LABEL 1008
#define IDC_ADD 1013
#define IDC_RIP_LIST 1000 // rip dialog: queue list
#define IDC_OUT_DIR 1011
#define IDC_BROWSE 1014
#define IDC_PROGRESS 1015
#define IDC_STOP 1016
#define IDC_GO 1017
#define IDC_MEGABYTES 1018
#define IDC_STATUS 1008
