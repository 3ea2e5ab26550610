// Numbers stored most significant octet first, as on the wire, read and
// written without regard to the host's byte order.
#pragma once
#include <cstdint>

constexpr std::uint16_t kxc_load_be16(const unsigned char* octets) noexcept {
  return static_cast<std::uint16_t>((octets[0] << 8) | octets[1]);
}

constexpr std::uint32_t kxc_load_be32(const unsigned char* octets) noexcept {
  return (std::uint32_t{octets[0]} << 24) | (std::uint32_t{octets[1]} << 16) |
         (std::uint32_t{octets[2]} << 8) | std::uint32_t{octets[3]};
}

constexpr void kxc_store_be16(unsigned char* octets, std::uint16_t value) noexcept {
  octets[0] = static_cast<unsigned char>(value >> 8);
  octets[1] = static_cast<unsigned char>(value);
}

constexpr void kxc_store_be32(unsigned char* octets, std::uint32_t value) noexcept {
  octets[0] = static_cast<unsigned char>(value >> 24);
  octets[1] = static_cast<unsigned char>(value >> 16);
  octets[2] = static_cast<unsigned char>(value >> 8);
  octets[3] = static_cast<unsigned char>(value);
}
