/*
 * Checks the hex and SHA-256 helpers against fixed known values, and the shape of two random ids.
 */
#include "base/crypto.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace ferrow {
namespace {

TEST(CryptoTest, DigestAndHexText) {
  // The explicit length keeps the text four bytes long: read as a C string it would end at the
  // leading zero byte.
  EXPECT_EQ(hex_text(std::string("\x00\x7f\x80\xff", 4)), "007f80ff");
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_bytes("abc").size(), 32u);
}

TEST(CryptoTest, UuidHasTheVersionFourForm) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::string first = uuid_v4();
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_NE(uuid_v4(), first);
}

}  // namespace
}  // namespace ferrow
