// The model generator of the fuzzing campaign: `tivak-gen SEED` writes one
// well-formed model to stdout, the same for the same seed, drawn over the
// whole language: integer types, enumerations, records, arrays and type
// definitions; constants and functions (loops, reference and read-only
// parameters, aggregates returned); every statement; transitions with every
// part (priority, allow, intermediate, speed, cost, control) and every form
// of interval, with timing parameters and static loops; cost rates and
// heuristics; and jobs of every kind (state formulas, reachability,
// invariance, inevitability, leads-to, step limits, timed forms, cost
// limits, optimisation, controller synthesis, simulate, retime, graph) with
// options and `with` clauses.
//
// Models are meant to be accepted: every state variable stays within 0..3
// (each write is clamped), indexes are constants inside their arrays,
// divisions are by nonzero literals. What remains is what the analyses do
// with them. A search may still not end (parameters, stopwatches, negative
// costs): the campaign interrupts it as Ctrl-C would (fuzz/campaign).

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

std::mt19937_64 rng;

int pick(int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); }
bool chance(int percent) { return pick(100) < percent; }
template <typename T>
const T& one_of(const std::vector<T>& v) {
  return v[pick(static_cast<int>(v.size()))];
}
std::string num(int n) { return std::to_string(n); }

// Now and then, instead of the small value n, a constant near or past one
// of the limits where numbers are stored: the largest time bound, 32 and 64
// bits (negated where `sign` allows it), so that runs meet the refusals of
// numbers out of range.
std::string num_or_limit(int n, bool sign = true) {
  static const std::vector<std::string> limits = {
      "1073741822", "1073741823", "2147483647", "2147483648", "4294967296", "9223372036854775807"};
  if (!chance(4)) return num(n);
  const std::string l = one_of(limits);
  return sign && chance(30) ? "(0 - " + l + ")" : l;
}

// A place of the state that holds an integer: a scalar, an array element
// with a constant index or a record field.
struct Model {
  std::vector<std::string> places;      // readable and writable, 0..3
  std::vector<std::string> int_places;  // those of type int (reference arguments)
  std::vector<std::string> arrays;      // name of each int[n] array ...
  std::vector<int> array_sizes;         // ... and its size
  std::vector<std::string> functions;   // pure int functions of one int
  std::vector<std::string> transitions; // names as fired (loop copies named)
  bool parametric = false;
};

Model m;

std::string place() { return one_of(m.places); }

// An integer expression over the state, of depth at most `depth`.
std::string value(int depth) {
  if (depth <= 0 || chance(30)) {
    switch (pick(4)) {
      case 0: return num(pick(4));
      case 1: return pick(2) ? "0x" + num(pick(3)) : "0b1" + num(pick(2));
      default: return place();
    }
  }
  const std::string a = value(depth - 1);
  const std::string b = value(depth - 1);
  switch (pick(12)) {
    case 0: return "(" + a + " + " + b + ")";
    case 1: return "(" + a + " - " + b + ")";
    case 2: return "(" + a + " * " + b + ")";
    case 3: return "(" + a + " / " + num(1 + pick(3)) + ")";
    case 4: return "(" + a + " % " + num(1 + pick(3)) + ")";
    case 5: return "min(" + a + ", " + b + ")";
    case 6: return "max(" + a + ", " + b + ")";
    case 7: return "(" + a + " & " + b + ")";
    case 8: return "(" + a + " | " + b + ")";
    case 9: return "(" + a + " << " + num(pick(3)) + ")";
    case 10: return "-(" + a + ")";
    default:
      if (!m.functions.empty()) return one_of(m.functions) + "(" + a + ")";
      return "(~" + a + " + 1)";
  }
}

std::string clamp(const std::string& e) { return "min(max(" + e + ", 0), 3)"; }

std::string comparison(int depth) {
  static const std::vector<std::string> ops = {"<", "<=", ">", ">=", "==", "!="};
  return value(depth) + " " + one_of(ops) + " " + value(depth);
}

