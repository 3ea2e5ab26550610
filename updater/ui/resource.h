// Ids of the wizard's resources: dialog templates, their controls, icons and
// bitmaps. The templates themselves are data in dialog_templates.cpp.
#pragma once

// Dialog templates.
enum : int {
  IDD_PROGRESS = 104,
  IDD_NETWORK = 130,
  IDD_CHOICE = 132,  // with the language choice
  IDD_FINISH = 133,
  IDD_USB = 134,
  IDD_CENTRO = 135,
  IDD_SET_IP_ADDRESS = 136,
  IDD_SNMP = 137,
  IDD_SENDING = 148,
  IDD_DRIVER_SETUP = 156,
  IDD_CHOICE_NVT = 180,
  IDD_CHOICE_MARLIT = 181,
  IDD_CHOICE_QBT = 182,
};

// Controls.
enum : int {
  IDC_PRINTER_LIST = 1002,
  IDC_PROGRESS_BAR = 1003,      // progress dialog
  IDC_REFRESH = 1003,           // network and USB pages
  IDC_PROGRESS_PERCENT = 1004,  // progress dialog
  IDC_ADD = 1004,               // network page
  IDC_PROGRESS_STATUS = 1005,   // progress dialog
  IDC_COMMUNITY = 1005,         // network page
  IDC_RADIO_NETWORK = 1006,
  IDC_RADIO_USB = 1007,
  IDC_RADIO_PARALLEL = 1008,
  IDC_IPADDRESS = 1017,
  IDC_COMMUNITY_EDIT = 1019,
  IDC_GROUP_PORT = 1021,
  IDC_SENDING_PROGRESS = 1022,
  IDC_SENDING_TEXT = 1023,
  IDC_PROMPT = 1024,
  IDC_CENTRO_PROMPT = 1026,
  IDC_TITLE = 1029,
  IDC_CENTRO_TITLE = 1031,
  IDC_WARNING_USB = 1033,
  IDC_WARNING_PARALLEL = 1034,
  IDC_WARNING_NETWORK = 1035,
  IDC_ICON_USB = 1041,
  IDC_ICON_NETWORK = 1042,
  IDC_ICON_CENTRO = 1043,
  IDC_LANGUAGE_COMBO = 1044,
  IDC_GROUP_LANGUAGE = 1046,
  IDC_SELECT_LANGUAGE = 1047,
  IDC_COMMUNITY_LABEL = 1050,
  IDC_FINISH_TEXT = 1051,
  IDC_DRIVER_SETUP_TEXT = 1052,
  IDC_LABEL_NETWORK = 1056,
  IDC_LABEL_USB = 1057,
  IDC_LABEL_PARALLEL = 1058,
  IDC_RADIO_IPV6 = 1059,
  IDC_RADIO_IPV4 = 1060,
  IDC_IPV6_EDIT = 1061,
  IDC_PROGRESS_ICON = 1062,
};

// Icons (images/icons/<id>.svg).
enum : int {
  IDI_UPDATE = 163,  // the pages' and the progress dialog's icon
  IDI_NETWORK = 172,
  IDI_USB = 175,
  IDI_PARALLEL = 176,
};

// The printer lists' check-box bitmaps, 13 x 13 with black transparent
// (images/bitmaps/<id>.xpm).
enum : int {
  IDB_UNCHECKED = 10301,
  IDB_CHECKED = 10307,
  IDB_CHECKED_LOCKED = 10308,
  IDB_UNCHECKED_LOCKED = 10309,
};
