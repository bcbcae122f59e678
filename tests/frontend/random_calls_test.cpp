// Random nested calls against an evaluator of this file: random programs of
// functions over integers of several widths, with value and reference
// parameters, whose bodies call the functions declared before them and whose
// calls take calls as arguments (the same function's too), down to three
// levels of functions. The initial values the program computes must be
// those of a tree-walking evaluator written here from the language
// reference: a call computes its arguments from left to right, binds each
// value parameter to a fresh copy (wrapped to its type) and each reference
// parameter to the variable given, then runs the body; a return gives its
// 64-bit value unconverted; a store wraps to the stored place's type; the
// arithmetic wraps in 64 bits.
//
// The evaluator gives each call its own parameters and locals, as a call by
// value does; the program inlines every call over one set of parameter
// variables per function, so a call among the arguments of a call of the
// same function is where the two would part.
//
// Operands of one operator never depend on each other's order (no operand
// writes through a reference what the other reads or writes): the reference
// fixes the order of arguments, not that of operands.
//
// The suite runs a few fixed seeds. CALLS_SEEDS=first:count runs the seeds
// first, first + 1, ... instead (a campaign, outside ctest), and prints the
// number of programs, call sites, calls evaluated and failures.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bytecode/parse_harness.hpp"
#include "campaign_seeds.hpp"

