// Resource ids of kmtray's resource module trayr<lang>.dll, shared by the
// module's script and by kmtray. Plain #defines: windres reads this file too.
//
// Texts with inserts come in two forms, named beside each id:
//   [%1] FormatMessage inserts %1, %2, %3 (strings), e.g. FormatMessageA with
//        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY;
//   [printf] a printf format (%d, %s, %c), as given after the brackets.
// Texts without a mark have no inserts.
//
// ActiveX controls stand in the templates as empty static placeholders with
// the control's id (LTEXT "", id, ...); kmtray replaces each with the
// layer's ControlHost::createInDialog. A button placeholder may carry its
// caption as the static's text (read it before replacing the placeholder).
#pragma once

// --- dialog templates ---------------------------------------------------------
#define IDD_ABOUT 100            // CAboutDlg
#define IDD_TRAY 102             // CTrayDlg, window class "KeepmarkWndClass"
#define IDD_OPTIONS 163          // COptionsDlg
#define IDD_REGION 181           // CRegionDlg
#define IDD_LAUNCH 185           // CLaunchDlg
#define IDD_CONFIGURE 188        // CConfigureDlg
#define IDD_UPDATE_PAGE1 202     // CUpdatePage1 (property page)
#define IDD_UPDATE_PAGE2 204     // CUpdatePage2 (property page)
#define IDD_WIZARD_NOTICE 210    // CWizardNotice (modeless)
#define IDD_PROMPT_INSTALL 211   // CPromptInstall

#define KM_TRAY_WINDOW_CLASS "KeepmarkWndClass"

// --- menus (first submenu is the tray menu) -----------------------------------
#define IDR_MENU_MONITOR_ON 129
#define IDR_MENU_MONITOR_OFF 187

// --- icons (16x16 and 32x32 images each) --------------------------------------
#define IDI_TRAY_NORMAL 155           // shield and disk: main icon, tray icon
#define IDI_TRAY_WARNING 157          // a threshold is exceeded
#define IDI_TRAY_ATTENTION 214        // flashing
#define IDI_DRIVE 135            // drive-list image
#define IDI_PRODUCT_DISC 206     // update lists: icon group 2
#define IDI_PRODUCT_LETTER 207   // icon group 3
#define IDI_PRODUCT_BACKUP 208   // icon group 1
#define IDI_PRODUCT_OTHER 213    // icon group 4

// --- bitmaps --------------------------------------------------------------------
#define IDB_PANEL 200            // panel pattern, more than 8 bits per pixel
#define IDB_PANEL_LOW 216        // panel pattern, fewer colours
#define IDB_LAUNCH 184           // launch dialog picture, 96 dpi or less
#define IDB_LAUNCH_LARGE 212     // launch dialog picture, larger
#define KM_OEM_BITMAP_PREFIX "POWERED"  // + "U", "D", "F", "X": the OEM logo button

// --- cursor and animation clips (resource type "AVI") -------------------------
#define IDC_CURSOR_LINK 137      // OEM logo button hover
#define IDA_SCAN 101             // tray dialog while scanning
#define IDA_ABOUT 159            // About dialog

// --- template 102: tray dialog ---------------------------------------------------
#define IDC_DRIVE_LIST 1000      // list view, report
#define IDC_GRAPH 1001           // placeholder: "GRAPH.GraphCtrl.1"
#define IDC_BTN_ABOUT_BACKUP 1004  // placeholder: button control
#define IDC_BTN_START_BACKUP 1005  // placeholder: button control
#define IDC_BTN_DETAILS 1006     // placeholder: button control
#define IDC_BTN_FIND_PRODUCT 1007  // placeholder: button control
#define IDC_TEXT_UNPROTECTED 1016
#define IDC_TEXT_PROTECTED 1017
#define IDC_TEXT_DRIVE 1018
#define IDC_SCAN_ANIMATION 1023  // animate control
#define IDC_BANNER 1039          // placeholder: "GIFREEL.GifreelCtrl.1"
#define IDC_BTN_OPTIONS 1053     // placeholder: button control
#define IDC_HIDE_BANNER 1055     // check box
#define IDC_BANNER_FRAME 1056    // static frame of the banner area
#define IDC_REPORT 1058          // push button
#define IDC_TEXT_STATUS 1089
#define IDC_BTN_SCAN 1088        // placeholder: button control
#define IDC_OEM_LOGO 1091        // owner-drawn button (COrvaneBtn)
#define IDC_SWATCH_UNPROTECTED 1100  // owner-drawn static, RGB(0,101,206)
#define IDC_SWATCH_PROTECTED 1102    // owner-drawn static, RGB(165,176,192)
#define IDC_SIZE_UNPROTECTED 1114
#define IDC_SIZE_PROTECTED 1115
#define IDC_GROUP_DRIVES 1140    // owner-drawn static: group frame
#define IDC_GROUP_DETAILS 1141   // owner-drawn static: group frame
#define IDC_GROUP_ONLINE 1142    // owner-drawn static: group frame

