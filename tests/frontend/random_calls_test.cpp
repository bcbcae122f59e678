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
// A second family adds control and unknown values: state variables declared
// without a value, conditionals (with and without else), bounded "for",
// "while" and "do" loops, early returns, void functions and calls as
// statements, in the bodies and in the initialisation, under conditions
// that may read unknown values. The evaluator follows doc/language.md there:
// an unknown condition runs neither part, makes unknown every variable the
// skipped part could write (what a call there could write through its
// reference parameters, a loop's counter), and execution goes on after the
// construct; a return in the skipped part makes the call's value unknown,
// whatever a later return gives; MUL by a known 0 is a known 0.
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
constexpr int kVoid = -1;  // the return type of a void function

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

const char* const kComparisons[] = {"<", "<=", "==", "!=", ">", ">="};

// left op right.
struct Cond {
  Expr left, right;
  int op = 0;  // into kComparisons
};

// `T local = value;` (declares variable `var`), `var = value;`, `return
// value;` (`return;` without `has_value`), `call;`, `if (cond) { body }
// else { other }`, and loops over a counter `var` (a local no statement
// writes) up to the bound min(max(value, 0), 2):
//   for (int c = 0; c < bound; c++) { body }
//   int c = 0; while (c < bound) { body c = c + 1; }
//   int c = 0; do { body c = c + 1; } while (c < bound);
struct Stmt {
  enum Kind { kLocal, kAssign, kReturn, kCall, kIf, kFor, kWhile, kDo };
  explicit Stmt(Kind k, int v = -1, Expr e = Expr()) : kind(k), var(v), value(std::move(e)) {}
  Kind kind;
  int var = -1;
  Expr value;
  bool has_value = true;
  Cond cond;
  std::vector<Stmt> body, other;
  bool has_else = false;
};

struct Param {
  int type;
  bool ref;
};

struct Function {
  std::string name;
  int ret;  // kVoid or a type
  std::vector<Param> params;
  // Of every variable: the parameters, then the locals and counters.
  std::vector<int> types;
  std::vector<std::string> names;
  std::vector<Stmt> body;
  std::vector<bool> writes_param;  // the body may write parameter k
};

// The variables an expression sees: a function's parameters and locals, or
// the state variables declared so far. `visible` lists those in scope, in
// declaration order; a frozen one (a loop counter) is never written.
struct Scope {
  std::vector<int> types;
  std::vector<std::string> names;
  std::vector<int> visible;
  std::vector<bool> frozen;

  int add(int type, const std::string& name, bool is_frozen = false) {
    types.push_back(type);
    names.push_back(name);
    frozen.push_back(is_frozen);
    visible.push_back(static_cast<int>(types.size()) - 1);
    return static_cast<int>(types.size()) - 1;
  }
};

// One item of the initialisation: a state variable's declaration (with its
// value or without one) or a statement.
struct InitItem {
  bool declaration = true;
  bool has_value = true;
  Expr value;
  Stmt stmt{Stmt::kCall};
};

struct Program {
  std::vector<Function> functions;
  Scope state;  // the state variables, in declaration order
  std::vector<InitItem> initial;
};