// A condition over the state; `in_property` allows the predicates of
// properties (deadlock, bounded, fired transitions).
std::string condition(int depth, bool in_property = false) {
  if (depth <= 0 || chance(35)) {
    if (chance(8)) return pick(2) ? "true" : "false";
    if (in_property && chance(10)) return "deadlock";
    if (in_property && chance(5)) return "bounded (" + num_or_limit(2 + pick(3), false) + ")";
    if (in_property && !m.transitions.empty() && chance(8)) return one_of(m.transitions);
    return comparison(1);
  }
  switch (pick(5)) {
    case 0: return "(" + condition(depth - 1, in_property) + " and " + condition(depth - 1, in_property) + ")";
    case 1: return "(" + condition(depth - 1, in_property) + " or " + condition(depth - 1, in_property) + ")";
    case 2: return "not (" + condition(depth - 1, in_property) + ")";
    case 3: return "(" + condition(depth - 1, in_property) + " => " + condition(depth - 1, in_property) + ")";
    default: return "(" + condition(depth - 1, in_property) + " && " + condition(depth - 1, in_property) + ")";
  }
}

// Statements of an action: every write is clamped into 0..3; loops count
// down a local counter.
std::string statements(int depth, int count);

std::string statement(int depth) {
  const int kind = depth <= 0 ? pick(3) : pick(11);
  switch (kind) {
    case 0: return place() + " = " + clamp(value(2)) + ";";
    case 1: {
      const std::string p = place();
      return "if (" + p + " < 3) { " + p + "++; }";
    }
    case 2: {
      const std::string p = place();
      return "if (" + p + " > 0) { " + p + "--; }";
    }
    case 3:
      return "if (" + condition(1) + ") { " + statements(depth - 1, 2) + " } else { " +
             statements(depth - 1, 1) + " }";
    case 4: return "{ int k = " + value(1) + "; " + place() + " = " + clamp("k") + "; }";
    case 5:
      return "{ int n = " + num(1 + pick(3)) + "; while (n > 0) { " + statements(depth - 1, 1) +
             " n--; } }";
    case 6:
      return "for (int i = 0; i < " + num(1 + pick(3)) + "; i++) { " + statements(depth - 1, 1) +
             " }";
    case 7: return "{ int d = 0; do { " + statements(depth - 1, 1) + " d++; } while (d < " +
                   num(1 + pick(2)) + "); }";
    case 8: {
      if (m.arrays.empty()) return ";";
      const int a = pick(static_cast<int>(m.arrays.size()));
      return "{ int[2] loc = { " + num(pick(4)) + ", " + num(pick(4)) + " }; " + m.arrays[a] +
             "[" + num(pick(m.array_sizes[a])) + "] = " + clamp("loc[" + num(pick(2)) + "]") +
             "; }";
    }
    case 9:
      if (m.int_places.empty()) return ";";
      return "put(" + one_of(m.int_places) + ", " + clamp(value(1)) + ");";
    default: return place() + " = " + clamp(value(1)) + ", " + place() + " = " + num(pick(4)) + ";";
  }
}

std::string statements(int depth, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += (i ? " " : "") + statement(depth);
  return s;
}

// Declarations before `initially`.
std::string declarations() {
  std::string s;
  if (chance(50)) s += "const int N = " + num(2 + pick(2)) + ";\n";
  if (chance(40)) s += "typedef struct { int f; int8_t g; } rec;\n";
  if (chance(30)) s += "typedef int[2] pair_t;\n";
  s += "void put(int & r, const int v) { r = v; }\n";
  if (chance(70)) {
    s += "int inc(int n) { int r = n; if (r < 3) { r++; } return r; }\n";
    m.functions.push_back("inc");
  }
  if (chance(50)) {
    s += "int sum(int n) { int t = 0; for (int i = 0; i <= n % 4; i++) { t = t + i; } return t % 4; }\n";
    m.functions.push_back("sum");
  }
  if (chance(30)) s += "int[2] twice(const int a) { int[2] r = { 0, 0 }; r[0] = a; r[1] = a; return r; }\n";
  if (chance(30)) s += "uint8_t bump(uint8_t & c) { c = c + 1; return c; }\n";
  return s;
}

