/*
 * Checks how SizeDigest orders and copies itself. A digest pairs an Avalue with a size; a table of
 * pairs shows that operator< compares the size first and falls back on the value when sizes are
 * equal. A second test covers the default digest, value 0 and size 0, and the independence of
 * copies.
 */
#include <gtest/gtest.h>

#include "numeric/size_digest.hpp"

using tivak::Avalue;
using tivak::SizeDigest;

TEST(SizeDigest, Order) {
  struct Case {
    const char* what;
    SizeDigest a, b;
    bool less, greater;
  } cases[] = {
      {"size decides first", SizeDigest(Avalue(3), 10), SizeDigest(Avalue(1), 11), true, false},
      {"equal sizes: by value", SizeDigest(Avalue(1), 4), SizeDigest(Avalue(2), 4), true, false},
      {"equal digests", SizeDigest(Avalue(2), 4), SizeDigest(Avalue(2), 4), false, false},
      {"infinite value after finite", SizeDigest(Avalue(1000000), 0),
       SizeDigest(Avalue::infinity, 0), true, false},
      {"epsilon counts", SizeDigest(Avalue(5, -1), 1), SizeDigest(Avalue(5), 1), true, false},
      {"default against (0, 1)", SizeDigest(), SizeDigest(Avalue(0), 1), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a < c.b, c.less);
    // The swapped comparison separates equal digests, where neither direction holds, from pairs in
    // the wrong order.
    EXPECT_EQ(c.b < c.a, c.greater);
  }
}

TEST(SizeDigest, DefaultAndCopies) {
  const SizeDigest d;
  EXPECT_EQ(d.value(), Avalue(0));
  EXPECT_EQ(d.size(), 0);
  SizeDigest e(Avalue(7, 0, 0, 2), 3);
  SizeDigest f = e;
  EXPECT_EQ(f.value().to_string(), "7/2");
  EXPECT_EQ(f.size(), 3);
  f = SizeDigest(Avalue::infinity, 9);
  EXPECT_EQ(f.value(), Avalue::infinity);
  EXPECT_EQ(f.size(), 9);
  // Reassigning f, a copy of e, leaves e at size 3.
  EXPECT_EQ(e.size(), 3);
}