namespace tivak {
namespace {

using testing_support::campaign_seeds;

struct IntType {
  const char* name;
  int bytes;
  bool is_signed;
};

const IntType kTypes[] = {{"int8_t", 1, true},   {"uint8_t", 1, false}, {"int16_t", 2, true},
                          {"uint16_t", 2, false}, {"int32_t", 4, true},  {"uint32_t", 4, false},
                          {"int64_t", 8, true}};
constexpr int kTypeCount = sizeof kTypes / sizeof kTypes[0];

// The value a place of type t holds after v is stored: the low bytes, read
// back sign- or zero-extended.
int64_t wrap(int t, uint64_t v) {
  const IntType& type = kTypes[t];
  if (type.bytes == 8) return static_cast<int64_t>(v);
  const int bits = 8 * type.bytes;
  const uint64_t low = v & ((uint64_t{1} << bits) - 1);
  if (type.is_signed && (low >> (bits - 1)) != 0) return static_cast<int64_t>(low - (uint64_t{1} << bits));
  return static_cast<int64_t>(low);
}

struct Expr {
  enum Kind { kConst, kVar, kBinary, kCall } kind = kConst;
  int64_t value = 0;  // kConst
  int var = -1;       // kVar: a variable of the scope
  char op = '+';      // kBinary
  int function = -1;  // kCall
  std::vector<Expr> children;  // the operands, or the arguments
  // Variables of the scope the expression may read and write (through the
  // reference parameters of its calls).
  std::set<int> reads, writes;
};

struct Param {
  int type;
  bool ref;
};

// `T local = value;` (declares variable `var`), `var = value;` or
// `return value;`.
struct Stmt {
  enum Kind { kLocal, kAssign, kReturn } kind;
  int var;
  Expr value;
};

struct Function {
  std::string name;
  int ret;
  std::vector<Param> params;
  std::vector<int> locals;  // types of the variables after the parameters
  std::vector<Stmt> body;
  std::vector<bool> writes_param;  // the body may write parameter k
};

// The variables an expression sees: a function's parameters and locals, or
// the state variables declared so far.
struct Scope {
  std::vector<int> types;
  std::vector<std::string> names;
};

struct Program {
  std::vector<Function> functions;
  Scope state;  // the state variables, in declaration order
  std::vector<Expr> initial;  // the value of each state variable
};

int pick(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

const int64_t kConstants[] = {0,     1,          2,          3,          5,
                              7,     10,         100,        127,        128,
                              200,   255,        256,        1000,       32767,
                              32768, 65535,      65536,      100000,     2147483647,
                              2147483648LL,      4294967295LL,           4294967296LL,
                              1099511627776LL,   4611686018427387904LL};

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  Program program() {
    Program p;
    const int levels = 3;
    for (int level = 0; level < levels; ++level) {
      const int count = 1 + pick(rng_, 2);
      for (int k = 0; k < count; ++k) p.functions.push_back(function(p, level));
    }
    const int vars = 3 + pick(rng_, 4);
    for (int k = 0; k < vars; ++k) {
      // The value may bind references to the variables declared before.
      Expr e = expression(p, p.state, static_cast<int>(p.functions.size()), 3);
      p.state.types.push_back(pick(rng_, kTypeCount));
      p.state.names.push_back("s" + std::to_string(k));
      p.initial.push_back(std::move(e));
    }
    return p;
  }

 private:
  Expr constant() {
    Expr e;
    e.kind = Expr::kConst;
    const int64_t k = kConstants[pick(rng_, sizeof kConstants / sizeof kConstants[0])];
    e.value = pick(rng_, 4) == 0 ? -k : k;
    return e;
  }

  Expr variable(int v) {
    Expr e;
    e.kind = Expr::kVar;
    e.var = v;
    e.reads.insert(v);
    return e;
  }

  // A call of function f (callable: every reference parameter finds a
  // variable of its type in the scope); `depth` bounds its arguments.
  Expr call(const Program& p, const Scope& scope, int f, int callable, int depth) {
    const Function& g = p.functions[f];
    Expr e;
    e.kind = Expr::kCall;
    e.function = f;
    for (size_t k = 0; k < g.params.size(); ++k) {
      const Param& param = g.params[k];
      Expr a;
      if (param.ref) {
        a = variable(of_type(scope, param.type));
        if (g.writes_param[k]) a.writes.insert(a.var);
      } else if (depth > 0 && pick(rng_, 3) == 0 && can_call(p, scope, f)) {
        // The same function among its own arguments.
        a = call(p, scope, f, callable, depth - 1);
      } else {
        a = expression(p, scope, callable, depth - 1);
      }
      e.reads.insert(a.reads.begin(), a.reads.end());
      e.writes.insert(a.writes.begin(), a.writes.end());
      e.children.push_back(std::move(a));
    }
    return e;
  }

  // A variable of type t in the scope, or -1.
  int of_type(const Scope& scope, int t) {
    std::vector<int> found;
    for (size_t v = 0; v < scope.types.size(); ++v)
      if (scope.types[v] == t) found.push_back(static_cast<int>(v));
    return found.empty() ? -1 : found[static_cast<size_t>(pick(rng_, static_cast<int>(found.size())))];
  }

  bool can_call(const Program& p, const Scope& scope, int f) {
    for (const Param& param : p.functions[f].params) {
      if (!param.ref) continue;
      bool found = false;
      for (int t : scope.types) found = found || t == param.type;
      if (!found) return false;
    }
    return true;
  }

  // An expression of the scope that calls only functions below `callable`.
  Expr expression(const Program& p, const Scope& scope, int callable, int depth) {
    const int choice = depth <= 0 ? pick(rng_, 2) : pick(rng_, 10);
    if (choice == 0 || (choice <= 2 && scope.types.empty())) return constant();
    if (choice == 1 || choice == 2)
      return variable(pick(rng_, static_cast<int>(scope.types.size())));
    if (choice <= 5) {
      Expr e;
      e.kind = Expr::kBinary;
      e.op = "+-*"[pick(rng_, 3)];
      e.children.push_back(expression(p, scope, callable, depth - 1));
      Expr right = expression(p, scope, callable, depth - 1);
      const Expr& left = e.children[0];
      if (meets(left.writes, right.reads) || meets(left.writes, right.writes) ||
          meets(right.writes, left.reads))
        right = constant();
      e.reads = left.reads;
      e.writes = left.writes;
      e.reads.insert(right.reads.begin(), right.reads.end());
      e.writes.insert(right.writes.begin(), right.writes.end());
      e.children.push_back(std::move(right));
      return e;
    }
    std::vector<int> candidates;
    for (int f = 0; f < callable; ++f)
      if (can_call(p, scope, f)) candidates.push_back(f);
    if (candidates.empty()) return constant();
    const int f = candidates[static_cast<size_t>(pick(rng_, static_cast<int>(candidates.size())))];
    return call(p, scope, f, callable, depth);
  }

  static bool meets(const std::set<int>& a, const std::set<int>& b) {
    for (int v : a)
      if (b.count(v) != 0) return true;
    return false;
  }

  // A function of `level`: its body calls only the functions of the levels
  // below (declared before it).
  Function function(const Program& p, int level) {
    Function f;
    f.name = "f" + std::to_string(p.functions.size());
    f.ret = pick(rng_, kTypeCount);
    const int n = 1 + pick(rng_, 3);
    Scope scope;
    for (int k = 0; k < n; ++k) {
      const Param param{pick(rng_, kTypeCount), pick(rng_, 3) == 0};
      f.params.push_back(param);
      scope.types.push_back(param.type);
      scope.names.push_back("p" + std::to_string(k));
    }
    f.writes_param.assign(static_cast<size_t>(n), false);
    // The functions of the levels below: those declared first.
    int callable = 0;
    for (int l : levels_) callable += l < level ? 1 : 0;
    const int statements = pick(rng_, 4);
    for (int s = 0; s < statements; ++s) {
      Expr value = expression(p, scope, callable, 2);
      for (int v : value.writes)
        if (v < n) f.writes_param[static_cast<size_t>(v)] = true;
      if (pick(rng_, 2) == 0) {
        const int t = pick(rng_, kTypeCount);
        f.locals.push_back(t);
        f.body.push_back(Stmt{Stmt::kLocal, static_cast<int>(scope.types.size()), std::move(value)});
        scope.types.push_back(t);
        scope.names.push_back("l" + std::to_string(f.locals.size() - 1));
      } else {
        const int v = pick(rng_, static_cast<int>(scope.types.size()));
        if (v < n) f.writes_param[static_cast<size_t>(v)] = true;
        f.body.push_back(Stmt{Stmt::kAssign, v, std::move(value)});
      }
    }
    // The value depends on every parameter, each with its own odd factor,
    // so that a parameter given another call's argument shows in the result.
    Expr value = expression(p, scope, callable, 2);
    for (int k = 0; k < n; ++k) {
      if (value.writes.count(k) != 0) continue;  // the operands' order would tell
      Expr term;
      term.kind = Expr::kBinary;
      term.op = '*';
      term.children.push_back(variable(k));
      term.children.push_back(constant());
      term.children.back().value = 2 * k + 3;
      Expr sum;
      sum.kind = Expr::kBinary;
      sum.op = '+';
      sum.reads = value.reads;
      sum.reads.insert(k);
      sum.writes = value.writes;
      sum.children.push_back(std::move(value));
      sum.children.push_back(std::move(term));
      value = std::move(sum);
    }
    for (int v : value.writes)
      if (v < n) f.writes_param[static_cast<size_t>(v)] = true;
    f.body.push_back(Stmt{Stmt::kReturn, -1, std::move(value)});
    levels_.push_back(level);
    return f;
  }

  std::mt19937 rng_;
  std::vector<int> levels_;  // the level of each function generated
};

std::string text(const Program& p, const Scope& scope, const Expr& e) {
  switch (e.kind) {
    case Expr::kConst:
      return e.value < 0 ? "(0 - " + std::to_string(-static_cast<uint64_t>(e.value)) + ")"
                         : std::to_string(e.value);
    case Expr::kVar:
      return scope.names[static_cast<size_t>(e.var)];
    case Expr::kBinary:
      return "(" + text(p, scope, e.children[0]) + " " + e.op + " " +
             text(p, scope, e.children[1]) + ")";
    case Expr::kCall: {
      std::string s = p.functions[static_cast<size_t>(e.function)].name + "(";
      for (size_t k = 0; k < e.children.size(); ++k)
        s += (k > 0 ? ", " : "") + text(p, scope, e.children[k]);
      return s + ")";
    }
  }
  return "";
}

std::string text(const Program& p) {
  std::string t;
  for (const Function& f : p.functions) {
    Scope scope;
    t += std::string(kTypes[f.ret].name) + " " + f.name + "(";
    for (size_t k = 0; k < f.params.size(); ++k) {
      t += std::string(k > 0 ? ", " : "") + kTypes[f.params[k].type].name +
           (f.params[k].ref ? " & " : " ") + "p" + std::to_string(k);
      scope.types.push_back(f.params[k].type);
      scope.names.push_back("p" + std::to_string(k));
    }
    t += ") { ";
    size_t local = 0;
    for (const Stmt& s : f.body) {
      const std::string value = text(p, scope, s.value);
      if (s.kind == Stmt::kLocal) {
        const std::string name = "l" + std::to_string(local);
        t += std::string(kTypes[f.locals[local]].name) + " " + name + " = " + value + "; ";
        scope.types.push_back(f.locals[local]);
        scope.names.push_back(name);
        ++local;
      } else if (s.kind == Stmt::kAssign) {
        t += scope.names[static_cast<size_t>(s.var)] + " = " + value + "; ";
      } else {
        t += "return " + value + "; ";
      }
    }
    t += "}\n";
  }
  t += "initially { ";
  Scope scope;
  for (size_t k = 0; k < p.initial.size(); ++k) {
    t += std::string(kTypes[p.state.types[k]].name) + " " + p.state.names[k] + " = " +
         text(p, scope, p.initial[k]) + "; ";
    scope.types.push_back(p.state.types[k]);
    scope.names.push_back(p.state.names[k]);
  }
  return t + "}\ncheck deadlock\n";
}

// The evaluator: cells hold wrapped values; a frame maps the variables of
// a scope to cells.
class Evaluator {
 public:
  explicit Evaluator(const Program& p) : p_(p) {}

