// The packer's encoder for the archive's LZ stream (the decoder is archive/unpack.h).
//
// The parse is optimal for the format: a shortest path over (position, bits used in the
// current bit word), where every literal and every codable match (distances 1..8192 in
// each distance class, lengths 2..272) is priced at its exact cost in bits and bytes. The
// stream's size is its bytes plus two per bit word, so tracking the bit position modulo
// 16 makes the search exact rather than approximate. Ties go to the first choice found,
// so the same input always gives the same stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qor::pack {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

constexpr u32 kMaxDistance = 8192;
constexpr u32 kMaxLength = 272;

// One token of a parse: a literal (length 1, distance 0) or a match.
struct Token {
  u16 length = 1;
  u16 distance = 0;
  friend bool operator==(Token, Token) = default;
};

// Exact price of a token in stream bits (taken from bit words) and whole bytes.
struct Cost {
  u32 bits = 0;
  u32 bytes = 0;
};
// Nothing when the format has no code for this length and distance.
std::optional<Cost> TokenCost(Token t);

// Size in bytes of the stream that codes `tokens` followed by the end code.
u32 StreamSize(std::span<const Token> tokens);

// The optimal parse of `data`.
std::vector<Token> OptimalParse(std::span<const u8> data);

// Writes `tokens` and the end code as a stream. The tokens must be codable and must
// cover `data` (matches are not checked against it).
std::vector<u8> WriteStream(std::span<const Token> tokens, std::span<const u8> data);

// OptimalParse followed by WriteStream.
std::vector<u8> EncodeStream(std::span<const u8> data);

// The stored bytes of a compressed entry: our 8-byte header, then the stream.
std::vector<u8> CompressEntry(std::span<const u8> data);

// Decodes a stream on the host; nothing when it is broken or would exceed `limit`.
// `consumed`, when given, receives the number of stream bytes the decoder read.
std::optional<std::vector<u8>> DecodeStream(std::span<const u8> stream, u32 limit = 65536,
                                            u32* consumed = nullptr);

}  // namespace qor::pack