std::string initially(const std::string& decls) {
  std::string s = "initially {";
  static const std::vector<std::string> ints = {"int",     "int8_t", "uint8_t", "int16_t", "u16",
                                                "int32_t", "u32",    "i64",     "uint64_t", "byte"};
  const int scalars = 1 + pick(3);
  for (int i = 0; i < scalars; ++i) {
    const std::string name = "v" + num(i);
    const std::string type = one_of(ints);
    s += " " + type + " " + name + " = " + num(pick(4)) + ";";
    m.places.push_back(name);
    if (type == "int" || type == "int32_t") m.int_places.push_back(name);
  }
  if (chance(60)) {
    const int n = 2 + pick(2);
    const bool from_n = decls.find("const int N") != std::string::npos && chance(50);
    std::string list;
    const int size = from_n ? std::stoi(decls.substr(decls.find("N = ") + 4, 1)) : n;
    for (int i = 0; i < size; ++i) list += (i ? ", " : "") + num(pick(4));
    s += " int[" + (from_n ? std::string("N") : num(size)) + "] a = { " + list + " };";
    m.arrays.push_back("a");
    m.array_sizes.push_back(size);
    for (int i = 0; i < size; ++i) m.places.push_back("a[" + num(i) + "]");
    m.int_places.push_back("a[" + num(size - 1) + "]");
  }
  if (chance(40)) {
    s += " struct { int x; int[2] y; } r = { " + num(pick(4)) + ", { " + num(pick(4)) + ", " +
         num(pick(4)) + " } };";
    m.places.push_back("r.x");
    m.int_places.push_back("r.x");
    m.places.push_back("r.y[1]");
  }
  if (decls.find("} rec;") != std::string::npos && chance(70)) {
    s += " rec rq = { " + num(pick(4)) + ", " + num(pick(4)) + " };";
    m.places.push_back("rq.f");
  }
  if (decls.find("pair_t") != std::string::npos && chance(70)) {
    s += " pair_t w = { 1, 2 };";
    m.places.push_back("w[0]");
  }
  if (decls.find("twice") != std::string::npos) {
    s += " int[2] tw = twice(" + num(pick(4)) + ");";
    m.places.push_back("tw[1]");
    m.int_places.push_back("tw[1]");
  }
  if (chance(30)) {
    s += " enum { OFF, ON, BROKEN }[2] e = { OFF, ON };";
    m.places.push_back("e[1]");
  }
  if (chance(20)) s += " real rl;";
  if (chance(30)) s += " { int tmp = " + value(1) + "; " + place() + " = " + clamp("tmp") + "; }";
  if (decls.find("bump") != std::string::npos) s += " uint8_t c = 0; bump(c);";
  s += " }\n";
  return s;
}

// A bound of a firing interval: a constant, or with a parameter.
std::string bound(bool allow_parameter) {
  if (allow_parameter && chance(30)) {
    m.parametric = true;
    switch (pick(3)) {
      case 0: return "p";
      case 1: return "p + " + num(pick(3));
      default: return "q";
    }
  }
  return num_or_limit(pick(4), false);
}

std::string interval() {
  if (chance(25)) return "";
  const bool param = chance(30);
  const std::string lo = bound(param);
  if (chance(15)) return (pick(2) ? "[" : "(") + lo + ", inf" + (pick(2) ? ")" : "]");
  std::string hi;
  if (lo == "p" || lo == "q" || lo.find('+') != std::string::npos) {
    hi = lo + " + " + num(pick(3));
  } else {
    hi = chance(20) ? "p + " + lo : lo + " + " + num(pick(3));
    if (hi[0] == 'p') m.parametric = true;
  }
  const bool open_lo = chance(30);
  const bool open_hi = chance(30) && hi != lo;
  return std::string(open_lo && hi != lo ? "(" : "[") + lo + ", " + hi + (open_hi ? ")" : "]");
}