// --- command ids (menus, system menu, WM_COMMAND between instances) -------------
#define ID_TRAY_EXIT 32771
#define ID_TRAY_OPEN 32772
#define ID_TRAY_ABOUT 32773
#define ID_TRAY_EXIT_UPDATE 32774
#define ID_TRAY_CHECK_UPDATES 32776
#define ID_TRAY_CONFIGURE 32781
#define ID_TRAY_FEEDBACK 32782
#define ID_TRAY_OEM 1061

// --- template 100: About ----------------------------------------------------------
#define IDC_ABOUT_ANIMATION 1031
#define IDC_ABOUT_NAME 1032
#define IDC_ABOUT_VERSION 1033
#define IDC_ABOUT_BUILD 1034
#define IDC_ABOUT_UPDATED 1035
#define IDC_ABOUT_DEVELOPMENT 1036   // shown in a development build only

// --- template 163: options ----------------------------------------------------------
#define IDC_OPT_PERCENT_CHECK 1041
#define IDC_OPT_MB_CHECK 1042
#define IDC_OPT_FILES_CHECK 1043
#define IDC_OPT_PERCENT_EDIT 1044
#define IDC_OPT_PERCENT_SPIN 1045
#define IDC_OPT_MB_EDIT 1046
#define IDC_OPT_MB_SPIN 1047
#define IDC_OPT_FILES_EDIT 1048
#define IDC_OPT_FILES_SPIN 1049
#define IDC_OPT_AT_STARTUP 1050
#define IDC_OPT_EVERY_HOURS 1051
#define IDC_OPT_EVERY_DAYS 1052
#define IDC_OPT_HOURS_EDIT 1053
#define IDC_OPT_HOURS_SPIN 1054
#define IDC_OPT_DAYS_EDIT 1055
#define IDC_OPT_DAYS_SPIN 1056

// --- template 181: region -------------------------------------------------------------
#define IDC_REGION_COMBO 1065    // drop-down list, unsorted (Rgnurls.ini order)

// --- template 185: launch reminder ---------------------------------------------------
#define IDC_LAUNCH_BUTTON 1064   // placeholder: button control (its text is the caption)
#define IDC_LAUNCH_HEADING 1066
#define IDC_LAUNCH_INTRO 1067
#define IDC_LAUNCH_UPDATES_ONLY 1068  // radio: mode 0
#define IDC_LAUNCH_UPDATES_ONLY_TEXT 1069
#define IDC_LAUNCH_MONITOR 1070       // radio: mode 1
#define IDC_LAUNCH_MONITOR_TEXT 1071
#define IDC_LAUNCH_REMIND 1072        // radio: mode 2
#define IDC_LAUNCH_NEVER 1073         // radio: mode 3
#define IDC_LAUNCH_DAYS_EDIT 1075
#define IDC_LAUNCH_DAYS_SPIN 1056
#define IDC_LAUNCH_DAYS_LABEL 1078
#define IDC_LAUNCH_NOTE 1079
#define IDC_LAUNCH_PICTURE 1116       // bitmap 184 or 212 is stretched over it

// --- template 188: configure ------------------------------------------------------------
#define IDC_CFG_UPDATES_ONLY 1068     // radio: mode 0
#define IDC_CFG_MONITOR 1069          // radio: mode 1
#define IDC_CFG_NEVER 1073            // radio: mode 3
#define IDC_CFG_USE_PROXY 1082
#define IDC_CFG_PROXY_ADDR 1083
#define IDC_CFG_PROXY_PORT 1084
#define IDC_CFG_PROXY_LOGIN 1085
#define IDC_CFG_PROXY_USER 1086
#define IDC_CFG_PROXY_PASSWORD 1087
#define IDC_CFG_ADDR_LABEL 1127
#define IDC_CFG_PORT_LABEL 1128
#define IDC_CFG_USER_LABEL 1129
#define IDC_CFG_PASSWORD_LABEL 1130

// --- templates 202 and 204: update wizard pages ------------------------------------
#define IDC_UPD_LIST 1103             // list view, report
#define IDC_UPD_DESCRIPTION 1009      // rich edit "RichEdit20W": load riched20.dll first
#define IDC_UPD_TOTAL 1105
#define IDC_UPD_TIME 1106
#define IDC_UPD_MODEM_NOTE 1126
#define IDC_UPD_PROGRESS 1034         // progress bar
#define IDC_UPD_PROGRESS_LABEL 1107
#define IDC_UPD_TIME_LEFT 1108
#define IDC_UPD_BYTES_DONE 1109
#define IDC_UPD_DETAILS_LABEL 1110