  // "name=value " per state variable, newest first.
  std::string state() {
    std::vector<int> frame;
    for (size_t k = 0; k < p_.initial.size(); ++k) {
      const int64_t v = eval(p_.initial[k], frame);
      frame.push_back(new_cell(p_.state.types[k], static_cast<uint64_t>(v)));
    }
    std::string s;
    for (size_t k = p_.initial.size(); k-- > 0;)
      s += p_.state.names[k] + "=" + std::to_string(cells_[static_cast<size_t>(frame[k])]) + " ";
    return s;
  }

  uint64_t calls() const { return calls_; }

 private:
  int new_cell(int type, uint64_t v) {
    cells_.push_back(wrap(type, v));
    return static_cast<int>(cells_.size() - 1);
  }

  int64_t eval(const Expr& e, const std::vector<int>& frame) {
    switch (e.kind) {
      case Expr::kConst:
        return e.value;
      case Expr::kVar:
        return cells_[static_cast<size_t>(frame[static_cast<size_t>(e.var)])];
      case Expr::kBinary: {
        const uint64_t a = static_cast<uint64_t>(eval(e.children[0], frame));
        const uint64_t b = static_cast<uint64_t>(eval(e.children[1], frame));
        return static_cast<int64_t>(e.op == '+' ? a + b : e.op == '-' ? a - b : a * b);
      }
      case Expr::kCall:
        return call(e, frame);
    }
    return 0;
  }