std::string parts() {
  std::vector<std::string> ps;
  if (chance(20)) ps.push_back("priority = " + num_or_limit(pick(3)));
  if (chance(15)) ps.push_back("allow = (" + condition(1) + ")");
  if (chance(10)) ps.push_back("intermediate { " + statement(0) + " }");
  if (chance(15)) ps.push_back("speed = " + (pick(2) ? num_or_limit(pick(3)) : place()));
  if (chance(25)) ps.push_back("cost = " + (pick(2) ? num_or_limit(pick(4)) : place()));
  if (chance(25)) ps.push_back("control = u");
  if (ps.empty()) return "";
  std::string s = "[";
  for (size_t i = 0; i < ps.size(); ++i) s += (i ? ", " : "") + ps[i];
  return s + "] ";
}

std::string transitions() {
  std::string s;
  const int n = 1 + pick(5);
  for (int i = 0; i < n; ++i) {
    const std::string name = "t" + num(i);
    const bool loop = !m.arrays.empty() && chance(15);
    std::string guard = condition(2);
    std::string action = statements(2, 1 + pick(2));
    if (loop) {
      const int size = m.array_sizes[0];
      guard = "a[$i] < 3 and " + guard;
      action = "a[$i] = " + clamp("a[$i] + $i") + "; " + action;
      s += "for $i = 0, " + num(size - 1 - pick(2)) + " { ";
      for (int k = 0; k < size; ++k) m.transitions.push_back(name + "__" + num(k));
    }
    s += "transition " + parts() + name + " " + interval() + " when (" + guard + ") { " + action +
         " }";
    if (loop) {
      s += " }";
      m.transitions.resize(m.transitions.size() - m.array_sizes[0]);
      m.transitions.push_back(name + "__0");
    } else {
      m.transitions.push_back(name);
    }
    s += "\n";
    // A static loop over one value near or past a limit.
    const std::string big = num_or_limit(0, false);
    if (big != "0") {
      const std::string u = "u" + num(i);
      s += "for $j = " + big + ", " + big + " { transition [priority = $j] " + u + " when (" +
           condition(1) + ") { } }\n";
      m.transitions.push_back(u + "__" + big);
    }
  }
  return s;
}

std::string time_interval() {
  const int lo = pick(4);
  switch (pick(4)) {
    case 0: return "[" + num(lo) + ", " + num(lo + pick(4)) + "] ";
    case 1: return "@(" + num(lo) + ", " + num(lo + 1 + pick(3)) + "] ";
    case 2: return "[" + num(lo) + ", inf) ";
    default: return "";
  }
}

std::string steps() {
  if (!chance(20)) return "";
  return std::string(pick(2) ? "#<= " : "#< ") + num_or_limit(1 + pick(4), false) + " ";
}

std::string goal() {
  std::string g = condition(2, true);
  if (chance(15)) g = "(" + g + ") and cost " + (pick(2) ? "<= " : "< ") + num_or_limit(pick(8));
  return g;
}

std::string options() {
  static const std::vector<std::string> opts = {
      "zones", "no_abstract", "exploration = bf", "passed = eq", "passed = off", "passed = hash",
      "passed = rinc", "eq", "rs", "no_trace", "ntraces = 2", "unknown = explore", "utility",
      "timed_trace", "absolute", "cost_mode = optim", "cost_mode = poly", "cost_mode = global",
      "params = integer", "ip", "ihc", "restrict = new", "pdbm", "pdbm = split", "simplify",
      "bn = 2", "bnc = 2", "nored", "verbose", "quiet"};
  if (!chance(50)) return "";
  std::string s = "[";
  const int n = 1 + pick(2);
  for (int i = 0; i < n; ++i) {
    std::string o = one_of(opts);
    // A state space explored without a store never ends on a cycle.
    if (o == "passed = off") o = "passed = eq";
    if (o == "verbose") o = "no_trace";  // time and memory figures vary
    s += (i ? ", " : "") + o;
  }
  return s + "] ";
}