// --- template 210: wizard notice; 211: prompt install -----------------------------
#define IDC_NOTICE_TEXT 1119
#define IDC_PROMPT_LIST 1121

// --- strings --------------------------------------------------------------------------
#define IDS_DRIVE_HEADING 32774       // [%1] drive "C:"
#define IDS_DRIVE_OVER_THRESHOLD 32777  // [printf] %d unprotected percent
#define IDS_DRIVE_UNPROTECTED 32778     // [printf] %d unprotected percent
#define IDS_NO_BACKUP_APP 32779         // Yes/No: open the page for getting one
#define IDS_BACKUP_START_FAILED 32780
#define IDS_COL_DRIVE 32782
#define IDS_COL_UNPROTECTED 32783
#define IDS_FILES_MANY 32784            // [%1] file count, %2 size (the size shows beside it)
#define IDS_DRIVE_NOTHING_PROTECTED 32785
#define IDS_ERR_MAIN_DIALOG 32786
#define IDS_ERR_RESOURCES 32787
#define IDS_ERR_WINDOW_CLASS 32788
#define IDS_FILES_ONE 32789             // [%1] file count, %2 size
#define IDS_ERR_ENGINE_CREATE 32790
#define IDS_ERR_ENGINE_INIT 32791
#define IDS_ADVICE_PERCENT 32792        // [printf] %d percent threshold
#define IDS_ERR_CONFIG 32793
#define IDS_ABOUT_VERSION 32794         // [%1] version
#define IDS_ABOUT_TITLE 32825           // [printf] %s product name
#define IDS_MENU_OPEN 32826             // [%1] application name
#define IDS_ABOUT_UPDATED 32827         // [%1] date
#define IDS_TRAY_TIP_SCANNED 32831      // [%1] "23%"; at most 63 characters formatted
#define IDS_REPORT_HEADER 32832         // [printf] %c drive letter
#define IDS_NO_REPORT 32833             // [printf] %c drive letter
#define IDS_ADVICE_FILES 32834          // [printf] %d files threshold
#define IDS_ADVICE_MB 32835             // [printf] %d megabyte threshold
#define IDS_PROMPT_HIDDEN 32836         // [%1] %1 %2 %3 advice parts; Yes/No
#define IDS_COL_FILES 32837
#define IDS_COL_MB 32838
#define IDS_NO_FAQ_PAGE 32839
#define IDS_NO_ABOUT_PAGE 32840
#define IDS_PROMPT_VISIBLE 32842        // [%1] %1 %2 %3 advice parts; OK
#define IDS_NO_REGION_ADDRESS 32843
#define IDS_SYSMENU_ABOUT 32845
#define IDS_SYSMENU_FEEDBACK 32846
#define IDS_SYSMENU_UPDATES 32847
#define IDS_SYSMENU_CONFIGURE 32848
#define IDS_COL_PRODUCT 32851
#define IDS_COL_SIZE 32852
#define IDS_UNIT_MB 32853
#define IDS_UNIT_GB 32854
#define IDS_UNIT_KB 32855
#define IDS_COL_STATUS 32858
#define IDS_ERR_LAUNCH_DECISION 32859
#define IDS_ABOUT_BUILD 32860           // [%1] %1 version, %2 OEM code
#define IDS_SCAN_STOP 32861
#define IDS_NO_DESCRIPTION 32862
#define IDS_SCAN_AGAIN 32863
#define IDS_NOTICE_SEARCHING 32865
#define IDS_NO_UPDATES 32867
#define IDS_ERR_UPDATE_SETUP 32868
#define IDS_UPD_TOTAL 32869             // [printf] %s size text
#define IDS_ROW_WAITING 32870
#define IDS_ROW_DOWNLOADING 32871
#define IDS_ROW_DOWNLOADED 32872
#define IDS_ROW_INSTALLING 32873
#define IDS_ROW_INSTALLED 32874
#define IDS_ROW_FAILED 32875
#define IDS_ROW_CANCELLED 32876
#define IDS_UPD_BYTES_DONE 32877        // [printf] %s done, %s total (size texts)
#define IDS_ROW_NOT_INSTALLED 32878
#define IDS_OUT_DOWNLOAD_FAILED 32880
#define IDS_OUT_INSTALL_FAILED 32881
#define IDS_OUT_INSTALLED 32882
#define IDS_OUT_NOT_DOWNLOADED 32883
#define IDS_OUT_DECLINED 32884
#define IDS_OUT_RESTART 32885
#define IDS_ASK_RESTART 32886           // Yes/No
#define IDS_UNIT_BYTES 32887
#define IDS_BTN_SCAN 32888
#define IDS_BTN_OPTIONS 32889
#define IDS_BTN_ABOUT_BACKUP 32890
#define IDS_BTN_START_BACKUP 32891
#define IDS_BTN_DETAILS 32892
#define IDS_BTN_FIND_PRODUCT 32893
#define IDS_ERR_COMMAND_LINE 32894
#define IDS_NO_UPDATES_TO_LIST 32895
#define IDS_ERR_SERVER 32896
#define IDS_ERR_OTHER_SESSION 32897
#define IDS_ASK_SHOW_UPDATES 32898      // Yes/No
#define IDS_UNIT_MINUTES 32899
#define IDS_ERR_NO_BROWSER 32900
#define IDS_UNKNOWN 32901
#define IDS_UPD_TIME_LEFT 32902         // [printf] %s duration text or IDS_UNKNOWN
#define IDS_UPD_MODEM_NOTE 32903        // [printf] %s modem speed ("28.8")
#define IDS_ROW_RESTART 32904
#define IDS_UNIT_MINUTE 32907
#define IDS_UNIT_HOUR 32908
#define IDS_UNIT_HOURS 32909
#define IDS_UNIT_SECONDS 32910
#define IDS_UNIT_SECOND 32911
#define IDS_ERR_NO_WRITE_ACCESS 32912
#define IDS_ERR_UPDATE_UNVERIFIED 32913
#define IDS_ERR_UPDATE_OLDER 32914
#define IDS_ERR_UPDATES_NOT_CONFIGURED 32915
#define IDS_ABOUT_DEVELOPMENT 32916
#define IDS_ERR_UPDATE_EXPIRED 32917    // [printf] %s the expiry date
// The drive report and its schedule sentence.
#define IDS_REPORT_TITLE 32950          // [%1] drive, "D:"
#define IDS_REPORT_SCANNED 32951        // [%1] date and time
#define IDS_REPORT_FILES_TOTAL 32952    // [%1] count
#define IDS_REPORT_FILES_UNPROTECTED 32953// [%1] count [%2] share, "60 %"
#define IDS_REPORT_DATA_TOTAL 32954     // [%1] size
#define IDS_REPORT_DATA_UNPROTECTED 32955// [%1] size
#define IDS_REPORT_THRESHOLDS 32956
#define IDS_REPORT_PERCENT_ON 32957     // [%1] share, "50 %" [%2] IDS_REPORT_EXCEEDED or IDS_REPORT_NOT_REACHED
#define IDS_REPORT_PERCENT_OFF 32958
#define IDS_REPORT_FILES_ON 32959       // [%1] count [%2] as above
#define IDS_REPORT_FILES_OFF 32960
#define IDS_REPORT_DATA_ON 32961        // [%1] megabytes [%2] as above
#define IDS_REPORT_DATA_OFF 32962
#define IDS_REPORT_EXCEEDED 32963
#define IDS_REPORT_NOT_REACHED 32964
#define IDS_REPORT_SCHEDULE 32965       // [%1] one of the IDS_SCHEDULE_ sentences
#define IDS_SCHEDULE_UNKNOWN 32966
#define IDS_SCHEDULE_HOURLY 32967
#define IDS_SCHEDULE_DAILY 32968
#define IDS_SCHEDULE_BIWEEKLY 32969
#define IDS_SCHEDULE_WEEKLY 32970
#define IDS_SCHEDULE_BIMONTHLY 32971
#define IDS_SCHEDULE_MONTHLY 32972
#define IDS_SCHEDULE_QUARTERLY 32973
#define IDS_SCHEDULE_BIANNUALLY 32974
#define IDS_SCHEDULE_ANNUALLY 32975
#define IDS_SCHEDULE_HOURS 32976        // [%1] hours
#define IDS_SCHEDULE_DAYS 32977         // [%1] days
#define IDS_SCHEDULE_STARTUP 32978
// How a duration is put together (FormatDuration).
#define IDS_DURATION_AMOUNT 32990       // [%1] number [%2] IDS_UNIT_ word
#define IDS_DURATION_PAIR 32991         // [%1] [%2] two IDS_DURATION_AMOUNT texts
#define IDC_ADMIN_NOTE 1190           // made at run time: the line under IDS_SET_BY_ADMIN
#define IDS_SET_BY_ADMIN 32992          // the line under a dialog with settings fixed by policy
