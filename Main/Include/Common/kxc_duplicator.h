// Ownership policies of the library's containers: what a container stores for
// an element it is given, and how it ends an element that leaves it.
#pragma once

template <class T>
class IKxcDuplicator {
 public:
  virtual T* duplicate(const T* element) noexcept = 0;
  virtual void destroy(T* element) noexcept = 0;

 protected:
  ~IKxcDuplicator() = default;
};

// Owning: the container adopts the caller's object and ends it.
template <class T>
class CKxcCompositeDuplicator : public IKxcDuplicator<T> {
 public:
  T* duplicate(const T* element) noexcept override { return const_cast<T*>(element); }
  void destroy(T* element) noexcept override {
    if (element == nullptr) return;
    if constexpr (requires { element->release(); }) {
      element->release();
    } else {
      delete element;
    }
  }
};

// Referring: the container only points at objects that others own.
template <class T>
class CKxcDefaultDuplicator : public IKxcDuplicator<T> {
 public:
  T* duplicate(const T* element) noexcept override { return const_cast<T*>(element); }
  void destroy(T*) noexcept override {}
};
