// The exported option classes: an option object reads a fixed set of device
// properties into tables of its own and reports them by key in four value
// types. A plug-in makes one per opened device: COvxTaviOption (Ovx), which
// also checks the device's model, or CTEKAOption (TEKA), which only stores
// its parameters. Nothing in an option object is owned, so copies are
// independent.
#pragma once
#include <cstdint>

#include "plugin/kxp_device_reads.h"

#define NORVOTEKA_CLASS __attribute__((visibility("default")))

struct OptionInputTrayRow {
  int index;  // running number from 1 in walk order
  int type;
  int mediaSize;       // medium size code, 10000 when none applies
  int mediaDirection;  // 1 unknown, 2 feed dimension the shorter, 3 otherwise
  int maxCapacityInSheets;
  int currentLevelInPercent;
  int dimFeedDirChosen;
  int dimXFeedDirChosen;
  char name[64];
  char modelName[64];
  char description[256];
  char mediaType[256];
};

class NORVOTEKA_CLASS IOvxDevOption {
 public:
  virtual void destroy() = 0;
  virtual long SetCommunityStr(const char* community) = 0;
  virtual long refresh_options() = 0;
  virtual long Init(IKxcNetworkAddress::EProtocol protocol, const char* address,
                    const IOvxPluginUSM* holder, std::uint32_t timeoutMs, std::uint32_t retries,
                    std::uint32_t maxMsgSize) = 0;
  virtual bool is_supported_OID(const char* oid) = 0;
  virtual long get_option(const char* key, const char** out, int index) const = 0;
  virtual long get_option(const char* key, unsigned long* out, int index) const = 0;
  virtual long get_option(const char* key, long* out, int index) const = 0;
  virtual long get_option(const char* key, bool* out, int index) const = 0;
  virtual ~IOvxDevOption();

 protected:
  IOvxDevOption();
  IOvxDevOption(const IOvxDevOption&);
  IOvxDevOption& operator=(const IOvxDevOption&);
};

class NORVOTEKA_CLASS COvxDevCommOption : public IOvxDevOption {
 public:
  COvxDevCommOption();
  COvxDevCommOption(const COvxDevCommOption& other);
  COvxDevCommOption& operator=(const COvxDevCommOption& other);
  ~COvxDevCommOption() override;

  // Deletes the object.
  void destroy() override;
  // Every read hands it to its get object; KXC_E_INVALID_ARG for null or a
  // text over 255 characters.
  long SetCommunityStr(const char* community) override;
  // Clears the data, then rereads everything in the order of the readers
  // below; the first failing read ends it with its error, the data read so
  // far kept.
  long refresh_options() override;
  // Stores address, protocol, port 161, the three numbers and a copy of the
  // holder's values; no input or output. KXC_E_INVALID_ARG for a null
  // holder or an address over 63 characters.
  long Init(IKxcNetworkAddress::EProtocol protocol, const char* address,
            const IOvxPluginUSM* holder, std::uint32_t timeoutMs, std::uint32_t retries,
            std::uint32_t maxMsgSize) override;
  long get_option(const char* key, const char** out, int index) const override;
  long get_option(const char* key, unsigned long* out, int index) const override;
  long get_option(const char* key, long* out, int index) const override;
  long get_option(const char* key, bool* out, int index) const override;

  const SKxpDevice& Device() const { return m_device; }

 protected:
  // Every read datum cleared: texts empty, flags false, numbers 0.
  void initialize_data();
  bool has_device_index(int index) const;

  // The readers of a refresh, in its order. Each is one request (a walk or
  // a GET) and returns its error.
  // sysName.
  long refresh_system_attributes();
  // hrDeviceTable (index, description, status): at most 50 rows; the
  // description of device 1 is the ROM version.
  long refresh_hrdevice_table();
  // prtInputTable: at most 20 rows, each tray's medium size and fill level.
  long refresh_input_tray_table();
  // prtOutputTable: at most 20 rows.
  long refresh_output_tray_table();
  // hrMemorySize.
  long refresh_memory_size();
  // A RAM disk: a storage of type hrStorageRamDisk.
  long refresh_storage_info();
  // A duplex module: a media path of type 3 or 4 (long- or short-edge).
  long refresh_prt_media_table();
  // The NetWare unit name of the maker's private tree.
  long refresh_netware_attributes();