int pick(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

const int64_t kConstants[] = {0,     1,          2,          3,          5,
                              7,     10,         100,        127,        128,
                              200,   255,        256,        1000,       32767,
                              32768, 65535,      65536,      100000,     2147483647,
                              2147483648LL,      4294967295LL,           4294967296LL,
                              1099511627776LL,   4611686018427387904LL};

bool meets(const std::set<int>& a, const std::set<int>& b) {
  for (int v : a)
    if (b.count(v) != 0) return true;
  return false;
}

// The variables a statement may write (assignment targets, counters, what
// its calls may write), added to `out`: what an unknown condition over it
// makes unknown.
void stmt_writes(const Stmt& s, std::set<int>& out);

void part_writes(const std::vector<Stmt>& part, std::set<int>& out) {
  for (const Stmt& s : part) stmt_writes(s, out);
}

void stmt_writes(const Stmt& s, std::set<int>& out) {
  out.insert(s.value.writes.begin(), s.value.writes.end());
  switch (s.kind) {
    case Stmt::kLocal:
    case Stmt::kAssign:
      out.insert(s.var);
      break;
    case Stmt::kReturn:
    case Stmt::kCall:
      break;
    case Stmt::kIf:
      out.insert(s.cond.left.writes.begin(), s.cond.left.writes.end());
      out.insert(s.cond.right.writes.begin(), s.cond.right.writes.end());
      part_writes(s.body, out);
      part_writes(s.other, out);
      break;
    case Stmt::kFor:
    case Stmt::kWhile:
    case Stmt::kDo:
      out.insert(s.var);
      part_writes(s.body, out);
      break;
  }
}

// Some return among the statements, at any depth.
bool part_returns(const std::vector<Stmt>& part) {
  for (const Stmt& s : part) {
    if (s.kind == Stmt::kReturn) return true;
    if (part_returns(s.body) || part_returns(s.other)) return true;
  }
  return false;
}

class Generator {
 public:
  // `control`: the second family (conditions, loops, returns, unknowns).
  Generator(unsigned seed, bool control) : rng_(seed), control_(control) {}

  Program program() {
    Program p;
    const int levels = 3;
    for (int level = 0; level < levels; ++level) {
      const int count = 1 + pick(rng_, 2);
      for (int k = 0; k < count; ++k) p.functions.push_back(function(p, level));
    }
    const int vars = 3 + pick(rng_, 4);
    const int callable = static_cast<int>(p.functions.size());
    for (int k = 0; k < vars; ++k) {
      if (control_ && k > 0 && pick(rng_, 3) == 0) {
        InitItem item;
        item.declaration = false;
        item.stmt = statement(p, p.state, callable, 2, kVoid, false, true);
        p.initial.push_back(std::move(item));
      }
      InitItem item;
      // Unknown values: a variable declared without one.
      item.has_value = !control_ || pick(rng_, 4) != 0;
      // The value may bind references to the variables declared before.
      if (item.has_value) item.value = expression(p, p.state, callable, 3);
      p.state.add(pick(rng_, kTypeCount), "s" + std::to_string(k));
      p.initial.push_back(std::move(item));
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

  static Expr variable(int v) {
    Expr e;
    e.kind = Expr::kVar;
    e.var = v;
    e.reads.insert(v);
    return e;
  }

  static Expr binary(char op, Expr left, Expr right) {
    Expr e;
    e.kind = Expr::kBinary;
    e.op = op;
    e.reads = left.reads;
    e.writes = left.writes;
    e.reads.insert(right.reads.begin(), right.reads.end());
    e.writes.insert(right.writes.begin(), right.writes.end());
    e.children.push_back(std::move(left));
    e.children.push_back(std::move(right));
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
      } else if (depth > 0 && pick(rng_, 3) == 0 && can_call(p, scope, f) &&
                 g.ret != kVoid) {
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

  // A visible variable of type t that may be written, or -1.
  int of_type(const Scope& scope, int t) {
    std::vector<int> found;
    for (int v : scope.visible)
      if (scope.types[v] == t && !scope.frozen[v]) found.push_back(v);
    return found.empty() ? -1 : found[static_cast<size_t>(pick(rng_, static_cast<int>(found.size())))];
  }

  static bool can_call(const Program& p, const Scope& scope, int f) {
    for (const Param& param : p.functions[f].params) {
      if (!param.ref) continue;
      bool found = false;
      for (int v : scope.visible) found = found || (scope.types[v] == param.type && !scope.frozen[v]);
      if (!found) return false;
    }
    return true;
  }

  // The functions below `callable` that the scope can call (with a value
  // when `value`).
  std::vector<int> callees(const Program& p, const Scope& scope, int callable, bool value) {
    std::vector<int> candidates;
    for (int f = 0; f < callable; ++f)
      if (can_call(p, scope, f) && (!value || p.functions[f].ret != kVoid)) candidates.push_back(f);
    return candidates;
  }

  // An expression of the scope that calls only functions below `callable`.
  Expr expression(const Program& p, const Scope& scope, int callable, int depth) {
    const int choice = depth <= 0 ? pick(rng_, 2) : pick(rng_, 10);
    if (choice == 0 || (choice <= 2 && scope.visible.empty())) return constant();
    if (choice == 1 || choice == 2)
      return variable(scope.visible[static_cast<size_t>(pick(rng_, static_cast<int>(scope.visible.size())))]);
    if (choice <= 5) {
      const char op = "+-*"[pick(rng_, 3)];
      Expr left = expression(p, scope, callable, depth - 1);
      Expr right = expression(p, scope, callable, depth - 1);
      if (meets(left.writes, right.reads) || meets(left.writes, right.writes) ||
          meets(right.writes, left.reads))
        right = constant();
      return binary(op, std::move(left), std::move(right));
    }
    const std::vector<int> candidates = callees(p, scope, callable, true);
    if (candidates.empty()) return constant();
    const int f = candidates[static_cast<size_t>(pick(rng_, static_cast<int>(candidates.size())))];
    return call(p, scope, f, callable, depth);
  }

  // Two operands that do not depend on each other's order.
  Cond condition(const Program& p, const Scope& scope, int callable) {
    Cond c;
    c.op = pick(rng_, 6);
    c.left = expression(p, scope, callable, 2);
    c.right = expression(p, scope, callable, 1);
    if (meets(c.left.writes, c.right.reads) || meets(c.left.writes, c.right.writes) ||
        meets(c.right.writes, c.left.reads))
      c.right = constant();
    return c;
  }

  // The statements of a block inside `scope`; the locals it declares are
  // out of scope after it. `ret` is the function's return type (kVoid in
  // the initialisation, where `top` is set: no locals, no loops there).
  std::vector<Stmt> block(const Program& p, Scope& scope, int callable, int depth, int ret,
                          bool top) {
    const size_t visible = scope.visible.size();
    std::vector<Stmt> stmts;
    const int count = pick(rng_, 3);
    for (int s = 0; s < count; ++s) stmts.push_back(statement(p, scope, callable, depth, ret, true, top));
    scope.visible.resize(visible);
    return stmts;
  }

  // One statement of the second family. `nested`: inside a block of a
  // conditional or a loop (a return may stand there; at the top of a body
  // only the last statement returns).
  Stmt statement(const Program& p, Scope& scope, int callable, int depth, int ret, bool nested,
                 bool top) {
    const int kinds = depth > 0 ? (top ? 6 : 8) : 4;
    const int choice = pick(rng_, kinds);
    if (choice == 0 && nested) {
      Stmt s{Stmt::kReturn};
      s.has_value = ret != kVoid;
      if (s.has_value) s.value = expression(p, scope, callable, 2);
      return s;
    }
    if (choice == 1) {
      const std::vector<int> candidates = callees(p, scope, callable, false);
      if (!candidates.empty()) {
        Stmt s{Stmt::kCall};
        const int f = candidates[static_cast<size_t>(pick(rng_, static_cast<int>(candidates.size())))];
        s.value = call(p, scope, f, callable, 2);
        return s;
      }
    }
    if (choice == 2 && !top) {
      Stmt s{Stmt::kLocal};
      s.value = expression(p, scope, callable, 2);
      s.var = scope.add(pick(rng_, kTypeCount), "l" + std::to_string(locals_++));
      return s;
    }
    if (choice >= 4 && choice <= 5) {
      Stmt s{Stmt::kIf};
      s.cond = condition(p, scope, callable);
      s.body = block(p, scope, callable, depth - 1, ret, top);
      s.has_else = pick(rng_, 2) == 0;
      if (s.has_else) s.other = block(p, scope, callable, depth - 1, ret, top);
      return s;
    }
    if (choice >= 6) {
      static const Stmt::Kind loops[] = {Stmt::kFor, Stmt::kWhile, Stmt::kDo};
      Stmt s{loops[pick(rng_, 3)]};
      s.value = expression(p, scope, callable, 2);
      const size_t visible = scope.visible.size();
      s.var = scope.add(4, "c" + std::to_string(locals_++), true);
      s.body = block(p, scope, callable, depth - 1, ret, top);
      // A "for" counter is declared in the loop's own scope.
      if (s.kind == Stmt::kFor) scope.visible.resize(visible);
      return s;
    }
    // A parameter or a state variable declared before is always there.
    Stmt s{Stmt::kAssign};
    s.value = expression(p, scope, callable, 2);
    std::vector<int> targets;
    for (int v : scope.visible)
      if (!scope.frozen[v]) targets.push_back(v);
    s.var = targets[static_cast<size_t>(pick(rng_, static_cast<int>(targets.size())))];
    return s;
  }

  // Parameters written anywhere in the statements.
  static void mark_param_writes(const std::vector<Stmt>& part, std::vector<bool>& writes) {
    std::set<int> written;
    part_writes(part, written);
    for (int v : written)
      if (static_cast<size_t>(v) < writes.size()) writes[static_cast<size_t>(v)] = true;
  }

  // A function of `level`: its body calls only the functions of the levels
  // below (declared before it).
  Function function(const Program& p, int level) {
    Function f;
    f.name = "f" + std::to_string(p.functions.size());
    f.ret = pick(rng_, kTypeCount);
    if (control_ && pick(rng_, 4) == 0) f.ret = kVoid;
    const int n = 1 + pick(rng_, 3);
    Scope scope;
    for (int k = 0; k < n; ++k) {
      const Param param{pick(rng_, kTypeCount), pick(rng_, 3) == 0};
      f.params.push_back(param);
      scope.add(param.type, "p" + std::to_string(k));
    }
    f.writes_param.assign(static_cast<size_t>(n), false);
    locals_ = 0;
    // The functions of the levels below: those declared first.
    int callable = 0;
    for (int l : levels_) callable += l < level ? 1 : 0;
    const int statements = pick(rng_, 4);
    for (int s = 0; s < statements; ++s) {
      if (control_ && pick(rng_, 2) == 0) {
        f.body.push_back(statement(p, scope, callable, 2, f.ret, false, false));
        continue;
      }
      Expr value = expression(p, scope, callable, 2);
      if (pick(rng_, 2) == 0) {
        const int t = pick(rng_, kTypeCount);
        const std::string name = "l" + std::to_string(locals_++);
        f.body.push_back(Stmt{Stmt::kLocal, static_cast<int>(scope.types.size()), std::move(value)});
        scope.add(t, name);
      } else {
        std::vector<int> targets;
        for (int v : scope.visible)
          if (!scope.frozen[v]) targets.push_back(v);
        const int v = targets[static_cast<size_t>(pick(rng_, static_cast<int>(targets.size())))];
        f.body.push_back(Stmt{Stmt::kAssign, v, std::move(value)});
      }
    }
    if (f.ret != kVoid) {
      // The value depends on every parameter, each with its own odd factor,
      // so that a parameter given another call's argument shows in the
      // result.
      Expr value = expression(p, scope, callable, 2);
      for (int k = 0; k < n; ++k) {
        if (value.writes.count(k) != 0) continue;  // the operands' order would tell
        Expr factor = constant();
        factor.value = 2 * k + 3;
        Expr term = binary('*', variable(k), std::move(factor));
        value = binary('+', std::move(value), std::move(term));
      }
      Stmt r{Stmt::kReturn};
      r.value = std::move(value);
      f.body.push_back(std::move(r));
    }
    f.types = scope.types;
    f.names = scope.names;
    mark_param_writes(f.body, f.writes_param);
    levels_.push_back(level);
    return f;
  }

  std::mt19937 rng_;
  bool control_;
  int locals_ = 0;           // locals and counters of the function being made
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

std::string text(const Program& p, const Scope& scope, const Cond& c) {
  return text(p, scope, c.left) + " " + kComparisons[c.op] + " " + text(p, scope, c.right);
}

// A loop's bound: min(max(value, 0), 2).
std::string bound_text(const Program& p, const Scope& scope, const Stmt& s) {
  return "min(max(" + text(p, scope, s.value) + ", 0), 2)";
}

std::string text(const Program& p, const Scope& scope, const std::vector<int>& types,
                 const std::vector<Stmt>& part);

std::string text(const Program& p, const Scope& scope, const std::vector<int>& types,
                 const Stmt& s) {
  const std::string var = s.var >= 0 ? scope.names[static_cast<size_t>(s.var)] : "";
  const std::string body = "{ " + text(p, scope, types, s.body);
  switch (s.kind) {
    case Stmt::kLocal:
      return std::string(kTypes[types[static_cast<size_t>(s.var)]].name) + " " + var + " = " +
             text(p, scope, s.value) + "; ";
    case Stmt::kAssign:
      return var + " = " + text(p, scope, s.value) + "; ";
    case Stmt::kReturn:
      return s.has_value ? "return " + text(p, scope, s.value) + "; " : "return; ";
    case Stmt::kCall:
      return text(p, scope, s.value) + "; ";
    case Stmt::kIf:
      return "if (" + text(p, scope, s.cond) + ") " + body + "} " +
             (s.has_else ? "else { " + text(p, scope, types, s.other) + "} " : "");
    case Stmt::kFor:
      return "for (int " + var + " = 0; " + var + " < " + bound_text(p, scope, s) + "; " + var +
             "++) " + body + "} ";
    case Stmt::kWhile:
      return "int " + var + " = 0; while (" + var + " < " + bound_text(p, scope, s) + ") " + body +
             var + " = " + var + " + 1; } ";
    case Stmt::kDo:
      return "int " + var + " = 0; do " + body + var + " = " + var + " + 1; } while (" + var +
             " < " + bound_text(p, scope, s) + "); ";
  }
  return "";
}

std::string text(const Program& p, const Scope& scope, const std::vector<int>& types,
                 const std::vector<Stmt>& part) {
  std::string t;
  for (const Stmt& s : part) t += text(p, scope, types, s);
  return t;
}

std::string text(const Program& p) {
  std::string t;
  for (const Function& f : p.functions) {
    // Every variable of the function has its own name: the scope only names.
    Scope scope;
    scope.names = f.names;
    t += std::string(f.ret == kVoid ? "void" : kTypes[f.ret].name) + " " + f.name + "(";
    for (size_t k = 0; k < f.params.size(); ++k)
      t += std::string(k > 0 ? ", " : "") + kTypes[f.params[k].type].name +
           (f.params[k].ref ? " & " : " ") + scope.names[k];
    t += ") { ";
    t += text(p, scope, f.types, f.body);
    t += "}\n";
  }
  t += "initially { ";
  const Scope& scope = p.state;
  size_t k = 0;
  for (const InitItem& item : p.initial) {
    if (!item.declaration) {
      t += text(p, scope, scope.types, item.stmt);
      continue;
    }
    t += std::string(kTypes[scope.types[k]].name) + " " + scope.names[k];
    if (item.has_value) t += " = " + text(p, scope, item.value);
    t += "; ";
    ++k;
  }
  return t + "}\ncheck deadlock\n";
}

// A value of the evaluator: 64 bits and a known flag.
struct Value {
  int64_t v = 0;
  bool known = true;
};

// The evaluator: cells hold wrapped values; a frame maps the variables of
// a scope to cells.
class Evaluator {
 public:
  explicit Evaluator(const Program& p) : p_(p) {}

  // "name=value " per state variable, newest first.
  std::string state() {
    Frame frame;
    frame.cells.assign(p_.state.types.size(), -1);
    size_t k = 0;
    for (const InitItem& item : p_.initial) {
      if (!item.declaration) {
        if (exec(item.stmt, frame, p_.state.types)) break;
        continue;
      }
      Value v{0, false};
      if (item.has_value) v = eval(item.value, frame);
      frame.cells[k] = new_cell(p_.state.types[k], v);
      ++k;
    }
    std::string s;
    for (size_t j = p_.state.types.size(); j-- > 0;) {
      const int c = frame.cells[j];
      // A return ended the initialisation before the declaration.
      const Value v = c < 0 ? Value{0, false} : cells_[static_cast<size_t>(c)];
      s += p_.state.names[j] + "=" + (v.known ? std::to_string(v.v) : "Unknown") + " ";
    }
    return s;
  }

  uint64_t calls() const { return calls_; }
  // Conditions found unknown, returns among the parts they skipped.
  uint64_t unknown_conditions() const { return unknown_conditions_; }
  uint64_t skipped_returns() const { return skipped_returns_; }

 private:
  struct Frame {
    std::vector<int> cells;     // per variable of the scope; -1 before its declaration
    bool value_unknown = false;  // a return was skipped
    Value result{0, false};
  };

  int new_cell(int type, Value v) {
    cells_.push_back(Value{wrap(type, static_cast<uint64_t>(v.v)), v.known});
    return static_cast<int>(cells_.size() - 1);
  }

  void store(const Frame& frame, const std::vector<int>& types, int var, Value v) {
    cells_[static_cast<size_t>(frame.cells[static_cast<size_t>(var)])] =
        Value{wrap(types[static_cast<size_t>(var)], static_cast<uint64_t>(v.v)), v.known};
  }

  void forget(const Frame& frame, const std::set<int>& vars) {
    for (int v : vars) {
      const int c = frame.cells[static_cast<size_t>(v)];
      if (c >= 0) cells_[static_cast<size_t>(c)].known = false;
    }
  }

  Value eval(const Expr& e, const Frame& frame) {
    switch (e.kind) {
      case Expr::kConst:
        return Value{e.value, true};
      case Expr::kVar:
        return cells_[static_cast<size_t>(frame.cells[static_cast<size_t>(e.var)])];
      case Expr::kBinary: {
        const Value a = eval(e.children[0], frame);
        const Value b = eval(e.children[1], frame);
        const uint64_t x = static_cast<uint64_t>(a.v), y = static_cast<uint64_t>(b.v);
        switch (e.op) {
          case '+':
            return Value{static_cast<int64_t>(x + y), a.known && b.known};
          case '-':
            return Value{static_cast<int64_t>(x - y), a.known && b.known};
          default: {
            // A known 0 makes the product known.
            const bool zero = (a.known && a.v == 0) || (b.known && b.v == 0);
            return Value{static_cast<int64_t>(x * y), (a.known && b.known) || zero};
          }
        }
      }
      case Expr::kCall:
        return call(e, frame);
    }
    return Value{};
  }

  // 1 true, 0 false, -1 unknown.
  int test(const Cond& c, const Frame& frame) {
    const Value a = eval(c.left, frame);
    const Value b = eval(c.right, frame);
    if (!a.known || !b.known) return -1;
    switch (c.op) {
      case 0: return a.v < b.v;
      case 1: return a.v <= b.v;
      case 2: return a.v == b.v;
      case 3: return a.v != b.v;
      case 4: return a.v > b.v;
      default: return a.v >= b.v;
    }
  }

  // The loop test c < min(max(bound, 0), 2).
  int loop_test(const Stmt& s, const Frame& frame) {
    const Value counter = cells_[static_cast<size_t>(frame.cells[static_cast<size_t>(s.var)])];
    const Value b = eval(s.value, frame);
    if (!counter.known || !b.known) return -1;
    const int64_t bound = b.v < 0 ? 0 : b.v > 2 ? 2 : b.v;
    return counter.v < bound;
  }

  // The part was skipped under an unknown condition.
  void skip(const std::vector<Stmt>& part, const std::vector<Stmt>& other, std::set<int> extra,
            Frame& frame) {
    part_writes(part, extra);
    part_writes(other, extra);
    forget(frame, extra);
    ++unknown_conditions_;
    if (part_returns(part) || part_returns(other)) {
      frame.value_unknown = true;
      ++skipped_returns_;
    }
  }

  // Runs the statements; true when a return ended the call.
  bool exec(const std::vector<Stmt>& part, Frame& frame, const std::vector<int>& types) {
    for (const Stmt& s : part)
      if (exec(s, frame, types)) return true;
    return false;
  }

  bool exec(const Stmt& s, Frame& frame, const std::vector<int>& types) {
    switch (s.kind) {
      case Stmt::kLocal:
        frame.cells[static_cast<size_t>(s.var)] = new_cell(types[static_cast<size_t>(s.var)],
                                                           eval(s.value, frame));
        return false;
      case Stmt::kAssign:
        store(frame, types, s.var, eval(s.value, frame));
        return false;
      case Stmt::kCall:
        if (s.value.kind == Expr::kCall) eval(s.value, frame);
        return false;
      case Stmt::kReturn:
        frame.result = s.has_value ? eval(s.value, frame) : Value{0, false};
        if (frame.value_unknown) frame.result.known = false;
        return true;
      case Stmt::kIf: {
        const int c = test(s.cond, frame);
        if (c < 0) {
          skip(s.body, s.other, {}, frame);
          return false;
        }
        return exec(c ? s.body : s.other, frame, types);
      }
      case Stmt::kFor:
      case Stmt::kWhile:
      case Stmt::kDo: {
        frame.cells[static_cast<size_t>(s.var)] = new_cell(4, Value{0, true});
        const int c = s.var;
        bool first = s.kind == Stmt::kDo;
        for (;;) {
          if (!first) {
            const int t = loop_test(s, frame);
            if (t < 0) {
              skip(s.body, {}, {c}, frame);
              return false;
            }
            if (t == 0) return false;
          }
          first = false;
          if (exec(s.body, frame, types)) return true;
          const Value counter = cells_[static_cast<size_t>(frame.cells[static_cast<size_t>(c)])];
          store(frame, types, c, Value{static_cast<int64_t>(static_cast<uint64_t>(counter.v) + 1),
                                       counter.known});
        }
      }
    }
    return false;
  }

  Value call(const Expr& e, const Frame& caller) {
    ++calls_;
    const Function& f = p_.functions[static_cast<size_t>(e.function)];
    // Every argument, left to right, before the parameters are bound.
    std::vector<Value> values(f.params.size());
    for (size_t k = 0; k < f.params.size(); ++k) {
      const Expr& a = e.children[k];
      values[k] = f.params[k].ref ? Value{caller.cells[static_cast<size_t>(a.var)], true}
                                  : eval(a, caller);
    }
    Frame own;
    own.cells.assign(f.types.size(), -1);
    for (size_t k = 0; k < f.params.size(); ++k)
      own.cells[k] = f.params[k].ref ? static_cast<int>(values[k].v)
                                     : new_cell(f.params[k].type, values[k]);
    // A body that ends without a return has an unknown value.
    if (!exec(f.body, own, f.types)) return Value{0, false};
    return own.result;
  }

  const Program& p_;
  std::vector<Value> cells_;
  uint64_t calls_ = 0;
  uint64_t unknown_conditions_ = 0;
  uint64_t skipped_returns_ = 0;
};

size_t call_sites(const Expr& e) {
  size_t n = e.kind == Expr::kCall ? 1 : 0;
  for (const Expr& c : e.children) n += call_sites(c);
  return n;
}

size_t call_sites(const std::vector<Stmt>& part) {
  size_t n = 0;
  for (const Stmt& s : part)
    n += call_sites(s.value) + call_sites(s.cond.left) + call_sites(s.cond.right) +
         call_sites(s.body) + call_sites(s.other);
  return n;
}

size_t call_sites(const Program& p) {
  size_t n = 0;
  for (const Function& f : p.functions) n += call_sites(f.body);
  for (const InitItem& item : p.initial)
    n += call_sites(item.value) + call_sites(std::vector<Stmt>{item.stmt});
  return n;
}

void run_family(bool control, const char* variable, unsigned count) {
  const bool campaign = std::getenv(variable) != nullptr;
  size_t programs = 0, sites = 0, failures = 0;
  uint64_t calls = 0, unknown = 0, skipped = 0;
  for (unsigned seed : campaign_seeds(variable, count)) {
    Generator generator(seed, control);
    const Program p = generator.program();
    const std::string model = text(p);
    Evaluator evaluator(p);
    const std::string expected = evaluator.state();
    const std::string got = harness::initial_state_of(model);
    ++programs;
    sites += call_sites(p);
    calls += evaluator.calls();
    unknown += evaluator.unknown_conditions();
    skipped += evaluator.skipped_returns();
    if (got != expected) ++failures;
    EXPECT_EQ(got, expected) << "seed " << seed << "\n" << model;
  }
  // The second family skips parts, returns among them: it is not vacuous.
  if (control && !campaign) {
    EXPECT_GT(unknown, 0u);
    EXPECT_GT(skipped, 0u);
  }
  if (campaign) {
    std::cout << "seeds " << programs << ", programs " << programs << ", call sites " << sites
              << ", calls evaluated " << calls << ", unknown conditions " << unknown
              << ", returns skipped " << skipped << ", failures " << failures << "\n";
  }
}

TEST(RandomCalls, InitialValuesMatchTheEvaluator) { run_family(false, "CALLS_SEEDS", 30); }

// CONTROL_CALLS_SEEDS=first:count for a campaign of this family.
TEST(RandomCalls, ControlAndUnknownValuesMatchTheEvaluator) {
  run_family(true, "CONTROL_CALLS_SEEDS", 40);
}

}  // namespace
}  // namespace tivak
