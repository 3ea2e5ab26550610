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
// codes of the library otherwise; other negative codes come unchanged from
// the SNMP and network layers.
enum {
  TEKA_OK = 0,
  TEKA_NO_PLUGIN_MEMORY = 3,  // TEKAInit: no memory for the plug-in object
  TEKA_E_INVALID_ARG = -2,    // null, unknown or released handle; null pointer; refused
                              // transport; version 0 without a community; a text
                              // longer than its limit; an address of another protocol
  TEKA_E_OUT_OF_MEMORY = -3,  // no memory for a part of the plug-in
  TEKA_E_NOT_SUPPORTED = -5,  // protocol or transport not served
  TEKA_E_NO_VALUE = -7,       // a read that returned no value
  TEKA_E_NO_DEVICE = -8,      // no device has been opened on this handle
  TEKA_E_ROW_INDEX = -11,     // row index not below the number of rows read
  TEKA_E_TIMEOUT = -203,      // no answer within the time-out
  TEKA_E_RECEIVE = -204,      // waiting for or receiving the answer failed
};
typedef int ApiResult;

// The SNMPv3 settings record, 716 bytes, passed by value. Integers are 32-bit
// little-endian; texts are 8-bit and NUL-terminated within their field (a
// field without its NUL is refused with TEKA_E_INVALID_ARG). An empty text or
// an integer outside 0..2 keeps the library's default.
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

// The eight TEKA functions, in the order a client uses them: TEKAInit; a
// search, TEKAFindResetPosition and TEKAGetDeviceNext until it gives 0; for
// each device to examine TEKAInitDeviceEx, TEKAGetDeviceInfo and
// TEKAGetPrtSerialNumberInfo; TEKAUnInit last. A handle serves one thread at
// a time; different handles may be used at once. Every request is made in
// the caller's thread; the library keeps no pointer to a caller's buffer.
// Texts: a community holds at most 255 characters, an address at most 63;
// a longer one is refused with TEKA_E_INVALID_ARG and changes nothing. A
// handle that TEKAInit did not hand out, or that was released, is refused
// like a null one (TEKA_E_INVALID_ARG; nothing for the functions without a
// result).

// Stores a new handle in *handle: TEKA_OK; TEKA_NO_PLUGIN_MEMORY or
// TEKA_E_OUT_OF_MEMORY with *handle untouched.
NORVOTEKA_EXPORT ApiResult TEKAInit(TekaHandle* handle);
// Releases the handle with its found devices and opened device.
NORVOTEKA_EXPORT void TEKAUnInit(TekaHandle handle);
// One SNMP GET of sysDescr to target (null: the broadcast 255.255.255.255,
// or ff02::1 over IPv6) over transport 1 or 5 (2 and 3: TEKA_E_NOT_SUPPORTED),
// collecting every answer within the time-out; *count receives the number of
// devices found, which replace those of the search before. Version 0 needs a
// non-empty community; version 2 uses the settings record instead.
NORVOTEKA_EXPORT ApiResult TEKAFindDeviceSNMPEx(TekaHandle handle, const char* target,
                                                TransportCode transport, SnmpVersion version,
                                                UsmSettings usm, uint32_t timeoutMs,
                                                uint32_t retries, const char* community,
                                                int* count);
// The next TEKAGetDeviceNext starts again from the first device.
NORVOTEKA_EXPORT void TEKAFindResetPosition(TekaHandle handle);
// Copies the next device found (the last answer first) and gives 1: its
// address, an empty model, an empty extra text and its sysDescr. Gives 0 and
// writes nothing past the last device, before any search, or for a null
// buffer.
NORVOTEKA_EXPORT int16_t TEKAGetDeviceNext(TekaHandle handle, char address[64], char model[64],
                                           char* extra, char description[512]);
// Opens the device at address (UDP over IPv6 when it holds a colon, over
// IPv4 otherwise), replacing the one opened before; sends nothing. Version 0
// needs a non-empty community.
NORVOTEKA_EXPORT ApiResult TEKAInitDeviceEx(TekaHandle handle, const char* address,
                                            SnmpVersion version, UsmSettings usm,
                                            uint32_t timeoutMs, uint32_t retries,
                                            const char* community);
