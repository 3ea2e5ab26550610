// Scoped holders of a loaded library module and of a heap block.
#pragma once
#include <cstddef>
#include <memory>

#include "platform/module.h"

// Holds one loaded module (or none) and unloads it when destroyed.
class CKxcModuleHolder {
 public:
  CKxcModuleHolder() noexcept = default;
  explicit CKxcModuleHolder(std::unique_ptr<platform::Module> module) noexcept
      : m_module(std::move(module)) {}
  CKxcModuleHolder(CKxcModuleHolder&&) noexcept = default;
  CKxcModuleHolder& operator=(CKxcModuleHolder&&) noexcept = default;

  platform::Module* get() const noexcept { return m_module.get(); }
  void reset(std::unique_ptr<platform::Module> module = nullptr) noexcept {
    m_module = std::move(module);
  }

  // The module's function `name`; null when no module is held or it lacks
  // the function.
  template <class Fn>
  Fn function(const char* name) const noexcept {
    if (m_module == nullptr) return nullptr;
    return reinterpret_cast<Fn>(m_module->proc_address(name, nullptr));
  }

 private:
  std::unique_ptr<platform::Module> m_module;
};

// Holds one heap block (or none) and frees it when destroyed.
class CKxcHeapBuffer {
 public:
  // A block of `size` bytes; 0, or memory running out, gives none.
  explicit CKxcHeapBuffer(std::size_t size = 0) noexcept;
  ~CKxcHeapBuffer();
  CKxcHeapBuffer(const CKxcHeapBuffer&) = delete;
  CKxcHeapBuffer& operator=(const CKxcHeapBuffer&) = delete;

  // Frees the block held and gives a new one of `size` bytes (0: none; null
  // when memory runs out).
  void* reset(std::size_t size) noexcept;
  void* get() const noexcept { return m_block; }

 private:
  void* m_block = nullptr;
};