  int64_t call(const Expr& e, const std::vector<int>& frame) {
    ++calls_;
    const Function& f = p_.functions[static_cast<size_t>(e.function)];
    // Every argument, left to right, before the parameters are bound.
    std::vector<int64_t> values(f.params.size());
    for (size_t k = 0; k < f.params.size(); ++k) {
      const Expr& a = e.children[k];
      values[k] = f.params[k].ref ? frame[static_cast<size_t>(a.var)] : eval(a, frame);
    }
    std::vector<int> own;
    for (size_t k = 0; k < f.params.size(); ++k)
      own.push_back(f.params[k].ref ? static_cast<int>(values[k])
                                    : new_cell(f.params[k].type, static_cast<uint64_t>(values[k])));
    size_t local = 0;
    for (const Stmt& s : f.body) {
      const int64_t v = eval(s.value, own);
      if (s.kind == Stmt::kReturn) return v;
      if (s.kind == Stmt::kLocal) {
        own.push_back(new_cell(f.locals[local++], static_cast<uint64_t>(v)));
      } else {
        const int type = static_cast<size_t>(s.var) < f.params.size()
                             ? f.params[static_cast<size_t>(s.var)].type
                             : f.locals[static_cast<size_t>(s.var) - f.params.size()];
        cells_[static_cast<size_t>(own[static_cast<size_t>(s.var)])] = wrap(type, static_cast<uint64_t>(v));
      }
    }
    return 0;
  }

  const Program& p_;
  std::vector<int64_t> cells_;
  uint64_t calls_ = 0;
};

size_t call_sites(const Expr& e) {
  size_t n = e.kind == Expr::kCall ? 1 : 0;
  for (const Expr& c : e.children) n += call_sites(c);
  return n;
}

size_t call_sites(const Program& p) {
  size_t n = 0;
  for (const Function& f : p.functions)
    for (const Stmt& s : f.body) n += call_sites(s.value);
  for (const Expr& e : p.initial) n += call_sites(e);
  return n;
}

TEST(RandomCalls, InitialValuesMatchTheEvaluator) {
  const bool campaign = std::getenv("CALLS_SEEDS") != nullptr;
  size_t programs = 0, sites = 0, failures = 0;
  uint64_t calls = 0;
  for (unsigned seed : campaign_seeds("CALLS_SEEDS", 30)) {
    Generator generator(seed);
    const Program p = generator.program();
    const std::string model = text(p);
    Evaluator evaluator(p);
    const std::string expected = evaluator.state();
    const std::string got = harness::initial_state_of(model);
    ++programs;
    sites += call_sites(p);
    calls += evaluator.calls();
    if (got != expected) ++failures;
    EXPECT_EQ(got, expected) << "seed " << seed << "\n" << model;
  }
  if (campaign) {
    std::cout << "seeds " << programs << ", programs " << programs << ", call sites " << sites
              << ", calls evaluated " << calls << ", failures " << failures << "\n";
  }
}

}  // namespace
}  // namespace tivak
