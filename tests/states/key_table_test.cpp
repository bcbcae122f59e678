// KeyTable: keys found after many growths of the table (into a huge-page
// slot array too), entries that stay where they were put, and keys that share
// a hash kept apart.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "states/key_table.hpp"

using tivak::ChunkedEntries;
using tivak::key_hash;
using tivak::KeyTable;

namespace {

std::vector<uint8_t> key_of(uint32_t k) {
  std::vector<uint8_t> b(12, 0);
  std::memcpy(b.data() + 4, &k, 4);
  return b;
}

}  // namespace

TEST(ChunkedEntries, ElementsKeepTheirPlaceAcrossChunks) {
  ChunkedEntries<uint32_t> c;
  std::vector<const uint32_t*> where;
  for (uint32_t i = 0; i < 5000; ++i) {
    c.push_back(i * 3);
    where.push_back(&c[i]);
  }
  ASSERT_EQ(c.size(), 5000u);
  for (uint32_t i = 0; i < 5000; ++i) {
    ASSERT_EQ(&c[i], where[i]) << i;
    ASSERT_EQ(c[i], i * 3) << i;
  }
}

TEST(KeyTable, FindsEveryKeyAfterGrowing) {
  KeyTable<uint32_t> t(12);
  std::vector<const KeyTable<uint32_t>::Entry*> where;
  const uint32_t n = 20000;
  for (uint32_t k = 0; k < n; ++k) {
    const auto b = key_of(k);
    const uint64_t h = key_hash(b.data(), 12);
    ASSERT_EQ(t.find(h, b.data()), KeyTable<uint32_t>::npos);
    ASSERT_EQ(t.insert(h, b.data(), k + 7), k);
    where.push_back(&t[k]);
  }
  for (uint32_t k = 0; k < n; ++k) {
    const auto b = key_of(k);
    const uint32_t e = t.find(key_hash(b.data(), 12), b.data());
    ASSERT_EQ(e, k);
    ASSERT_EQ(&t[e], where[k]) << "entry moved";
    ASSERT_EQ(t[e].value, k + 7);
    ASSERT_EQ(std::memcmp(t.key(e), b.data(), 12), 0);
  }
  const auto absent = key_of(n);
  EXPECT_EQ(t.find(key_hash(absent.data(), 12), absent.data()), KeyTable<uint32_t>::npos);
}

TEST(KeyTable, KeysWithOneHashStayApart) {
  KeyTable<int> t(12);
  for (uint32_t k = 0; k < 100; ++k) t.insert(42, key_of(k).data(), int(k));
  for (uint32_t k = 0; k < 100; ++k) EXPECT_EQ(t.find(42, key_of(k).data()), k);
  EXPECT_EQ(t.find(42, key_of(100).data()), KeyTable<int>::npos);
}

// Enough keys that the slot array becomes a huge-page region: every key is
// found with its value, and the records placed while the slot array was
// small stay where they were.
TEST(KeyTable, GrowsIntoLargeBlocks) {
  KeyTable<uint32_t> t(12);
  const uint32_t n = 300000;
  std::vector<const KeyTable<uint32_t>::Entry*> early;
  for (uint32_t k = 0; k < n; ++k) {
    const auto b = key_of(k);
    t.insert(key_hash(b.data(), 12), b.data(), ~k);
    if (k < 1000) early.push_back(&t[k]);
  }
  for (uint32_t k = 0; k < n; ++k) {
    const auto b = key_of(k);
    const uint32_t e = t.find(key_hash(b.data(), 12), b.data());
    ASSERT_EQ(e, k);
    ASSERT_EQ(t[e].value, ~k);
    if (k < 1000) {
      ASSERT_EQ(&t[e], early[k]) << "entry moved";
    }
  }
  const auto absent = key_of(n);
  EXPECT_EQ(t.find(key_hash(absent.data(), 12), absent.data()), KeyTable<uint32_t>::npos);
}
