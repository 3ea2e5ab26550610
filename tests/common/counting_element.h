// A fake library object that records when it is released, for the ownership
// tests of holders and containers.
#pragma once
#include <string>
#include <vector>

#include "kxc_alloc.h"

class CountingElement {
 public:
  // Names of released elements, in the order of release.
  using Log = std::vector<std::string>;

  static CountingElement* make(Log& log, std::string name) {
    return kxc_new<CountingElement>(log, std::move(name));
  }

  CountingElement(Log& log, std::string name) noexcept : log_(log), name_(std::move(name)) {}
  void release() noexcept {
    log_.push_back(name_);
    delete this;
  }
  const std::string& name() const { return name_; }

 protected:
  ~CountingElement() = default;

 private:
  Log& log_;
  std::string name_;
};
