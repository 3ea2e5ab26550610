// The records and signatures that the update tool and libnorvotekas3.so
// agree on. Only plain C data crosses: 8-bit NUL-terminated texts,
// caller-owned buffers of fixed size, an opaque handle, int counts, the
// UsmSettings record by value and int results.
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
extern "C" {
#else
#include <stddef.h>
#include <stdint.h>
#endif

#define NORVOTEKA_EXPORT __attribute__((visibility("default")))

// Opaque, pointer-sized; TEKAInit / OvxInit hand it out.
typedef void* TekaHandle;

// TransportCode: the interface's transport argument.
enum {
  TEKA_TRANSPORT_UDP_IPV4 = 1,
  TEKA_TRANSPORT_IPX = 2,
  TEKA_TRANSPORT_NONE = 3,  // accepted, served by no transport
  TEKA_TRANSPORT_UDP_IPV6 = 5,
};
typedef int TransportCode;

// SnmpVersion: 0 v1 with a community, 1 v2c, 2 v3 with the UsmSettings.
enum {
  TEKA_SNMP_V1 = 0,
  TEKA_SNMP_V2C = 1,
  TEKA_SNMP_V3 = 2,
};
typedef int SnmpVersion;

// ApiResult: 0 success, +3 the plug-in object cannot be allocated, negative
// codes of the library otherwise (-2 invalid argument, -3 out of memory,
// -5 not supported, -7 no value, -8 no device opened, -11 row index out of
// range, -203 time-out, -204 receive failure, ...).
enum {
  TEKA_OK = 0,
  TEKA_NO_PLUGIN_MEMORY = 3,
  TEKA_E_INVALID_ARG = -2,
  TEKA_E_OUT_OF_MEMORY = -3,
  TEKA_E_NOT_SUPPORTED = -5,
  TEKA_E_OUT_OF_RANGE = -7,
  TEKA_E_EMPTY = -8,
  TEKA_E_ROW_INDEX = -11,
  TEKA_E_TIMEOUT = -203,
  TEKA_E_RECEIVE = -204,
};
typedef int ApiResult;

// The SNMPv3 settings record, 716 bytes, passed by value. Integers are 32-bit
// little-endian; texts are 8-bit and NUL-terminated. An empty text or an
// integer outside 0..2 keeps the library's default.
typedef struct UsmSettings {
  char userName[64];
  int32_t securityLevel;  // 0 noAuthNoPriv, 1 authNoPriv, 2 authPriv
  int32_t authProtocol;   // 1 HMAC-MD5, 2 HMAC-SHA1
  int32_t privProtocol;   // 1 DES, 2 AES
  char authPassword[64];
  char privPassword[64];
  char contextName[512];
} UsmSettings;

// One device's description (TEKA: sysDescr only) or one row of the Host
// Resources device table (Ovx).
typedef struct DeviceInfoRecord {
  int32_t deviceType;
  int32_t deviceStatus;
  char description[512];
} DeviceInfoRecord;

// Rows of the status-monitor tables.
typedef struct StorageInfoRecord {
  int32_t storageType;
  int32_t allocationUnits;
  int32_t size;
  char description[512];
} StorageInfoRecord;

typedef struct InputTrayInfoRecord {
  int32_t type;
  int32_t dimUnit;
  int32_t mediaDimFeedDirDeclared;
  int32_t mediaDimXFeedDirDeclared;
  int32_t mediaDimFeedDirChosen;
  int32_t mediaDimXFeedDirChosen;
  int32_t capacityUnit;
  int32_t maxCapacity;
  int32_t currentLevel;
  int32_t status;
  char mediaName[64];
  char name[64];
  char description[512];
  char mediaType[64];
  char mediaColor[64];
} InputTrayInfoRecord;

typedef struct OutputTrayInfoRecord {
  int32_t type;
  int32_t status;
  char name[64];
  char description[512];
} OutputTrayInfoRecord;

typedef struct TonerInfoRecord {
  int32_t supplyUnit;
  int32_t maxCapacity;
  int32_t level;
  char description[512];
} TonerInfoRecord;

typedef struct AlertInfoRecord {
  int32_t severityLevel;
  int32_t group;
  int32_t groupIndex;
  int32_t location;
  int32_t code;
  char description[512];
} AlertInfoRecord;

typedef struct PrinterInfo {
  int32_t printerStatus;
  int32_t detectedErrorState;  // octet 0 of hrPrinterDetectedErrorState in bits 0..7
} PrinterInfo;

typedef struct JobDateTime {
  uint16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minutes;
  uint16_t seconds;
} JobDateTime;

typedef struct JobInfoRecord {
  int32_t jobType;
  int32_t stateCode;
  int32_t value3;
  uint32_t value4;
  uint32_t value5;
  char text1[256];
  char text2[256];
  char text3[256];
  char text4[256];
  char text5[256];
  JobDateTime time1;
  JobDateTime time2;
  JobDateTime time3;
} JobInfoRecord;

// The eight TEKA functions, in the order a client uses them.
NORVOTEKA_EXPORT ApiResult TEKAInit(TekaHandle* handle);
NORVOTEKA_EXPORT void TEKAUnInit(TekaHandle handle);
NORVOTEKA_EXPORT ApiResult TEKAFindDeviceSNMPEx(TekaHandle handle, const char* target,
                                                TransportCode transport, SnmpVersion version,
                                                UsmSettings usm, uint32_t timeoutMs,
                                                uint32_t retries, const char* community,
                                                int* count);
NORVOTEKA_EXPORT void TEKAFindResetPosition(TekaHandle handle);
NORVOTEKA_EXPORT int16_t TEKAGetDeviceNext(TekaHandle handle, char address[64], char model[64],
                                           char* extra, char description[512]);
NORVOTEKA_EXPORT ApiResult TEKAInitDeviceEx(TekaHandle handle, const char* address,
                                            SnmpVersion version, UsmSettings usm,
                                            uint32_t timeoutMs, uint32_t retries,
                                            const char* community);
NORVOTEKA_EXPORT ApiResult TEKAGetDeviceInfo(TekaHandle handle, DeviceInfoRecord* info);
NORVOTEKA_EXPORT ApiResult TEKAGetPrtSerialNumberInfo(TekaHandle handle, char serial[256]);

// Their types, for binding by name at run time.
typedef ApiResult (*PFN_TEKAInit)(TekaHandle*);
typedef void (*PFN_TEKAUnInit)(TekaHandle);
typedef ApiResult (*PFN_TEKAFindDeviceSNMPEx)(TekaHandle, const char*, TransportCode, SnmpVersion,
                                              UsmSettings, uint32_t, uint32_t, const char*, int*);
typedef void (*PFN_TEKAFindResetPosition)(TekaHandle);
typedef int16_t (*PFN_TEKAGetDeviceNext)(TekaHandle, char*, char*, char*, char*);
typedef ApiResult (*PFN_TEKAInitDeviceEx)(TekaHandle, const char*, SnmpVersion, UsmSettings,
                                          uint32_t, uint32_t, const char*);
typedef ApiResult (*PFN_TEKAGetDeviceInfo)(TekaHandle, DeviceInfoRecord*);
typedef ApiResult (*PFN_TEKAGetPrtSerialNumberInfo)(TekaHandle, char*);

#ifdef __cplusplus
}  // extern "C"

