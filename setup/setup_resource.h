// Resource numbers of the setup program.
#pragma once

#define IDS_MSI_PROMPT_FOR_CD 1
#define IDS_INTERNAL_ERROR 2
#define IDS_ERROR_CODE 3

#define IDD_SETUP 102
#define IDI_SETUP 128
#define IDD_SETUP_MESSAGE 129

#define IDC_WAIT_TEXT 1000
#define IDC_PROGRESS 1001
#define IDC_MESSAGE_ICON 1002
#define IDC_MESSAGE_TEXT 1003
