// Job options: the table and its application over the settings block.

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <set>
#include <string>

#include "jobs/job.hpp"

namespace tivak {
namespace {

// Readers of the settings a case observes.
int64_t convergence(const JobSettings& s) { return s.convergence; }
// All readers share one signature and widen to int64_t, so a single table can check flags, numbers
// and mode codes alike. A flag reads as 0 or 1.
int64_t exploration(const JobSettings& s) { return s.exploration; }
int64_t cost_mode(const JobSettings& s) { return s.cost_mode; }
int64_t coeff_bound(const JobSettings& s) { return s.coeff_bound; }
int64_t ntraces(const JobSettings& s) { return s.ntraces; }
int64_t bn(const JobSettings& s) { return s.bn; }
int64_t bnc(const JobSettings& s) { return s.bnc; }
int64_t integer_params(const JobSettings& s) { return s.integer_params; }
int64_t poly_reduction(const JobSettings& s) { return s.poly_reduction; }
// Packs three flags into decimal digits so that one row checks them together: 110 means restrict
// with the stored variant, 101 restrict with the new one.
int64_t restrict_flags(const JobSettings& s) {
  return s.restrict * 100 + s.restrict_stored * 10 + s.restrict_new;
}
// Tens for pdbm and units for split, so 11 also proves that pdbm=split turns on pdbm itself.
int64_t pdbm_flags(const JobSettings& s) { return s.pdbm * 10 + s.split; }
int64_t hpa_flags(const JobSettings& s) { return s.hpa * 10 + s.hpa_sc; }
int64_t explore_unknown(const JobSettings& s) { return s.explore_unknown; }
int64_t nodes_inside(const JobSettings& s) { return s.nodes_inside; }
int64_t nonneg_costs(const JobSettings& s) { return s.nonneg_costs; }

struct Case {
  const char* name;
  OptionsMap options;
  // Selects the one setting the row looks at; changes to other settings go unnoticed by that row.
  int64_t (*read)(const JobSettings&);
  int64_t expected;
};

// Where two options write the same setting, the later one in the option table wins: eq over
// passed, and bnc over bn, so 5 and 7 give a bound of 7. A value that is unknown, missing or out
// of range leaves the setting at its default, though bn still switches its flag on.
const Case cases[] = {
    {"defaults: merge", {}, convergence, 2},
    {"defaults: depth-first", {}, exploration, 1},
    {"defaults: split cost classes", {}, cost_mode, 3},
    {"defaults: bound 1", {}, coeff_bound, 1},
    {"passed=off and eq: eq is applied last", {{"passed", "off"}, {"eq", ""}}, convergence, 0},
    {"passed=eq", {{"passed", "eq"}}, convergence, 0},
    {"passed=off", {{"passed", "off"}}, convergence, 4},
    {"passed=hash", {{"passed", "hash"}}, convergence, 3},
    {"passed=rinc", {{"passed", "rinc"}}, convergence, 5},
    {"passed=other does nothing", {{"passed", "inc"}}, convergence, 2},
    {"bn=5 with bnc=7: bound 7", {{"bn", "5"}, {"bnc", "7"}}, coeff_bound, 7},
    {"bn=5 with bnc=7: bn on", {{"bn", "5"}, {"bnc", "7"}}, bn, 1},
    {"bn=5 with bnc=7: bnc on", {{"bn", "5"}, {"bnc", "7"}}, bnc, 1},
    {"bn without value: on", {{"bn", ""}}, bn, 1},
    {"bn without value: bound stays 1", {{"bn", ""}}, coeff_bound, 1},
    {"bn=5", {{"bn", "5"}}, coeff_bound, 5},
    {"bn with a name keeps the bound", {{"bn", "abc"}}, coeff_bound, 1},
    {"bn beyond 32 bits keeps the bound", {{"bn", "9223372036854775807"}}, coeff_bound, 1},
    {"ntraces=3", {{"ntraces", "3"}}, ntraces, 3},
    {"ntraces=0", {{"ntraces", "0"}}, ntraces, 0},
    {"ntraces without value stays 1", {{"ntraces", ""}}, ntraces, 1},
    {"cost_mode=optim", {{"cost_mode", "optim"}}, cost_mode, 1},
    {"cost_mode=poly", {{"cost_mode", "poly"}}, cost_mode, 0},
    {"cost_mode=split", {{"cost_mode", "split"}}, cost_mode, 3},
    {"cost_mode=global", {{"cost_mode", "global"}}, cost_mode, 2},
    {"cost_mode unknown stays 3", {{"cost_mode", "fast"}}, cost_mode, 3},
    {"cost_mode without value stays 3", {{"cost_mode", ""}}, cost_mode, 3},
    {"exploration=bf", {{"exploration", "bf"}}, exploration, 0},
    {"exploration=df stays depth-first", {{"exploration", "df"}}, exploration, 1},
    {"exploration without value", {{"exploration", ""}}, exploration, 1},
    {"params=integer", {{"params", "integer"}}, integer_params, 1},
    {"params=real does nothing", {{"params", "real"}}, integer_params, 0},
    {"ip", {{"ip", ""}}, integer_params, 1},
    {"poly_reduction=off", {{"poly_reduction", "off"}}, poly_reduction, 0},
    {"poly_reduction=on does nothing", {{"poly_reduction", "on"}}, poly_reduction, 1},
    {"nored", {{"nored", ""}}, poly_reduction, 0},
    {"restrict", {{"restrict", ""}}, restrict_flags, 110},
    {"restrict=new", {{"restrict", "new"}}, restrict_flags, 101},
    {"pdbm", {{"pdbm", ""}}, pdbm_flags, 10},
    {"pdbm=split", {{"pdbm", "split"}}, pdbm_flags, 11},
    {"hpa", {{"hpa", ""}}, hpa_flags, 10},
    {"hpa=sc", {{"hpa", "sc"}}, hpa_flags, 11},
    {"unknown=explore", {{"unknown", "explore"}}, explore_unknown, 1},
    {"unknown=other", {{"unknown", "skip"}}, explore_unknown, 0},
    {"nodes=out", {{"nodes", "out"}}, nodes_inside, 0},
    {"nodes=in", {{"nodes", "in"}}, nodes_inside, 1},
    {"neg_costs", {{"neg_costs", ""}}, nonneg_costs, 0},
    {"unknown key ignored", {{"speed", "fast"}}, convergence, 2},
};

TEST(JobOptions, ApplyOptions) {
  for (const Case& c : cases) {
    // A new block for each row, since options add up when applied to the same one.
    JobSettings s;
    apply_options(s, c.options);
    EXPECT_EQ(c.read(s), c.expected) << c.name;
  }
}

// Each Flag option switches its setting on; nothing switches it back off.
struct FlagCase {
  const char* key;
  // A pointer to member, so that one loop can test every flag without a reader function for each.
  bool JobSettings::*field;
};

const FlagCase flags[] = {
    {"rs", &JobSettings::rs},
    {"ihc", &JobSettings::ihc},
    {"no_abstract", &JobSettings::no_abstract},
    {"zones", &JobSettings::zones},
    {"quiet", &JobSettings::quiet},
    {"verbose", &JobSettings::verbose},
    {"simplify", &JobSettings::simplify},
    {"utility", &JobSettings::utility},
    {"no_trace", &JobSettings::no_trace},
    {"timed_trace", &JobSettings::timed_trace},
    {"absolute", &JobSettings::absolute},
};

TEST(JobOptions, FlagsSwitchOnWithAnyValueAndStayOn) {
  for (const FlagCase& f : flags) {
    // The value is ignored: "false", "off" and "0" switch the flag on just as "true" does, because
    // only the presence of the key counts.
    for (const char* value : {"", "true", "false", "off", "0"}) {
      JobSettings s;
      // Checks that the flag is off by default; otherwise the check after applying the option
      // would prove nothing.
      EXPECT_FALSE(s.*f.field) << f.key;
      apply_options(s, {{f.key, value}});
      EXPECT_TRUE(s.*f.field) << f.key << "=" << value;
      // A later map (the command line's) without the key leaves it on.
      apply_options(s, {{"verbose", "true"}});
      EXPECT_TRUE(s.*f.field) << f.key;
    }
  }
}

TEST(JobOptions, CommandLineMapOnlyAddsToTheFileOptions) {
  JobSettings s;
  apply_options(s, {{"passed", "hash"}, {"bn", "4"}});
  // The second map is applied over the same block without resetting it, so the bound of 4 and the
  // hash convergence from the first must survive.
  apply_options(s, {{"quiet", "true"}, {"verbose", "true"}});
  EXPECT_TRUE(s.quiet);
  EXPECT_TRUE(s.verbose);
  EXPECT_EQ(s.convergence, 3);
  EXPECT_TRUE(s.bn);
  EXPECT_EQ(s.coeff_bound, 4u);
}

TEST(JobOptions, TableListsEveryOptionOnceWithItsKind) {
  // The order matters, as the names are compared position by position. It also places passed
  // before eq and bn before bnc, the pairs in which the later option prevails.
  const char* expected[] = {"rs", "params", "ip", "ihc", "exploration", "passed", "eq",
                            "poly_reduction", "nored", "restrict", "pdbm", "no_abstract",
                            "zones", "quiet", "verbose", "simplify", "utility", "bn", "bnc",
                            "no_trace", "timed_trace", "absolute", "ntraces", "neg_costs",
                            "cost_mode", "hpa", "unknown", "nodes"};
  const auto& table = job_option_table();
  // Stops the test on a different size, because the loop below indexes the expected names by the
  // table's length and could run past their end.
  ASSERT_EQ(table.size(), sizeof expected / sizeof expected[0]);
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_STREQ(table[i].name, expected[i]);
    EXPECT_TRUE(is_job_option(expected[i])) << expected[i];
    EXPECT_NE(std::strlen(table[i].summary), 0u) << table[i].name;
    EXPECT_NE(std::strlen(table[i].default_value), 0u) << table[i].name;
    // A Choice must list its values, which the last test in this file splits and applies; a Number
    // must leave the list empty.
    if (table[i].kind == OptionKind::Choice) {
      EXPECT_NE(std::strlen(table[i].values), 0u) << table[i].name;
    }
    if (table[i].kind == OptionKind::Number) {
      EXPECT_EQ(std::strlen(table[i].values), 0u) << table[i].name;
    }
  }
  // Near misses of real names: a wrong letter, an empty name, another case, a missing letter and
  // an extra one. The lookup must match the whole name exactly.
  for (const char* name : {"zonez", "", "Zones", "zone", "no_traces"}) {
    EXPECT_FALSE(is_job_option(name)) << name;
  }
  for (const char* number : {"bn", "bnc", "ntraces"}) {
    for (const auto& o : table)
      if (std::strcmp(o.name, number) == 0) {
        EXPECT_EQ(o.kind, OptionKind::Number) << number;
      }
  }
}

// A default settings block over zeroed bytes, so that two blocks compare
// bytewise (padding included).
struct Block {
  // Raw storage with the alignment of the settings type, as placement new requires.
  alignas(JobSettings) unsigned char bytes[sizeof(JobSettings)];
  // Points into this object's own bytes, so a copied Block would still refer to the original. The
  // tests create blocks in place and pass them by reference.
  JobSettings* s;
  Block() {
    // Must come before the construction: the constructor need not write padding, and leftover
    // stack bytes there would make equal settings compare as different.
    std::memset(bytes, 0, sizeof bytes);
    s = new (bytes) JobSettings;
  }
};

bool same(const Block& a, const Block& b) { return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0; }

// Every listed value of a Choice option has an effect on a default block;
// an unlisted value has none.
TEST(JobOptions, ChoiceValuesFromTheTable) {
  for (const auto& o : job_option_table()) {
    if (o.kind != OptionKind::Choice) continue;
    std::string values = o.values;
    std::size_t start = 0;
    // Walks the values between the bars. For "a|bc" it takes "a" from 0 to 1, then "bc" from 2 to
    // 4, and stops at 5, which is past the size of 4. The <= means that a trailing bar would yield
    // one more, empty value.
    while (start <= values.size()) {
      std::size_t end = values.find('|', start);
      if (end == std::string::npos) end = values.size();
      std::string v = values.substr(start, end - start);
      // A new pair for each value: d stays at the defaults and s receives the option, so the
      // effects of earlier values cannot hide a value that does nothing.
      Block d, s;
      // Calls the entry's own function and not apply_options, so any difference comes from this
      // option alone.
      o.apply(*s.s, v);
      // "split" of cost_mode is the default method itself.
      if (!(std::string(o.name) == "cost_mode" && v == "split")) {
        EXPECT_FALSE(same(d, s)) << o.name << "=" << v;
      }
      start = end + 1;
    }
    // The opposite check: with a value outside the list the two blocks must remain equal in every
    // byte, so no setting at all may change.
    Block d, s;
    o.apply(*s.s, "no-such-value");
    EXPECT_TRUE(same(d, s)) << o.name;
  }
}

}  // namespace
}  // namespace tivak