// The layout both sides rely on.
static_assert(sizeof(UsmSettings) == 716);
static_assert(offsetof(UsmSettings, securityLevel) == 64);
static_assert(offsetof(UsmSettings, authProtocol) == 68);
static_assert(offsetof(UsmSettings, privProtocol) == 72);
static_assert(offsetof(UsmSettings, authPassword) == 76);
static_assert(offsetof(UsmSettings, privPassword) == 140);
static_assert(offsetof(UsmSettings, contextName) == 204);
static_assert(sizeof(DeviceInfoRecord) == 520);
static_assert(offsetof(DeviceInfoRecord, description) == 8);
static_assert(sizeof(StorageInfoRecord) == 12 + 512);
static_assert(offsetof(InputTrayInfoRecord, mediaName) == 40);
static_assert(offsetof(InputTrayInfoRecord, description) == 40 + 128);
static_assert(sizeof(InputTrayInfoRecord) == 40 + 64 + 64 + 512 + 64 + 64);
static_assert(sizeof(OutputTrayInfoRecord) == 8 + 64 + 512);
static_assert(sizeof(TonerInfoRecord) == 12 + 512);
static_assert(sizeof(AlertInfoRecord) == 20 + 512);
static_assert(sizeof(PrinterInfo) == 8);
static_assert(sizeof(JobDateTime) == 12);
static_assert(offsetof(JobInfoRecord, text1) == 20);
static_assert(offsetof(JobInfoRecord, time1) == 20 + 5 * 256);
static_assert(sizeof(JobInfoRecord) == 20 + 5 * 256 + 3 * 12);
#endif
