/* The script of the fake device library (fake_teka.c).

   fake_teka_answer(kind, key, version, result, text) sets what one kind of
   call gives for a key and an SNMP version (-1: every version); the last
   matching answer wins:
     'F' key the transport code ("1", "5"): TEKAFindDeviceSNMPEx's result;
     'I' key an address: TEKAInitDeviceEx's result;
     'D' key an address: TEKAGetDeviceInfo's result, and on 0 the description;
     'S' key an address: TEKAGetPrtSerialNumberInfo's result, and on 0 the text.
   Without an answer a search finds the devices added for its transport and
   version, an opening succeeds, and the device reads time out (-203).
   Version 0 with an empty community is refused with -2, as the library does.

   fake_teka_log() holds one line per call: "find T vV tMS rN cCOMMUNITY uUSER",
   "init ADDRESS vV tMS rN cCOMMUNITY uUSER", "info", "serial". */
#ifndef FAKE_TEKA_H
#define FAKE_TEKA_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*PFN_fake_teka_reset)(void);
typedef void (*PFN_fake_teka_answer)(char kind, const char* key, int version, int result,
                                     const char* text);
typedef void (*PFN_fake_teka_found)(int transport, int version, const char* address,
                                    const char* description);
typedef const char* (*PFN_fake_teka_log)(void);

#ifdef __cplusplus
}
#endif

#endif