std::string property() {
  switch (pick(17)) {
    case 0: return condition(2, true);
    case 1: return "EF " + time_interval() + steps() + "(" + goal() + ")";
    case 2: return "AG " + time_interval() + "(" + condition(2, true) + ")";
    case 3: return "AF " + time_interval() + steps() + "(" + condition(2, true) + ")";
    case 4: return "EG " + time_interval() + "(" + condition(2, true) + ")";
    case 5: return "E (" + condition(1, true) + ") U " + time_interval() + "(" + goal() + ")";
    case 6: return "A (" + condition(1, true) + ") U " + steps() + "(" + condition(1, true) + ")";
    case 7: return "(" + condition(1, true) + ") --> " + steps() + "(" + condition(1, true) + ")";
    case 8: {
      const std::string p = pick(2) ? "minv " : "maxv ";
      std::string s = p + value(1);
      if (chance(40)) s += " when (" + condition(1) + ")";
      if (chance(40)) s += " while (" + (chance(30) ? "cost <= " + num(pick(6)) : condition(1)) + ")";
      return s;
    }
    case 9: {
      std::string s = (pick(2) ? "minc " : "maxc ") + one_of(m.transitions);
      if (chance(40)) s += " when (" + condition(1) + ")";
      return s;
    }
    case 10: return "mincost (" + condition(1) + ")";
    case 11: return "mincost (" + condition(1) + ") U (" + condition(1) + ")";
    case 12: return "control (" + condition(1) + ")";
    case 13: return "control (" + condition(1) + ") U (" + condition(1) + ")";
    case 14: return "avoid (" + condition(1) + ")";
    case 15: return "EF (deadlock)";
    default: return "AG (" + condition(1, true) + ")";
  }
}

std::string sequence() {
  std::string s;
  const int n = 1 + pick(3);
  for (int i = 0; i < n; ++i) {
    s += (i ? ", " : "") + one_of(m.transitions);
    if (chance(30)) {
      s += " @ " + num_or_limit(pick(3));
      // A fraction, whose numerator may pass 32 bits below the time bound.
      if (chance(25)) s += "/" + (chance(4) ? num_or_limit(1 + pick(3), false) : num(1 + pick(5)));
    }
  }
  return s;
}

std::string jobs() {
  std::string s;
  const int n = 1 + pick(3);
  for (int i = 0; i < n; ++i) {
    const int kind = pick(10);
    if (kind == 0) {
      s += "simulate " + options() + sequence();
    } else if (kind == 1) {
      s += "retime " + options() + sequence();
    } else if (kind == 2) {
      s += std::string("graph ") + (chance(50) ? "[nodes = out] " : "");
    } else {
      s += "check " + options() + property();
    }
    if (m.parametric && chance(30))
      s += " with (p " + std::string(pick(2) ? "<= " : ">= ") + num_or_limit(1 + pick(4)) + ")";
    if (chance(15)) s += " with [no_trace]";
    s += "\n";
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tivak-gen SEED\n");
    return 2;
  }
  rng.seed(std::strtoull(argv[1], nullptr, 10));
  const std::string decls = declarations();
  const std::string init = initially(decls);
  const std::string trans = transitions();
  std::string text = decls;
  if (m.parametric && chance(40))
    text += "parameters p >= 0 and p <= " + num_or_limit(1 + pick(5)) + "\n";
  text += init + trans;
  if (chance(30)) {
    text += "cost_rate " + (pick(2) ? num_or_limit(pick(3)) : clamp(place()));
    if (chance(40)) text += " cost_heuristic 0";
    text += "\n";
  }
  text += jobs();
  std::fputs(text.c_str(), stdout);
  return 0;
}
