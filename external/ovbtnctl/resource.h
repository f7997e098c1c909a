// Resource ids of ovbtnctl.ocx.
#pragma once
#define IDS_BTNENH 1
#define IDS_BTNENH_PPG 2
#define IDB_BTNENH 1
#define IDD_PROPPAGE_BTNENH 100
#define IDC_PPG_TEXT 101
