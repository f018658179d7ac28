// The ids of the texts a person reads, shared by the string tables and the code. Plain
// defines: the resource compiler reads this file too. New ids go at the end of their block;
// the English table (texts.cpp) and every language file hold each of them.
#pragma once

// The tray menu; the four lists' windows have the lists' names as captions.
#define IDS_MENU_NOTICES 3000
#define IDS_CLOSE_IT_LIST 3001
#define IDS_ALLOW_IT_LIST 3002
#define IDS_THEY_WERE_CLOSED 3003
#define IDS_THEY_WERE_BROWSED 3004
#define IDS_OPTIONS 3005
#define IDS_ABOUT 3006
#define IDS_EXIT 3007

// Buttons of every window.
#define IDS_OK 3010
#define IDS_CANCEL 3011

// The list windows and the description dialog.
#define IDS_LIST_ADD 3020
#define IDS_LIST_EDIT 3021
#define IDS_LIST_DELETE 3022
#define IDS_LIST_TITLE 3023
#define IDS_LIST_URL 3024
#define IDS_LIST_RECORD 3025
#define IDS_DESCR_CAPTION 3026

// Options.
#define IDS_OPT_GROUP 3040
#define IDS_OPT_CTRL 3041
#define IDS_OPT_SHIFT 3042
#define IDS_OPT_CTRL_SHIFT 3043
#define IDS_OPT_LEARN 3044
#define IDS_OPT_CHECK 3045
#define IDS_OPT_SECONDS 3046
#define IDS_OPT_AUTO_START 3047
#define IDS_OPT_LANGUAGE 3048
#define IDS_OPT_WINDOWS_LANGUAGE 3049
#define IDS_OPT_NOT_STORED_LIST 3050

// About.
#define IDS_ABOUT_TIP1 3060
#define IDS_ABOUT_TIP2 3061
#define IDS_ABOUT_TIP3 3062
#define IDS_ABOUT_GUIDE 3063

// Notices.
#define IDS_NOTICE_NO_LOG 3080
#define IDS_NOTICE_FOLDER 3081
#define IDS_NOTICE_DAMAGED_EMPTY 3082
#define IDS_NOTICE_DAMAGED_ONE 3083
#define IDS_NOTICE_DAMAGED_MANY 3084

// Errors. The reasons that follow some of them ("%s" at the end) come from the system, in its
// own language, or from the reasons below.
#define IDS_ERR_CREATE_FILE 3100
#define IDS_ERR_WRITE_FILE 3101
#define IDS_ERR_OPEN_FILE 3102
#define IDS_ERR_READ_FILE 3103
#define IDS_ERR_NEWER_LIST 3104
#define IDS_ERR_NOT_KEPT_ASIDE 3105
#define IDS_ERR_KEPT_AS_IT_IS 3106
#define IDS_ERR_LOG_CREATE 3107
#define IDS_ERR_LOG_OPEN 3108
#define IDS_ERR_LOG_SEEK 3109
#define IDS_ERR_LOG_WRITE 3110
#define IDS_ERR_REG_READ 3111
#define IDS_ERR_REG_CHANGING 3112
#define IDS_ERR_REG_WRITE 3113
#define IDS_ERR_REG_DELETE 3114
#define IDS_ERR_REG_TYPE 3115
#define IDS_ERR_MAIN_CLASS 3116
#define IDS_ERR_MAIN_WINDOW 3117
#define IDS_ERR_WINDOW_CLASS 3118
#define IDS_ERR_WINDOW 3119
#define IDS_ERR_CONTROLS 3120

// The reasons of the C library's errors we meet; any other is told in the library's words.
#define IDS_REASON_ACCESS 3140
#define IDS_REASON_NOT_FOUND 3141
#define IDS_REASON_NO_SPACE 3142
#define IDS_REASON_IO 3143

// What Options could not store.
#define IDS_OPT_KEY_NOT_CREATED 3160
#define IDS_OPT_KEY_NOT_WRITABLE 3161
#define IDS_OPT_VALUE_NOT_WRITTEN 3162
#define IDS_OPT_AUTO_START_PROBLEM 3163
#define IDS_OPT_AUTO_START_OFF_PROBLEM 3164
// Policies an administrator set.
#define IDS_OPT_BY_POLICY 3170
#define IDS_OPT_LEARNING 3171
#define IDS_OPT_ADDRESS_READING 3172
#define IDS_OPT_TAB_NOTICES 3173
#define IDS_LIST_FIXED 3174
#define IDS_LIST_FIXED_ROW 3175