// Reads the opened device's sysDescr afresh into info (both integers 0).
// TEKA_E_NO_DEVICE before TEKAInitDeviceEx; TEKA_E_ROW_INDEX when the device
// has no sysDescr; other failures leave *info untouched.
NORVOTEKA_EXPORT ApiResult TEKAGetDeviceInfo(TekaHandle handle, DeviceInfoRecord* info);
// Reads the opened device's prtGeneralSerialNumber afresh: the value of its
// last general-table row (empty when it has none) with its NUL. A failure
// leaves the buffer untouched; TEKA_E_NO_DEVICE before TEKAInitDeviceEx.
NORVOTEKA_EXPORT ApiResult TEKAGetPrtSerialNumberInfo(TekaHandle handle, char serial[256]);

// The Ovx functions, for a status-monitoring client. The same handle rules
// as above; a null handle, a null pointer or a refused transport gives
// TEKA_E_INVALID_ARG before anything else, and a function that needs an
// opened device gives TEKA_E_NO_DEVICE without one (the option functions:
// without an option object, which OvxInitDevice(Ex) makes). Row indexes
// count from 0 as unsigned numbers (a negative one gives TEKA_E_ROW_INDEX);
// rows are those of the last count of their kind. Texts are kept up to
// their field, cut on a character boundary. Typical use: OvxInit; optional
// OvxCommandString and OvxFindAddFilter; a search and OvxGetDeviceNext until
// 0; OvxInitDeviceEx; OvxRefreshOptions and the option getters; each count
// and its rows; OvxUnInit.

// Community commands.
#define OVX_CMD_COMMUNITY_GET_OPTION "CmdSetCommunityGetOption"  // every read of a device
#define OVX_CMD_COMMUNITY_FIND "CmdSetCommunityFind"             // searches
#define OVX_CMD_COMMUNITY_WRITE "CmdSetCommunityWrite"           // job cancels ("private" unset)

// Job kinds and character-set kinds.
enum {
  OVX_JOBS_ALL = 0,
  OVX_JOBS_STATE_NOT_17 = 1,
  OVX_JOBS_STATE_17 = 2,
  OVX_CHARSET_PRINTER = 0,
  OVX_CHARSET_JOBS = 1,
};

// As TEKAInit and TEKAUnInit, for an Ovx handle.
NORVOTEKA_EXPORT ApiResult OvxInit(TekaHandle* handle);
NORVOTEKA_EXPORT void OvxUnInit(TekaHandle handle);
// One of the three OVX_CMD_* commands with a community of at most 255
// characters (empty: none); it applies to searches and openings from then
// on. Any other command: TEKA_E_NOT_SUPPORTED.
NORVOTEKA_EXPORT ApiResult OvxCommandString(TekaHandle handle, const char* command,
                                            const char* value);
// No integer command exists: TEKA_E_NOT_SUPPORTED.
NORVOTEKA_EXPORT ApiResult OvxCommandInteger(TekaHandle handle, const char* command, int value);
// Searches report only devices whose sysObjectID starts with one of the
// filters (at most 50 of at most 63 characters; a 51st is dropped).
NORVOTEKA_EXPORT ApiResult OvxFindAddFilter(TekaHandle handle, const char* prefix);
NORVOTEKA_EXPORT void OvxFindClearFilter(TekaHandle handle);
// A sysObjectID search (transport 1, 2 or 5; null target: the broadcast or
// multicast address) for the supported model; *count receives the devices
// found. The non-Ex form uses SNMPv1.
NORVOTEKA_EXPORT ApiResult OvxFindDeviceSNMPEx(TekaHandle handle, const char* target,
                                               TransportCode transport, SnmpVersion version,
                                               UsmSettings usm, uint32_t timeoutMs,
                                               uint32_t retries, int* count);
NORVOTEKA_EXPORT ApiResult OvxFindDeviceSNMP(TekaHandle handle, const char* target,
                                             TransportCode transport, uint32_t timeoutMs,
                                             uint32_t retries, int* count);
// As TEKAFindResetPosition and TEKAGetDeviceNext: the model's name and the
// device's sysObjectID as description.
NORVOTEKA_EXPORT void OvxFindResetPosition(TekaHandle handle);
NORVOTEKA_EXPORT int16_t OvxGetDeviceNext(TekaHandle handle, char address[64], char model[64],
                                          char* extra, char description[512]);
// Opens the device at address, replacing the one opened before, once it
// proves to be the supported model (another model: TEKA_E_INVALID_ARG).
NORVOTEKA_EXPORT ApiResult OvxInitDeviceEx(TekaHandle handle, const char* address,
                                           TransportCode transport, SnmpVersion version,
                                           UsmSettings usm, uint32_t timeoutMs, uint32_t retries);