  // For unit 4 (micrometres) and dimensions not negative: the code of the
  // first medium size both sides fit, and 3 when the feed dimension is the
  // longer (or equal) one, 2 otherwise. Else, or without a fitting size,
  // the outputs are not written.
  static void MediaDimensionToMediumSize(int unit, int dimFeed, int dimXFeed, long* size,
                                         long* direction);
  // For unit 8 (sheets): *maxOut = max, and *percent the level in percent
  // of max rounded to nearest, within 0..100 (-1 when level is negative or
  // max not positive). With another unit the outputs are not written.
  static void ConvertMediumLevel(int unit, int max, int level, long* maxOut, long* percent);
  // Reads "Printer Controller v<major>.<minor>.<patch>" from the ROM version
  // into the three numbers: 0, or -1 (logged, the numbers unchanged) when it
  // is not of that form or a number does not fit an int.
  long parse_version_value();

  struct DeviceRow {
    int hrDeviceIndex;
    int state;
    char description[64];
  };
  struct OutputTrayRow {
    int index;
    int type;
    int offsetStacking;
  };
  static constexpr int kMaxDevices = 50;
  static constexpr int kMaxTrays = 20;

  SKxpDevice m_device;
  char m_romVersion[64];
  char m_sysName[256];
  char m_netWareSapUnitName[256];
  bool m_duplexModule;
  bool m_inTrayMsi;
  bool m_ramDisk;
  int m_memorySizeKByte;
  int m_romVersionMajor;
  int m_romVersionMinor;
  int m_romVersionPatch;
  int m_deviceCount;
  DeviceRow m_devices[kMaxDevices];
  int m_inputTrayCount;
  OptionInputTrayRow m_inputTrays[kMaxTrays];
  int m_outputTrayCount;
  OutputTrayRow m_outputTrays[kMaxTrays];
};

// As COvxDevCommOption, but Init does not store the protocol.
class NORVOTEKA_CLASS CTEKADevCommOption : public COvxDevCommOption {
 public:
  CTEKADevCommOption();
  CTEKADevCommOption(const CTEKADevCommOption& other);
  CTEKADevCommOption& operator=(const CTEKADevCommOption& other);
  ~CTEKADevCommOption() override;

  long Init(IKxcNetworkAddress::EProtocol protocol, const char* address,
            const IOvxPluginUSM* holder, std::uint32_t timeoutMs, std::uint32_t retries,
            std::uint32_t maxMsgSize) override;
};

// The Ovx family's option object: Init also checks that the device is the
// supported model.
class NORVOTEKA_CLASS COvxTaviOption : public COvxDevCommOption {
 public:
  COvxTaviOption();
  COvxTaviOption(const COvxTaviOption& other);
  COvxTaviOption& operator=(const COvxTaviOption& other);
  ~COvxTaviOption() override;

  // COvxDevCommOption::Init, then the model check: KXC_E_INVALID_ARG for
  // another model, the request's error when the device does not answer.
  long Init(IKxcNetworkAddress::EProtocol protocol, const char* address,
            const IOvxPluginUSM* holder, std::uint32_t timeoutMs, std::uint32_t retries,
            std::uint32_t maxMsgSize) override;
  // True for null, or a prefix of the device's sysObjectID (so "" too).
  bool is_supported_OID(const char* oid) override;
  using COvxDevCommOption::get_option;
  // KXC_E_INVALID_ARG for a null key or out pointer, else the base's result.
  long get_option(const char* key, const char** out, int index) const override;
  long get_option(const char* key, long* out, int index) const override;
  long get_option(const char* key, bool* out, int index) const override;

 protected:
  char m_deviceSysObjectID[256];

 private:
  long is_supported_device();
};

// The TEKA family's option object: Init only stores its parameters.
class NORVOTEKA_CLASS CTEKAOption : public COvxTaviOption {
 public:
  CTEKAOption();
  CTEKAOption(const CTEKAOption& other);
  CTEKAOption& operator=(const CTEKAOption& other);
  ~CTEKAOption() override;

  long Init(IKxcNetworkAddress::EProtocol protocol, const char* address,
            const IOvxPluginUSM* holder, std::uint32_t timeoutMs, std::uint32_t retries,
            std::uint32_t maxMsgSize) override;
};
