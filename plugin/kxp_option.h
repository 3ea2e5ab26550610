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
  // Rereads everything; the first failing read ends it with its error.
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