NORVOTEKA_EXPORT ApiResult OvxInitDevice(TekaHandle handle, const char* address,
                                         TransportCode transport, uint32_t timeoutMs,
                                         uint32_t retries);
// 1 when the opened device's sysObjectID starts with oid (also for null or
// empty), 0 when not or without an opened device; TEKA_E_INVALID_ARG for a
// null handle.
NORVOTEKA_EXPORT int16_t OvxIsSupportedOID(TekaHandle handle, const char* oid);
// Reads every option of the opened device afresh.
NORVOTEKA_EXPORT ApiResult OvxRefreshOptions(TekaHandle handle);
// An option of the last refresh by key (and index for the per-row keys).
// No unsigned key exists: TEKA_E_NOT_SUPPORTED. A text is copied with its
// NUL.
NORVOTEKA_EXPORT ApiResult OvxGetOptionValueBoolean(TekaHandle handle, const char* key,
                                                    uint16_t index, int16_t* value);
NORVOTEKA_EXPORT ApiResult OvxGetOptionValueInteger(TekaHandle handle, const char* key,
                                                    uint16_t index, long* value);
NORVOTEKA_EXPORT ApiResult OvxGetOptionValueUInteger(TekaHandle handle, const char* key,
                                                     uint16_t index, unsigned long* value);
NORVOTEKA_EXPORT ApiResult OvxGetOptionValueString(TekaHandle handle, const char* key,
                                                   uint16_t index, char value[256]);
// 1 when the transport (1, 2 or 5) can be used on this machine, else 0. No
// handle; any thread.
NORVOTEKA_EXPORT int16_t OvxTransportAvailable(TransportCode transport);
// Each count reads its table afresh; the fetches copy a row of it.
NORVOTEKA_EXPORT ApiResult OvxGetNumberOfStorageInfo(TekaHandle handle, int* count);
NORVOTEKA_EXPORT ApiResult OvxGetStorageInfo(TekaHandle handle, int index, StorageInfoRecord* info);
NORVOTEKA_EXPORT ApiResult OvxGetNumberOfDeviceInfo(TekaHandle handle, int* count);
NORVOTEKA_EXPORT ApiResult OvxGetDeviceInfo(TekaHandle handle, int index, DeviceInfoRecord* info);
// Read afresh: the printer's last hrPrinterTable row.
NORVOTEKA_EXPORT ApiResult OvxGetPrinterInfo(TekaHandle handle, PrinterInfo* info);
NORVOTEKA_EXPORT ApiResult OvxGetNumberOfInputTrayInfo(TekaHandle handle, int* count);
NORVOTEKA_EXPORT ApiResult OvxGetInputTrayInfo(TekaHandle handle, int index,
                                               InputTrayInfoRecord* info);
NORVOTEKA_EXPORT ApiResult OvxGetNumberOfOutputTrayInfo(TekaHandle handle, int* count);
NORVOTEKA_EXPORT ApiResult OvxGetOutputTrayInfo(TekaHandle handle, int index,
                                                OutputTrayInfoRecord* info);
// The supplies whose type is toner.
NORVOTEKA_EXPORT ApiResult OvxGetNumberOfTonerInfo(TekaHandle handle, int* count);
NORVOTEKA_EXPORT ApiResult OvxGetTonerInfo(TekaHandle handle, int index, TonerInfoRecord* info);
NORVOTEKA_EXPORT ApiResult OvxGetNumberOfAlertInfo(TekaHandle handle, int* count);
NORVOTEKA_EXPORT ApiResult OvxGetAlertInfo(TekaHandle handle, int index, AlertInfoRecord* info);
// Jobs of a kind (OVX_JOBS_*; above 2: TEKA_E_INVALID_ARG), their texts
// in the job texts' character set.
NORVOTEKA_EXPORT ApiResult OvxGetNumberOfJobInfo(TekaHandle handle, unsigned kind, int* count);
NORVOTEKA_EXPORT ApiResult OvxGetJobInfo(TekaHandle handle, int index, JobInfoRecord* info);
// Asks the device to cancel the job; TEKA_E_NO_VALUE when it refuses.
NORVOTEKA_EXPORT ApiResult OvxCancelJob(TekaHandle handle, const char* jobId);
// The IANA number of the printer's or the job texts' character set
// (OVX_CHARSET_*; above 1: TEKA_E_INVALID_ARG); TEKA_E_NO_VALUE when the
// device reports none.
NORVOTEKA_EXPORT ApiResult OvxGetCharSet(TekaHandle handle, unsigned kind, int* charset);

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
