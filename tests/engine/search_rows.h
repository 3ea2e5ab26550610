// The printer search as the pages call it, for the tests: a chain of model
// names, and FindNetworkPrinters with the pages' fixed arguments, its rows
// read (narrow and wide must agree) and freed.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "updater/engine/printer_search.h"

namespace enginetest {

struct FoundRow {
  std::string name, address, extra;
  bool operator==(const FoundRow&) const = default;
  auto operator<=>(const FoundRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const FoundRow& r) {
  return os << "{" << r.name << " | " << r.address << " | " << r.extra << "}";
}

// A chain of model names, as the pages build it from "MDL".
class Models {
 public:
  Models(std::initializer_list<const char*> names) : nodes_(names.size()) {
    std::size_t i = 0;
    for (const char* n : names) {
      std::strncpy(nodes_[i].name, n, sizeof nodes_[i].name - 1);
      if (i > 0) nodes_[i - 1].next = &nodes_[i];
      ++i;
    }
  }
  const ModelNameNode* head() const { return nodes_.empty() ? nullptr : &nodes_[0]; }

 private:
  std::vector<ModelNameNode> nodes_;
};

// FindNetworkPrinters(2, 1, ...): on 0 *rows receives the rows in their
// order. Neither the row places on failure nor g_FoundPrinters afterwards
// may hold anything.
inline PortResult FindRows(const Models& models, int flags, const std::vector<const char*>& listed,
                           int module, std::uint32_t timeout, const char* community,
                           std::vector<FoundRow>* found) {
  found->clear();
  int sentinel = 0;
  PrinterRow* rows = reinterpret_cast<PrinterRow*>(&sentinel);
  int count = -7;
  PortResult r =
      FindNetworkPrinters(2, 1, models.head(), community, flags, listed.data(),
                          static_cast<int>(listed.size()), module, timeout, &rows, &count);
  EXPECT_TRUE(g_FoundPrinters.empty()) << "left behind after the search";
  if (r != PORT_OK) {
    EXPECT_EQ(rows, reinterpret_cast<PrinterRow*>(&sentinel)) << "rows written on failure";
    EXPECT_EQ(count, -7);
    return r;
  }
  if (count == 0) {
    EXPECT_EQ(rows, nullptr);
    return r;
  }
  for (int i = 0; i < count; ++i) {
    const PrinterRow& row = rows[i];
    FoundRow f{row.pszName, row.pszAddress, row.pszExtra};
    EXPECT_EQ(std::u16string(row.pwszName), platform::system_cp_to_utf16(f.name));
    EXPECT_EQ(std::u16string(row.pwszAddress), platform::system_cp_to_utf16(f.address));
    EXPECT_EQ(std::u16string(row.pwszExtra), platform::system_cp_to_utf16(f.extra));
    found->push_back(f);
  }
  EXPECT_EQ(FreePrinterRows(rows, count), PORT_OK);
  return r;
}

}  // namespace enginetest
