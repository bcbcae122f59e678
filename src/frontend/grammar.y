/* Grammar of the modelling language: declarations, functions, statements,
 * expressions, the model part, properties and analyses. Every action runs at
 * reduction and works through the parse context; objects built here, and the
 * errors raised here, get the line where the rule's first token stands (see
 * rule_line). The parser stops at the first error. */

%code requires {
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>
#include <utility>
#include <vector>

/* Some system headers define these as macros; they are token names here. */
#undef MIN
#undef MAX
#undef TRUE
#undef FALSE

namespace tivak {
class GenericExpression;
class Instruction;
class Expression;
class LExpression;
class Property;
class Type;
class Function;
class RValue;
class TimeInterval;
class Transition;
struct Firing;
namespace instruction {
class Block;
}

/* A property with its optional cost limit (either may be read by the rule
 * that uses the pair). */
struct PropertyCost {
  GenericExpression* property;
  GenericExpression* cost;  // null: no cost limit
};

/* The operands of an implication chain p1 => p2 => ..., each with the line
 * at the reduction of the "=>" before it (the first one's line unused). */
using ImplyOperands = std::vector<std::pair<Property*, int>>;
}  // namespace tivak

/* The semantic value is a union of plain pointers and scalars, so the parser
 * may move its stack with memcpy when it grows. */
#define YYSTYPE_IS_TRIVIAL 1

int yylex();
int yyparse();
void yyerror(const char* message);
extern int yylineno;
extern char* yytext;
extern FILE* yyin;
}


%code {
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <typeinfo>

#include "cost/cost_eu.hpp"
#include "graph/backward_mincost.hpp"
#include "cost/dproperty.hpp"
#include "driver/console.hpp"
#include "driver/interrupt.hpp"
#include "frontend/parse_context.hpp"
#include "graph/control_reach.hpp"
#include "jobs/graph_job.hpp"
#include "jobs/guided_search.hpp"
#include "jobs/property_job.hpp"
#include "jobs/retime_job.hpp"
#include "jobs/simulation_job.hpp"
#include "language/access.hpp"
#include "language/function.hpp"
#include "language/instruction.hpp"
#include "language/lconstraint.hpp"
#include "language/lexpression.hpp"
#include "language/property.hpp"
#include "language/type.hpp"
#include "language/type_table.hpp"
#include "model/cts.hpp"
#include "model/time_interval.hpp"
#include "model/transition.hpp"
#include "model/variable.hpp"
#include "numeric/time_bound.hpp"
#include "properties/temporal.hpp"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

using namespace tivak;

/* Lines. The scanner gives every token the line it starts on (yylloc), and
 * each reduction records the line of its rule's first token in rule_line
 * before its action runs (an empty rule takes the end of what precedes it).
 * In the actions and the helpers below, yylineno is that line: the
 * scanner's own yylineno is already past the lookahead token when a rule
 * needs one to be reduced, which names the line after an expression that
 * ends a line. Syntax errors (yyerror) keep the scanner's line, that of the
 * token where the parse stopped. */
int rule_line = 1;
#define YYLLOC_DEFAULT(Current, Rhs, N)                                     \
  do {                                                                      \
    if (N) {                                                                \
      (Current).first_line = YYRHSLOC(Rhs, 1).first_line;                   \
      (Current).first_column = YYRHSLOC(Rhs, 1).first_column;               \
      (Current).last_line = YYRHSLOC(Rhs, N).last_line;                     \
      (Current).last_column = YYRHSLOC(Rhs, N).last_column;                 \
    } else {                                                                \
      (Current).first_line = (Current).last_line = YYRHSLOC(Rhs, 0).last_line; \
      (Current).first_column = (Current).last_column = YYRHSLOC(Rhs, 0).last_column; \
    }                                                                       \
    rule_line = (Current).first_line;                                       \
  } while (0)
#define yylineno rule_line

namespace {

ParseContext& pc() { return *parse_context; }
CTS& model() { return *parse_context->model; }

// Takes over a token text allocated by the scanner.
std::string take(char* text) {
  std::string s(text);
  std::free(text);
  return s;
}

[[noreturn]] void fail(const std::string& message) { fatal_line(yylineno, message); }

// Memory images of brace lists and fitted constant lists. Literals point
// into them and are shared by every model copy, so they live to the end of
// the run.
uint8_t* new_image(uint64_t size) {
  static std::vector<std::unique_ptr<uint8_t[]>> images;
  images.emplace_back(new uint8_t[size == 0 ? 1 : size]());
  return images.back().get();
}

// Reference types are not registered in the type table; they stay alive for
// the parameters and functions that use them.
const Type* keep_reference(Type* type) {
  static std::vector<std::unique_ptr<Type>> references;
  references.emplace_back(type);
  return type;
}

// Scope blocks that no instruction owns: a function's parameter scope, and
// the parsed body of a loop once the loop took its instructions. Variables
// declared in them keep a pointer to them, which scope lookups compare by
// identity, so they stay allocated: a new block at a reused address would
// make those variables visible again.
void retire_scope(instruction::Block* block) {
  static std::vector<std::unique_ptr<instruction::Block>> scopes;
  scopes.emplace_back(block);
}

lexpression::Litteral* int32_literal(int32_t value) {
  return new lexpression::Litteral(RValue(value, true), yylineno);
}

// The literal of a brace list, or null when `e` is not one.
const lexpression::Litteral* brace_list(const GenericExpression* e) {
  if (!e->is_litteral()) return nullptr;
  auto* lit = static_cast<const lexpression::Litteral*>(e);
  return lit->value().type()->is_raw() ? lit : nullptr;
}

bool is_real(const Type* t) { return dynamic_cast<const Real*>(t) != nullptr; }

// Numeric types mix freely, except reals with the others: no conversion
// between integers and reals exists, so an integer stored as a real would
// be read back as an unrelated float.
bool compatible(const Type* a, const Type* b) {
  if (a->id() == b->id()) return true;
  return a->is_numeric() && b->is_numeric() && is_real(a) == is_real(b);
}

// Stops with "incompatible types in <what>: <t> and <the value's type>"
// unless the value `e` may be stored in a place of type `t`. A record or an
// array is copied from where its value's code leaves an address, so it
// takes only a value of its very type; a value whose type the tree does not
// tell (value_type_of) is one 64-bit integer, which any scalar takes.
void check_value(const Type* t, const GenericExpression* e, const std::string& what) {
  const Type* vt = value_type_of(e);
  if (vt == nullptr) {
    if (t->is_numeric()) return;
    vt = type_table.int64_type();
  } else if (compatible(t, vt)) {
    return;
  }
  fail("incompatible types in " + what + ": " + t->to_string() + " and " + vt->to_string());
}

// Arguments follow the assignment rule towards their parameters. A
// reference parameter is bound to the argument's place, so the argument
// must be an access path whose type also has the referenced type's size
// (the body stores through the reference with the referenced type).
void check_arguments(const Function* f, const std::vector<Expression*>& arguments) {
  const std::vector<const Type*>& types = f->parameter_types();
  for (size_t i = 0; i < arguments.size() && i < types.size(); ++i) {
    const Expression* a = arguments[i];
    const Type* t = types[i];
    if (t->is_reference()) {
      const Type* target = static_cast<const Reference*>(t)->target_type();
      if (!a->is_rlvalue() && !a->is_access_expression())
        fail("reference argument of " + f->name() + " is not a variable: " + a->to_string());
      const Type* vt = value_type_of(a);
      if (vt != nullptr && (!compatible(target, vt) || vt->total_size() != target->total_size()))
        fail("incompatible types in reference argument of " + f->name() + ": " +
             target->to_string() + " and " + vt->to_string());
    } else {
      check_value(t, a, "argument of " + f->name());
    }
  }
}

// A brace list fitted to the type `t`: the list's scalars stored in the
// layout of `t`. Stops with `mismatch` when the counts differ, and with the
// incompatible-types message of `what` (initialisation or assignment) for
// a scalar that its place does not take. An integer given for an
// enumeration is the enumerator of that index, as in a scalar assignment.
lexpression::Litteral* fit_list(const lexpression::Litteral* list, const Type* t,
                                const std::string& mismatch, const std::string& what) {
  std::vector<RValue> values = list->value().split();
  // Counted before the types are listed: a huge array is refused at once.
  if (values.size() != t->split_count()) fail(mismatch);
  std::vector<const Type*> types = t->split_type();
  uint8_t* image = new_image(t->total_size());
  uint64_t offset = 0;
  for (size_t i = 0; i < types.size(); ++i) {
    const Type* leaf = types[i];
    RValue v = values[i];
    if (!compatible(leaf, v.type()))
      fail("incompatible types in " + what + ": " + leaf->to_string() + " and " +
           v.type()->to_string());
    if (leaf->is_enum() && !v.type()->is_enum()) v = RValue(leaf, v.bits(), v.known());
    leaf->set(image + offset, v);
    offset += leaf->total_size();
  }
  return new lexpression::Litteral(RValue(t, image), yylineno);
}

// Registers `type` under its own name unless the table has that name
// already; returns the registered type.
const Type* find_or_add(Type* type) {
  if (const Type* known = type_table.find(type->name())) {
    delete type;
    return known;
  }
  type_table.add(type);
  return type;
}

// Runs an initialisation of the constant just declared on the model's
// constant image.
void initialise_constant(Expression* value) {
  model().grow_constant_image();
  instruction::Initialisation init(model().last_declared(), value, yylineno);
  // A run-time error of the value (a division by 0) names the constant.
  const RunSite site{yylineno, "the constant " + model().last_declared()->name()};
  code_site = &site;
  SExpression(&init).execute(nullptr, model().constant_image());
  code_site = nullptr;
}

// Value of a constant expression computed on the model's constant image;
// a run-time error there (a division by 0) gives the expression's line
// rather than the scanner's, which may be a token past it.
RValue evaluate_constant(const SExpression& e) {
  const int line = e.line() > 0 ? e.line() : yylineno;
  const int* const outer = reading_line;
  reading_line = &line;
  const RValue v = e.evaluate(nullptr, model().constant_image());
  reading_line = outer;
  return v;
}

RValue evaluate_now(GenericExpression* e) { return evaluate_constant(SExpression(e)); }

// A second declaration of a name in one scope would leave the first one
// out of reach: refused. A declaration in an inner block may hide one of an
// outer block.
void refuse_redeclaration(const std::string& name) {
  if (pc().declared_in_scope(name) != nullptr) fail(name + " is already declared in this scope");
}

// The value of a brace list element, which must be constant, and known
// while the file is read: a read-only parameter or a constant computed when
// its block runs is a variable here. The element is released.
RValue list_element(GenericExpression* e) {
  if (!e->is_constant()) fail("litteral array/struct elements should be constant.");
  RValue v = e->is_litteral() ? static_cast<lexpression::Litteral*>(e)->value()
                              : evaluate_now(pc().expect_linear_expression(e));
  delete e;
  if (!v.known()) fail("litteral array/struct elements should be constant.");
  return v;
}

void refuse_void_variable(const Type* t, const std::string& name) {
  if (t->value_type()->is_void()) fail("variable " + name + " cannot have type void");
}

// Assignments and increments may not write a declared constant: a folded
// numeric constant is a literal already, any other constant is refused here.
void refuse_constant_target(const lexpression::AccessExpression* a) {
  const Variable* root = a->root_variable();
  if (root != nullptr && root->is_constant())
    fail("expression cannot be assigned to: " + a->to_string());
}

// x++ and x-- as x = x + 1 and x = x - 1: a record or an array is refused
// as its assignment from a number would be.
instruction::Assignment* step_assignment(GenericExpression* target, bool increment) {
  lexpression::AccessExpression* a = pc().expect_access(target);
  refuse_constant_target(a);
  auto* r = new lexpression::RLValue(a->copy(model()), yylineno);
  Expression* v = increment
                      ? static_cast<Expression*>(new lexpression::Addition(r, int32_literal(1), yylineno))
                      : new lexpression::Subtraction(r, int32_literal(1), yylineno);
  check_value(a->access_type(), v, "assignment");
  return new instruction::Assignment(a, v, yylineno);
}

// Releases a stored transition part.
void release_part(const std::string& key, tpart_type part) {
  if (key == "control") std::free(part.text);
  else if (key == "intermediate") delete part.block;
  else delete part.expr;
}

void set_part(const std::string& key, tpart_type part) {
  auto it = transition_parts.find(key);
  if (it != transition_parts.end()) release_part(key, it->second);
  transition_parts[key] = part;
}

void set_expr_part(const char* key, GenericExpression* e) {
  tpart_type p;
  p.expr = e;
  set_part(key, p);
}

GenericExpression* take_expr_part(const char* key) {
  auto it = transition_parts.find(key);
  return it == transition_parts.end() ? nullptr : it->second.expr;
}

void check_time_bound_limit(const TimeInterval& interval, int line);
void check_transition_parts(const Transition& t);

// The line of each transition declared in a static loop's body, and of each
// instance made from it: an error about an instance names that declaration.
std::map<const Transition*, int> loop_body_lines;

// The values of the static loops around a transition, outermost first.
using LoopValues = std::vector<int64_t>;

// A bound of a loop nested `values.size()` deep, at the values of the loops
// around it: the fixed value, or the expression with each of their
// parameters replaced by its value, computed as a constant at its own line.
int64_t bound_at(int64_t fixed, const GenericExpression* bound, const LoopValues& values) {
  if (bound == nullptr) return fixed;
  std::unique_ptr<GenericExpression> e(bound->copy(model()));
  for (size_t level = 0; level < values.size(); ++level)
    e.reset(e->instantiate(model(), static_cast<uint32_t>(level), values[level]));
  const int line = bound->line();
  const int* const outer = reading_line;
  reading_line = &line;
  const int64_t value = evaluate_constant(SExpression(e.get())).to_integer();
  reading_line = outer;
  return value;
}

// Instantiates the transitions of `frame` (at depth values.size() - 1 of
// each tuple, the loops around it before) and of the loops in its body, in
// body order, into `instances`. `outer` holds the values of the loops
// around the frame for which it runs. Each transition is instantiated for
// every tuple of values, ordered by the innermost value first, then by the
// values outwards: as if each loop instantiated its body when it closed,
// and the loop around it then each instance in turn. A tuple's instances
// share the instantiation of its innermost values with the tuple before.
void expand_loop(const TFFrame& frame, const std::vector<LoopValues>& outer,
                 std::vector<Transition*>& instances) {
  std::vector<LoopValues> tuples;
  for (const LoopValues& o : outer) {
    const int64_t low = bound_at(frame.low, frame.low_bound, o);
    const int64_t high = bound_at(frame.high, frame.high_bound, o);
    // Counted so that a range ending at the largest 64-bit value ends.
    for (int64_t k = low; k <= high; ++k) {
      // A range of billions of values takes long: it polls, and since the
      // model is being read an interrupt ends the run.
      fuzz_bound_step();
      if (interrupt_requested()) break;
      tuples.push_back(o);
      tuples.back().push_back(k);
      if (k == high) break;
    }
  }
  std::stable_sort(tuples.begin(), tuples.end(), [](const LoopValues& a, const LoopValues& b) {
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
  });
  const size_t depth = outer.empty() ? 1 : outer.front().size() + 1;
  auto instantiate = [&](Transition* t) {
    const int line = loop_body_lines[t];
    // chain[j]: t with the innermost j + 1 values of the current tuple.
    std::vector<std::unique_ptr<Transition>> chain(depth);
    size_t shared = 0;
    const LoopValues* previous = nullptr;
    for (const LoopValues& v : tuples) {
      (void)interrupt_requested();
      size_t j = 0;
      while (previous != nullptr && j < shared && v[depth - 1 - j] == (*previous)[depth - 1 - j])
        ++j;
      for (; j < depth; ++j) {
        const Transition* from = j == 0 ? t : chain[j - 1].get();
        const uint32_t level = static_cast<uint32_t>(depth - 1 - j);
        // An operand that the value makes wrong (a divisor 0, an index out
        // of its array) is refused naming the copy.
        const RunSite copy_site{line, "transition " + from->name() + "__" +
                                          std::to_string(v[level])};
        code_site = &copy_site;
        chain[j] = from->instantiate(model(), static_cast<int32_t>(level), v[level]);
        code_site = nullptr;
      }
      instances.push_back(chain[depth - 1].release());
      loop_body_lines[instances.back()] = line;
      shared = depth - 1;
      previous = &v;
    }
    loop_body_lines.erase(t);
    delete t;
  };
  auto loop = frame.loops.begin();
  size_t position = 0;
  for (Transition* t : frame.transitions) {
    for (; loop != frame.loops.end() && loop->first == position; ++loop)
      expand_loop(*loop->second, tuples, instances);
    instantiate(t);
    ++position;
  }
  for (; loop != frame.loops.end(); ++loop) expand_loop(*loop->second, tuples, instances);
  delete frame.low_bound;
  delete frame.high_bound;
}

// Closes the innermost static loop. A nested loop joins the body of the
// loop around it: its bounds may read the parameters of the loops around
// it, which have no value yet. The outermost loop instantiates every
// transition of its body and of the loops in it (expand_loop); the
// instances enter the model (checked for duplicate names like declared
// transitions).
void close_static_loop() {
  if (pc().static_loops.size() > 1) {
    auto closed = std::make_shared<TFFrame>(std::move(pc().static_loops.back()));
    pc().static_loops.pop_back();
    TFFrame& outer = pc().static_loops.back();
    outer.loops.emplace_back(outer.transitions.size(), std::move(closed));
    return;
  }
  std::vector<Transition*> instances;
  expand_loop(pc().static_loops.back(), {LoopValues()}, instances);
  pc().static_loops.pop_back();
  for (Transition* t : instances) {
    (void)interrupt_requested();
    const int line = loop_body_lines[t];
    if (model().find_transition(t->name()) != nullptr)
      fatal_line(line, "Transition " + t->name() + " multiply-defined");
    // With the loop value known, a bound may turn out too large (an empty
    // interval is left to the states, as for bounds known only there).
    check_time_bound_limit(t->interval(), line);
    check_transition_parts(*t);
    model().add_transition(*t);
    loop_body_lines.erase(t);
    delete t;
  }
}

// Loop bounds are computed while parsing, without variable memory; the
// loop value is a 64-bit integer like any literal. Constants, and their
// elements and fields at constant indexes, are known by then; so are the
// parameters of the loops around, at each of their values. A bound that
// reads one (`reads_static`) is kept in `bound` and computed for each of
// them when the outermost loop closes; another one is computed now into
// `value`. Either way a bound must not read a variable: that is told from
// the bound with every loop parameter replaced by a value (0 stands for
// any: the question is only whether the rest is constant).
void loop_bound(GenericExpression* e, bool reads_static, int64_t& value,
                GenericExpression*& bound) {
  std::unique_ptr<GenericExpression> probe;
  const GenericExpression* tested = e;
  if (reads_static) {
    const size_t levels = pc().static_loops.size();
    for (size_t level = 0; level < levels; ++level) {
      probe.reset((probe ? probe.get() : e)->instantiate(model(), static_cast<uint32_t>(level), 0));
    }
    if (probe) tested = probe.get();
  }
  if (tested->is_state_dependent() && !tested->is_constant_memory()) {
    lexpression::WrittenFieldNames names;
    fatal_line(e->line(), "static loop bounds cannot read variables: " + e->to_string());
  }
  if (reads_static) {
    bound = e;
    return;
  }
  value = evaluate_now(e).to_integer();
  delete e;
}

// The property of p1 => p2 => ... => pn, which groups from the left: each
// a => b is new property::Or(a negated, b, line of its "=>"). Negating the
// whole left part at each "=>" would copy it every time (quadratic in n).
// Negation is an involution on the trees the grammar builds (the negation
// of a negation is a copy of the property), so with P1 = p1,
// Pk = Or(not P(k-1), pk) and not Pk = And(P(k-1), not pk): the result is
// built bottom up with one negation per operand, going down the chain of
// alternating P's and not P's that Pn is made of.
Property* implication(const ImplyOperands& operands) {
  const size_t n = operands.size();
  auto negated = [](Property* p) {
    Property* q = p->negate(model());
    delete p;
    return q;
  };
  // acc is Pk where n - k is even, not Pk otherwise (k counted from 1).
  Property* acc = (n - 1) % 2 == 0 ? operands[0].first : negated(operands[0].first);
  for (size_t k = 1; k < n; ++k) {
    const int line = operands[k].second;
    if ((n - 1 - k) % 2 == 0) acc = new property::Or(acc, operands[k].first, line);
    else acc = new property::And(acc, negated(operands[k].first), line);
  }
  return acc;
}

bool has_option(const char* key) { return job_options.count(key) != 0; }

// A cost limit written where the property does not take one.
[[noreturn]] void refuse_cost_limit(const GenericExpression* limit) {
  fatal_line(limit->line(),
             "a cost limit is accepted only in the goal of EF or E ( ) U ( ) without a time "
             "interval or hpa, and in the while part of minv and maxv");
}

// The temporal property `p` rebuilt as a `Search` over copies of its two
// operands; `p` is deleted.
template <class Search>
Property* rebuilt_as(Property* p) {
  const auto* t = static_cast<const property::TemporalProperty*>(p);
  SExpression left = t->left().copy(model());
  Property* q = new Search(left, t->right().copy(model()), t->line());
  delete p;
  return q;
}

// The search of a checked property chosen by the options of its analysis,
// wherever they were written: "hpa" guides EF and E ( ) U ( ), "zones"
// answers mincost and cost limits backwards. Takes over `p`.
Property* choose_search(Property* p) {
  if (has_option("hpa") && typeid(*p) == typeid(property::EU)) {
    const auto* eu = static_cast<const property::EU*>(p);
    if (!eu->cost_bound().is_null()) refuse_cost_limit(eu->cost_bound().expression());
    return rebuilt_as<property::HPEU>(p);
  }
  if (has_option("zones") && typeid(*p) == typeid(property::CostEU))
    return rebuilt_as<property::BackwardMincost>(p);
  if (has_option("zones") && typeid(*p) == typeid(property::EU)) {
    // A cost limit with a cost rate: answered backwards (the search falls
    // back to EU's where the zones carry the costs).
    const auto* eu = static_cast<const property::EU*>(p);
    if (eu->cost_bound().is_null()) return p;
    SExpression left = eu->left().copy(model());
    SExpression right = eu->right().copy(model());
    Property* q = new property::BackwardCostLimit(left, right, eu->cost_bound().copy(model()),
                                                  eu->line());
    delete p;
    return q;
  }
  return p;
}

// An option value that changes nothing is ignored with a warning, as an
// unknown option name is.
void warn_ignored_value(const std::string& key, const std::string& value) {
  const std::string text = ignored_option_value(key, value);
  if (!text.empty()) warning("Line " + std::to_string(yylineno) + ": " + text);
}

// The job joins the list, named for the errors without a line of their
// own by `what` at the line of its keyword.
void add_job(Job* job, const std::string& what) {
  job->set_site(RunSite{yylineno, what});
  pc().jobs.push_back(job);
  job_options.clear();
}

// The value of an interval bound that is a known constant.
bool constant_bound(const SExpression& e, int64_t& value) {
  if (!e.is_constant()) return false;
  const RValue v = evaluate_constant(e);
  if (!v.known()) return false;
  value = v.to_integer();
  return true;
}

// A constant bound above the largest time bound is refused, whatever the
// other bound is: it would overflow, or read as infinity, in the DBMs.
void check_time_bound_limit(const TimeInterval& interval, int line) {
  const int64_t limit = time_bound::max_finite_value;
  int64_t v = 0;
  auto refuse = [&] {
    fatal_line(line, "time bound " + std::to_string(v) + " is above the largest time bound, " +
                         std::to_string(limit));
  };
  if (constant_bound(interval.lower(), v) && v > limit) refuse();
  if (!interval.upper_infinite() && constant_bound(interval.upper(), v) && v > limit) refuse();
}

// The analysis fixes the parameters that the constraint leaves one value:
// a bound over them is known from then on, and checked as a constant one.
void analyse_model() {
  model().analyse();
  for (auto t = model().transitions_begin(); t != model().transitions_end(); ++t) {
    (void)interrupt_requested();
    check_time_bound_limit(t->interval(), t->interval().lower().line());
  }
}

// A constant `e` outside [lo, hi], the range of the place that stores it,
// is refused at its line: "<what> is <value>, out of range: it must lie in
// [lo, hi]". A value known only in a state is checked where it is computed.
void check_constant_range(const SExpression& e, int64_t lo, int64_t hi, const std::string& what) {
  int64_t v = 0;
  if (e.is_null() || !constant_bound(e, v) || (v >= lo && v <= hi)) return;
  fatal_out_of_range(e.line(), what, v, lo, hi);
}

// The constant cost and speed of a transition must fit the 32-bit integers
// that the states compute with; a speed is never negative.
void check_transition_parts(const Transition& t) {
  check_constant_range(t.cost(), INT32_MIN, INT32_MAX, "the cost of transition " + t.name());
  check_constant_range(t.speed(), 0, INT32_MAX, "the speed of transition " + t.name());
}

// A firing or property interval whose bounds are constants is refused when
// it starts below 0 or holds no date, or when a bound is too large. Bounds
// known only in a state are left to the states (an empty interval then
// gives no date there).
void check_constant_interval(const TimeInterval& interval, int line) {
  check_time_bound_limit(interval, line);
  const bool bounded = !interval.upper_infinite();
  int64_t a = 0, b = 0;
  if (!constant_bound(interval.lower(), a) || (bounded && !constant_bound(interval.upper(), b)))
    return;
  // The interval with the values of its bounds, as the model prints it.
  std::string text = (interval.left_open() ? "] " : "[ ") + std::to_string(a) + ", ";
  if (bounded) text += std::to_string(b) + (interval.right_open() ? " [" : " ]");
  else text += "inf [";
  if (a < 0) fatal_line(line, "time interval " + text + " has a negative lower end");
  if (bounded && interval.is_empty(nullptr, model().constant_image()))
    fatal_line(line, "time interval " + text + " is empty");
}

// A new TimeInterval from the parsed bounds; `upper` null for "inf".
TimeInterval* make_interval(bool left_open, GenericExpression* lower, GenericExpression* upper,
                            bool right_open) {
  LExpression* l = pc().expect_linear_expression(lower);
  const int line = l->line();
  TimeInterval* interval =
      upper == nullptr
          ? new TimeInterval(l, int32_literal(2147483647), left_open, true, true)
          : new TimeInterval(l, pc().expect_linear_expression(upper), left_open, right_open,
                             false);
  check_constant_interval(*interval, line);
  return interval;
}

void set_cost_rate(GenericExpression* e) {
  model().set_cost_rate(pc().expect_linear_expression(e));
  check_constant_range(model().cost_rate_expression(), INT32_MIN, INT32_MAX, "the cost rate");
}

// A constant date of a firing, or a quotient of constants, above the
// largest time bound is refused at its line, as an interval bound is (a
// zero divisor is left to the run, which reports it).
void check_constant_date(LExpression* date, const std::string& name) {
  if (date->is_state_dependent() || date->has_unbound_parameter() || !date->is_constant()) return;
  const int64_t limit = time_bound::max_finite_value;
  int64_t num = 0, den = 1;
  if (const auto* q = dynamic_cast<const lexpression::Division*>(date)) {
    const RValue a = evaluate_now(const_cast<LExpression*>(q->left()));
    const RValue b = evaluate_now(const_cast<LExpression*>(q->right()));
    if (!a.known() || !b.known() || b.to_integer() == 0) return;
    num = a.to_integer();
    den = b.to_integer();
  } else {
    const RValue v = evaluate_now(date);
    if (!v.known()) return;
    num = v.to_integer();
  }
  // num / den > limit, exactly.
  const __int128 n = num, d = den;
  if (d > 0 ? n > d * limit : n < d * limit)
    fatal_line(date->line(), "the date " + date->to_string() + " of " + name +
                                 " is above the largest time bound, " + std::to_string(limit));
  // The states hold the reduced numerator of a fraction in 32 bits.
  const uint64_t an = num < 0 ? 0 - uint64_t(num) : uint64_t(num);
  const uint64_t ad = den < 0 ? 0 - uint64_t(den) : uint64_t(den);
  const uint64_t g = std::gcd(an, ad);
  if (ad / g != 1 && an / g > uint64_t(INT32_MAX)) {
    const int64_t reduced = int64_t(std::min<uint64_t>(an / g, INT64_MAX));
    fatal_out_of_range(date->line(), "the numerator of the date " + date->to_string() + " of " + name,
                       (num < 0) != (den < 0) ? -reduced : reduced, -INT32_MAX, INT32_MAX);
  }
}

TimeInterval* default_interval() {
  return new TimeInterval(int32_literal(0), int32_literal(2147483647), false, true, true);
}

}  // namespace
}
%define parse.error custom
// Errors of constant expressions raised with no site give the line read.
%initial-action { reading_line = &yylineno; }
%define parse.lac full
%locations

%union {
  char* str;                    /* IDENTIFIER, TYPE, SPARAM, PTOP, AE, U */
  int64_t number;               /* NUMBER */
  int32_t size;
  bool flag;
  tivak::GenericExpression* expr;
  tivak::Instruction* instr;
  tivak::instruction::Block* block;
  const tivak::Type* type;
  std::list<int32_t>* dims;
  std::vector<std::string>* names;
  std::vector<std::pair<std::string, const tivak::Type*>>* fields;
  std::pair<std::string, const tivak::Type*>* field;
  std::vector<const tivak::Type*>* types;
  tivak::Function* function;
  std::list<tivak::RValue>* rvalues;
  std::vector<tivak::Expression*>* exprs;
  tivak::TimeInterval* interval;
  tivak::Transition* transition;
  tivak::PropertyCost* pcost;
  tivak::ImplyOperands* implies;
  std::vector<tivak::Firing>* sequence;
  tivak::Firing* firing;
}

/* Token order matters: syntax-error messages list expected tokens in it. */
%token LOG TRANS PARAMETERS
%token <str> SPARAM IDENTIFIER TYPE
%token MAX MIN
%token <number> NUMBER
%token CHECK WITH SIMULATE RETIME GRAPH INFTY TRUE FALSE BOUNDED DEADLOCK INITIALLY
%token STRUCT ENUM TYPEDEF CONST RETURN DO WHEN SPEED ALLOW INTERMEDIATE PRIORITY
%token WHILE FOR IF ELSE EQ NEQ LEQ GEQ INC DEC BREAK CONTINUE
%token MINVAL MAXVAL MINCLOCK MAXCLOCK BITNOT BITANDREF BITOR SHIFTL SHIFTR
%token MINCOST COST COST_RATE COST_HEURISTIC CONTROL SCONTROL
%token <str> PTOP AE U
%token LEF LGEF LEADSTO ',' '<' '>' IMPLY OR AND NOT '+' '-' '*' '/' '%' TIVAK_UMINUS
%token '{' '}' ';' '=' '(' ')' '[' ']' '@' '#' '.'

/* Properties: "=>" loosest, then "or", "and", "not". An implication chain
 * ends only where no "=>" follows (TIVAK_IMPLY_END below IMPLY). */
%precedence TIVAK_IMPLY_END
%left IMPLY
%left OR
%left AND
%precedence NOT
/* Values, loosest first. */
%nonassoc '<' LEQ '>' GEQ EQ NEQ
%nonassoc SHIFTL SHIFTR
%left BITANDREF BITOR BITNOT
%left '+' '-'
%left '*' '/' '%'
%precedence TIVAK_UMINUS

%type <expr> RightValue LeftValue FunctionC Property MarkingProperty TemporalProperty Operand
%type <expr> OptCond OptInvariant LimitCost StepLimit FiringConstraint
%type <block> BlockInstruction
%type <instr> Instruction SemicolonInstruction SemicolonOtherInstruction NoSemicolonInstruction
%type <instr> IfInstruction AssignList Assign InitList InitItem ConstInit
%type <type> Type NonArrayType ArgDecl
%type <dims> ArrayDims
%type <size> ArrayDim
%type <names> StringList
%type <fields> FieldList
%type <field> FieldDecl
%type <types> ArgsList
%type <flag> Constness LeftBound RightBound LimitOp OptVal OptClock PropLeftBound
%type <function> Function
%type <rvalues> ListRightValues
%type <exprs> ExpressionList NonEmptyExpressionList
%type <interval> Interval PropInterval
%type <transition> TransitionDecl
%type <pcost> PropertyWithCost CostProperty
%type <implies> ImplyChain
%type <sequence> TransitionSequence NonEmptyTSequence
%type <firing> TransitionFiring
%type <str> OptionName
%type <number> StaticReads

/* A semantic value owns what it points to until the action that uses it
 * takes it over. On a syntax error (and on a nesting too deep) the parser
 * discards the values left on its stack and the lookahead through these
 * destructors; types come from the type table and stay. A firing's date is
 * released by its holder, not by the handle. */
%destructor { std::free($$); } <str>
%destructor { delete $$; } <expr> <instr> <block> <dims> <names> <fields> <field> <types>
%destructor { delete $$; } <function> <rvalues> <interval> <transition>
%destructor {
  for (tivak::Expression* e : *$$) delete e;
  delete $$;
} <exprs>
%destructor {
  delete $$->property;
  delete $$->cost;
  delete $$;
} <pcost>
%destructor {
  for (tivak::Firing& f : *$$) f.date.clear();
  delete $$;
} <sequence>
%destructor {
  $$->date.clear();
  delete $$;
} <firing>
%destructor {
  for (auto& operand : *$$) delete operand.first;
  delete $$;
} <implies>

%%

/* ---------------------------------------------------------------- file */

Input: DefList System { analyse_model(); } PropertyList
  ;

/* --------------------------------------------- definitions, types, functions */

DefList: %empty
  | DefList Function { model().add_function($2); }
  | DefList TypeDef ';'
  | DefList ConstInit ';' { delete $2; }
  ;

TypeDef: TYPEDEF Type IDENTIFIER {
      Type* copy = $2->clone();
      copy->set_identity(type_table.size(), take($3));
      type_table.add(copy);
    }
  ;

Function: Type IDENTIFIER '(' {
      if (model().find_function($2) != nullptr)
        fail("function " + std::string($2) + " is already defined");
      pc().parameter_scope = pc().open_block();
      pc().return_type = $1;
      pc().function_name = $2;
      pc().return_mark = instruction::new_return_mark($1);
    }
          ArgsList { pc().last_parameter_id = $5->empty() ? 0 : model().last_declared()->id(); }
          ')' BlockInstruction {
      pc().return_type = nullptr;
      pc().parameter_scope = nullptr;
      uint32_t n = static_cast<uint32_t>($5->size());
      uint32_t first = n == 0 ? 0 : pc().last_parameter_id - n + 1;
      $$ = new Function(0, take($2), &model(), $1, std::move(*$5), SExpression($8), first,
                        pc().return_mark);
      pc().return_mark = nullptr;
      delete $5;
      retire_scope(pc().current_block());
      pc().pop_block();
    }
  ;

ArgsList: %empty { $$ = new std::vector<const Type*>(); }
  | ArgDecl { $$ = new std::vector<const Type*>{$1}; }
  | ArgsList ',' ArgDecl { $$ = $1; $$->push_back($3); }
  ;

Constness: %empty { $$ = false; }
  | CONST { $$ = true; }
  ;

ArgDecl: Constness Type IDENTIFIER {
      std::string name = take($3);
      refuse_void_variable($2, name);
      refuse_redeclaration(name);
      model().declare(name, $2, $1, false, pc().current_block(), false, false);
      $$ = $2;
    }
  ;

NonArrayType: TYPE {
      std::string name = take($1);
      $$ = type_table.find(name);
      if ($$ == nullptr) fail("unknown type: " + name);
    }
  | STRUCT '{' FieldList '}' {
      std::string name = "struct {";
      for (size_t i = 0; i < $3->size(); ++i) {
        if (i > 0) name += ",";
        name += (*$3)[i].first + ":" + (*$3)[i].second->name();
      }
      name += "}";
      std::set<std::string> field_names;
      for (const auto& f : *$3)
        if (!field_names.insert(f.first).second) fail("record field " + f.first + " is declared twice");
      if (($$ = type_table.find(name)) == nullptr) {
        Record* r = new Record(type_table.size(), name);
        for (const auto& f : *$3) r->add_field(f.first, f.second);
        type_table.add(r);
        $$ = r;
      }
      delete $3;
    }
  | ENUM '{' StringList '}' {
      // A value is the enumerator's index in one byte: a 257th enumerator
      // would share the value of the first.
      if ($3->size() > 256)
        fail("an enumeration has " + std::to_string($3->size()) +
             " enumerators, out of range: it may have at most 256");
      std::string name = "#tivak_enum_";
      for (const std::string& s : *$3) name += s + "_";
      if (($$ = type_table.find(name)) == nullptr) {
        Enum* e = new Enum(type_table.size(), name, *$3);
        type_table.add(e);
        $$ = e;
      }
      // An enumerator is visible everywhere from here on: it may hide no
      // visible name, unless the same enumeration is written again.
      std::set<std::string> enumerators;
      for (const std::string& s : *$3) {
        if (!enumerators.insert(s).second) fail("enumerator " + s + " is declared twice");
        const Variable* v = model().find_visible(s, &pc().blocks);
        if (v != nullptr && v->type() != $$) fail(s + " is already declared");
      }
      uint32_t k = 0;
      for (const std::string& s : *$3) {
        model().declare(s, $$, true, true, nullptr, false, false);
        initialise_constant(new lexpression::Litteral(RValue($$, k, true), yylineno));
        ++k;
      }
      delete $3;
    }
  | Type BITANDREF {
      if ($1->is_reference()) fail("cannot declare a reference on a reference");
      if (pc().current_block() == nullptr) fail("cannot declare reference at top-level");
      $$ = keep_reference(new Reference(type_table.size(), "(" + $1->name() + ")&", $1));
    }
  ;

Type: NonArrayType { $$ = $1; }
  | NonArrayType ArrayDims {
      const Type* t = $1;
      for (int32_t n : *$2) {
        // Thousands of dimensions take long: the poll ends the reading.
        if (interrupt_requested()) break;
        if (t->is_void()) fail("array elements cannot have type void");
        // Each dimension is checked alone above; the image of the whole
        // value must stay addressable too (sizes would otherwise wrap).
        if (t->total_size() > uint64_t(INT32_MAX) / uint64_t(n))
          fail("array type (" + t->name() + ")[" + std::to_string(n) +
               "] is too large: more than 2147483647 bytes");
        // Found by element and size: the name (which grows with the depth)
        // is spelled only when printed.
        const Type* known = type_table.find_array(t, static_cast<uint32_t>(n));
        if (known == nullptr) {
          Type* a = new Array(type_table.size(), "", static_cast<uint32_t>(n), t);
          type_table.add(a);
          known = a;
        }
        t = known;
      }
      delete $2;
      $$ = t;
    }
  ;

ArrayDim: '[' RightValue ']' {
      if (!$2->is_constant()) fail("arrays must have a compile-time constant size");
      int64_t n = evaluate_now($2).to_integer();
      delete $2;
      if (n <= 0) fail("array size must be positive, not " + std::to_string(n));
      if (n > INT32_MAX) fail("array size too large: " + std::to_string(n));
      $$ = static_cast<int32_t>(n);
    }
  ;

ArrayDims: ArrayDim { $$ = new std::list<int32_t>{$1}; }
  | ArrayDims ArrayDim { $$ = $1; $$->push_front($2); }
  ;

StringList: IDENTIFIER { $$ = new std::vector<std::string>{take($1)}; }
  | StringList ',' IDENTIFIER { $$ = $1; $$->push_back(take($3)); }
  ;

FieldList: FieldDecl { $$ = new std::vector<std::pair<std::string, const Type*>>{*$1}; delete $1; }
  | FieldList FieldDecl { $$ = $1; $$->push_back(*$2); delete $2; }
  ;

FieldDecl: Type IDENTIFIER ';' {
      std::string name = take($2);
      if ($1->is_void()) fail("record field " + name + " cannot have type void");
      $$ = new std::pair<std::string, const Type*>(name, $1);
    }
  ;

/* --------------------------------------------------------- declarations */

ConstInit: CONST { pc().declaring_const = true; } Type { pc().pending_type = $3; } InitList {
      $$ = $5;
      pc().declaring_const = false;
    }
  ;

InitList: InitItem { $$ = $1; }
  | InitList ',' InitItem {
      if ($3->is_nop()) {
        delete $3;
        $$ = $1;
      } else if ($1->is_nop()) {
        delete $1;
        $$ = $3;
      } else {
        $$ = new instruction::Comma($1, $3, yylineno);
      }
    }
  ;

InitItem: IDENTIFIER {
      std::string name = take($1);
      const Type* t = pc().pending_type;
      if (t->is_reference()) fail("Cannot use references outside of functions: " + name);
      if (pc().declaring_const) fail("Constant " + name + " must be initialized");
      refuse_void_variable(t, name);
      refuse_redeclaration(name);
      model().declare(name, t, false, false, pc().current_block(), false, pc().at_top_level());
      $$ = new instruction::Nop();
    }
  | IDENTIFIER '=' RightValue {
      std::string name = take($1);
      const Type* t = pc().pending_type;
      if (t->is_reference()) fail("Cannot use references outside of functions: " + name);
      refuse_void_variable(t, name);
      Expression* init = nullptr;
      if (const lexpression::Litteral* list = brace_list($3)) {
        init = fit_list(list, t, "incompatible constant array or field initialisation of " + name,
                        "initialisation");
        delete $3;
      } else {
        init = pc().expect_linear_expression($3);
        check_value(t, init, "initialisation");
      }
      refuse_redeclaration(name);
      bool constant = pc().declaring_const;
      bool in_constant_memory = constant && init->is_constant_memory();
      // A constant of the definitions at the head of the file has no code
      // that could initialise it later: its value must be known now.
      if (constant && !in_constant_memory && pc().block_depth == 0)
        fail("the value of constant " + name + " cannot be computed while parsing");
      model().declare(name, t, constant, in_constant_memory, pc().current_block(), false,
                      !constant && pc().at_top_level());
      if (in_constant_memory) {
        initialise_constant(init);
        $$ = new instruction::Nop();
      } else {
        $$ = new instruction::Initialisation(model().last_declared(), init, yylineno);
      }
    }
  ;

/* --------------------------------------------------------- instructions */

BlockInstruction: '{' '}' { $$ = new instruction::Block(yylineno); }
  | '{' { pc().open_block(); } InstructionList '}' {
      $$ = pc().current_block();
      pc().pop_block();
    }
  ;

InstructionList: Instruction {
      if ($1->is_nop()) delete $1;
      else pc().current_block()->add($1);
    }
  | InstructionList Instruction {
      if ($2->is_nop()) delete $2;
      else pc().current_block()->add($2);
    }
  ;

Instruction: SemicolonInstruction ';' { $$ = $1; }
  | SemicolonOtherInstruction ';' { $$ = $1; }
  | NoSemicolonInstruction { $$ = $1; }
  ;

SemicolonInstruction: %empty { $$ = new instruction::Nop(); }
  | FunctionC { $$ = pc().expect_instruction($1); }
  | LeftValue INC { $$ = step_assignment($1, true); }
  | LeftValue DEC { $$ = step_assignment($1, false); }
  | AssignList { $$ = $1; }
  | Type { pc().pending_type = $1; } InitList { $$ = $3; }
  | TypeDef { $$ = new instruction::Nop(); }
  | ConstInit { $$ = $1; }
  ;

AssignList: Assign { $$ = $1; }
  | AssignList ',' Assign { $$ = new instruction::Comma($1, $3, yylineno); }
  ;

Assign: LeftValue '=' RightValue {
      Expression* v = pc().expect_linear_expression($3);
      if (!$1->is_access_expression())
        fail("expression cannot be assigned to: " + $1->to_string());
      auto* a = static_cast<lexpression::AccessExpression*>($1);
      refuse_constant_target(a);
      const Type* t = a->access_type();
      if (const lexpression::Litteral* list = brace_list(v)) {
        v = fit_list(list, t,
                     "incompatible constant array or field assignment to " + a->to_string(),
                     "assignment");
        delete list;
      } else {
        check_value(t, v, "assignment");
      }
      $$ = new instruction::Assignment(pc().expect_access($1), v, yylineno);
    }
  ;

SemicolonOtherInstruction: RETURN {
      const Type* t = pc().return_type;
      if (t != nullptr && !t->is_void())
        fail("function " + pc().function_name + " must return a value of type " + t->to_string());
      $$ = new instruction::Return(nullptr, pc().return_mark, yylineno);
    }
  | RETURN RightValue {
      LExpression* v = pc().expect_linear_expression($2);
      // In a function body the value must fit the return type; a return in
      // an action or an initialisation only ends it, its value unused.
      if (const Type* t = pc().return_type) {
        if (t->is_void()) fail("void function " + pc().function_name + " cannot return a value");
        check_value(t, v, "return of " + pc().function_name);
      }
      $$ = new instruction::Return(v, pc().return_mark, yylineno);
    }
  | DO BlockInstruction WHILE '(' Property ')' {
      $$ = new instruction::DoWhile(pc().expect_constraint($5), *$2, yylineno);
      retire_scope($2);
    }
  | LOG RightValue {
      LExpression* v = pc().expect_linear_expression($2);
      // A void call leaves nothing to print, a brace list no type to print by.
      if (const Type* t = value_type_of(v)) {
        if (t->is_void()) fail("__log needs a value, and " + v->to_string() + " has none");
        if (t->is_raw()) fail("__log needs a value of a known type, not a brace list");
      }
      $$ = new instruction::Log(v, yylineno);
    }
  ;

NoSemicolonInstruction: WHILE '(' Property ')' BlockInstruction {
      $$ = new instruction::While(pc().expect_constraint($3), *$5, yylineno);
      retire_scope($5);
    }
  | IfInstruction { $$ = $1; }
  | FOR { pc().open_block(); }
    '(' SemicolonInstruction ';' Property ';' SemicolonInstruction ')' BlockInstruction {
      auto* f = new instruction::For($4, $8, pc().expect_constraint($6), *$10, yylineno);
      retire_scope($10);
      instruction::Block* scope = pc().current_block();
      scope->add(f);
      pc().pop_block();
      $$ = scope;
    }
  | BlockInstruction { $$ = $1; }
  ;

IfInstruction: IF '(' Property ')' BlockInstruction {
      $$ = new instruction::If(pc().expect_constraint($3), $5, yylineno);
    }
  | IF '(' Property ')' BlockInstruction ELSE BlockInstruction {
      $$ = new instruction::IfElse(pc().expect_constraint($3), $5, $7, yylineno);
    }
  | IF '(' Property ')' BlockInstruction ELSE IfInstruction {
      $$ = new instruction::IfElse(pc().expect_constraint($3), $5, $7, yylineno);
    }
  ;

/* ---------------------------------------------------------- expressions */

RightValue: LeftValue {
      if ($1->is_access_expression())
        $$ = new lexpression::RLValue(static_cast<lexpression::AccessExpression*>($1), yylineno);
      else
        $$ = $1;
    }
  | NUMBER { $$ = new lexpression::Litteral(RValue(static_cast<int64_t>($1), true), yylineno); }
  | SPARAM {
      std::string name = take($1);
      int p = pc().find_static_parameter(name);
      if (p < 0) fail("Unknown static parameter: " + name);
      ++pc().static_parameter_reads;
      $$ = new lexpression::SyntaxParameter(p, yylineno, name);
    }
  | '(' Property ')' { $$ = $2; }
  | MAX '(' RightValue ',' RightValue ')' {
      LExpression* a = pc().expect_numeric($3);
      $$ = new lexpression::Max(a, pc().expect_numeric($5), yylineno);
    }
  | MIN '(' RightValue ',' RightValue ')' {
      LExpression* a = pc().expect_numeric($3);
      $$ = new lexpression::Min(a, pc().expect_numeric($5), yylineno);
    }
  | RightValue '+' RightValue {
      LExpression* a = pc().expect_numeric($1);
      $$ = new lexpression::Addition(a, pc().expect_numeric($3), yylineno);
    }
  | RightValue '-' RightValue {
      LExpression* a = pc().expect_numeric($1);
      $$ = new lexpression::Subtraction(a, pc().expect_numeric($3), yylineno);
    }
  | RightValue '*' RightValue {
      LExpression* a = pc().expect_numeric($1);
      $$ = new lexpression::Multiplication(a, pc().expect_numeric($3), yylineno);
    }
  | RightValue '/' RightValue {
      LExpression* a = pc().expect_numeric($1);
      LExpression* b = pc().expect_numeric($3);
      lexpression::refuse_constant_zero_divisor(*b, yylineno);
      $$ = new lexpression::Division(a, b, yylineno);
    }
  | RightValue '%' RightValue {
      LExpression* a = pc().expect_numeric($1);
      LExpression* b = pc().expect_numeric($3);
      lexpression::refuse_constant_zero_divisor(*b, yylineno);
      $$ = new lexpression::Modulo(a, b, yylineno);
    }
  | '-' RightValue %prec TIVAK_UMINUS {
      auto* zero = new lexpression::Litteral(RValue(int64_t{0}, true), yylineno);
      $$ = new lexpression::Subtraction(zero, pc().expect_numeric($2), yylineno);
    }
  | RightValue '<' RightValue {
      LExpression* a = pc().expect_numeric($1);
      $$ = new lconstraint::Less(a, pc().expect_numeric($3), yylineno);
    }
  | RightValue LEQ RightValue {
      LExpression* a = pc().expect_numeric($1);
      $$ = new lconstraint::Leq(a, pc().expect_numeric($3), yylineno);
    }
  | RightValue '>' RightValue {
      LExpression* a = pc().expect_numeric($1);
      $$ = new lconstraint::Greater(a, pc().expect_numeric($3), yylineno);
    }
  | RightValue GEQ RightValue {
      LExpression* a = pc().expect_numeric($1);
      $$ = new lconstraint::Geq(a, pc().expect_numeric($3), yylineno);
    }
  | RightValue EQ RightValue {
      LExpression* a = pc().expect_numeric($1);
      $$ = new lconstraint::Eq(a, pc().expect_numeric($3), yylineno);
    }
  | RightValue NEQ RightValue {
      LExpression* a = pc().expect_numeric($1);
      $$ = new lconstraint::Neq(a, pc().expect_numeric($3), yylineno);
    }
  | RightValue BITANDREF RightValue {
      LExpression* a = pc().expect_numeric($1);
      $$ = new lexpression::BitAnd(a, pc().expect_numeric($3), yylineno);
    }
  | RightValue BITOR RightValue {
      LExpression* a = pc().expect_numeric($1);
      $$ = new lexpression::BitOr(a, pc().expect_numeric($3), yylineno);
    }
  | RightValue SHIFTL RightValue {
      LExpression* a = pc().expect_numeric($1);
      $$ = new lexpression::ShiftL(a, pc().expect_numeric($3), yylineno);
    }
  | RightValue SHIFTR RightValue {
      LExpression* a = pc().expect_numeric($1);
      $$ = new lexpression::ShiftR(a, pc().expect_numeric($3), yylineno);
    }
  | BITNOT RightValue { $$ = new lexpression::BitNot(pc().expect_numeric($2), yylineno); }
  | TRUE { $$ = new lconstraint::True(yylineno); }
  | FALSE { $$ = new lconstraint::False(yylineno); }
  | FunctionC { $$ = $1; }
  | '{' ListRightValues '}' {
      // Flatten: nested lists only group.
      std::vector<RValue> scalars;
      for (const RValue& v : *$2)
        for (const RValue& s : v.split()) scalars.push_back(s);
      delete $2;
      uint64_t k = scalars.size();
      uint64_t size = 4 * (k + 1);
      for (const RValue& s : scalars) size += s.type()->total_size();
      uint8_t* image = new_image(size);
      uint32_t count = static_cast<uint32_t>(k);
      std::memcpy(image, &count, 4);
      uint64_t offset = 4 * (k + 1);
      for (uint64_t i = 0; i < k; ++i) {
        const Type* t = scalars[i].type();
        t->set(image + offset, scalars[i]);
        offset += t->total_size();
        uint32_t id = t->id();
        std::memcpy(image + 4 * (i + 1), &id, 4);
      }
      std::string name = "Raw_" + std::to_string(size);
      const Type* raw = find_or_add(new Raw(type_table.size(), name, size));
      $$ = new lexpression::Litteral(RValue(raw, image), yylineno);
    }
  ;

ListRightValues: RightValue {
      $$ = new std::list<RValue>();
      $$->push_back(list_element($1));
    }
  | ListRightValues ',' RightValue {
      $$ = $1;
      $$->push_back(list_element($3));
    }
  ;

LeftValue: IDENTIFIER {
      std::string name = take($1);
      if (const Transition* t = model().find_transition(name)) {
        $$ = new property::FiredTransition(t, yylineno);
      } else if (const Variable* v = model().find_visible(name, &pc().blocks)) {
        if (v->type()->is_reference()) {
          $$ = new lexpression::ReferenceAccess(v, yylineno);
        } else if (v->in_constant_memory() && v->type()->is_numeric()) {
          // Folded into a literal of the constant's own type, so that an
          // enumerator prints by its name and a real stays a real.
          lexpression::RLValue read(new lexpression::LValue(v, yylineno), yylineno);
          const RValue value = evaluate_now(&read);
          $$ = new lexpression::Litteral(RValue(v->type(), value.bits(), value.known()), yylineno);
        } else {
          $$ = new lexpression::LValue(v, yylineno);
        }
      } else {
        tivak::Parameter* p = model().find_parameter(name);
        if (p == nullptr) p = model().add_parameter(tivak::Parameter(model().nparams(), name, 0, false));
        $$ = new lexpression::Parameter(p, yylineno);
      }
    }
  | LeftValue '[' RightValue ']' {
      lexpression::AccessExpression* base = pc().expect_access($1);
      LExpression* index = pc().expect_linear_expression($3);
      lexpression::refuse_constant_index(base->access_type(), *index, yylineno);
      $$ = new lexpression::SubscriptAccess(base, index, yylineno);
    }
  | LeftValue '.' IDENTIFIER {
      lexpression::AccessExpression* base = pc().expect_access($1);
      std::string name = take($3);
      // Only records have fields; the lookup of other types is a fatal refusal.
      const auto* record = dynamic_cast<const Record*>(base->access_type());
      const Field* f = record ? record->field_lookup(name) : nullptr;
      if (f == nullptr) fail("Unknown record field: " + name);
      $$ = new lexpression::FieldAccess(base, f->id(), yylineno);
    }
  ;

FunctionC: IDENTIFIER '(' ExpressionList ')' {
      std::string name = take($1);
      const Function* f = model().find_function(name);
      if (f == nullptr) fail("Unknown function: " + name);
      if ($3->size() > f->parameter_count()) fail("too many arguments in a call to " + name);
      if ($3->size() < f->parameter_count()) fail("not enough arguments in a call to " + name);
      check_arguments(f, *$3);
      $$ = new expression::FunctionCall(f, std::move(*$3), yylineno);
      delete $3;
    }
  ;

ExpressionList: %empty { $$ = new std::vector<Expression*>(); }
  | NonEmptyExpressionList { $$ = $1; }
  ;

NonEmptyExpressionList: RightValue {
      $$ = new std::vector<Expression*>{pc().expect_linear_expression($1)};
    }
  | ExpressionList ',' RightValue { $$ = $1; $$->push_back(pc().expect_linear_expression($3)); }
  ;

/* ------------------------------------------------------------ model part */

System: ParamConstraint InitVars TransitionList TimeCost
  ;

ParamConstraint: %empty
  | PARAMETERS Property { model().set_parameter_constraint(pc().expect_property($2)); }
  ;

InitVars: INITIALLY BlockInstruction {
      model().set_initialisation($2);
      pc().push_block($2);
    }
  ;

TransitionList: %empty
  | TransitionList TransitionDecl {
      if (model().find_transition($2->name()) != nullptr)
        fatal_line(@2.first_line, "Transition " + $2->name() + " multiply-defined");
      check_transition_parts(*$2);
      model().add_transition(*$2);
      delete $2;
    }
  | TransitionList TransitionFor { close_static_loop(); }
  ;

TransitionFor: TransitionForHead '{' TransitionListFor '}'
  ;

/* A rule of its own rather than an action inside TransitionFor: the name and
 * the bounds are consumed here, so a syntax error in the loop's body does not
 * find them on the parser's stack a second time. */
TransitionForHead: FOR SPARAM '=' StaticReads RightValue ',' StaticReads RightValue {
      TFFrame frame;
      frame.name = take($2);
      loop_bound($5, $7 != $4, frame.low, frame.low_bound);
      loop_bound($8, pc().static_parameter_reads != $7, frame.high, frame.high_bound);
      pc().static_loops.push_back(frame);
    }
  ;

/* The static parameters read so far: a bound between two of these read one. */
StaticReads: %empty { $$ = static_cast<int64_t>(pc().static_parameter_reads); }
  ;

TransitionListFor: %empty
  | TransitionListFor TransitionDecl {
      pc().static_loops.back().transitions.push_back($2);
      loop_body_lines[$2] = @2.first_line;
    }
  | TransitionListFor TransitionFor { close_static_loop(); }
  ;

TransitionDecl: TRANS TOptions IDENTIFIER Interval WHEN '(' Property ')' BlockInstruction {
      std::string name = take($3);
      int32_t control = 1;
      GenericExpression* speed = take_expr_part("speed");
      GenericExpression* cost = take_expr_part("cost");
      GenericExpression* priority = take_expr_part("priority");
      auto im = transition_parts.find("intermediate");
      auto al = transition_parts.find("allow");
      auto co = transition_parts.find("control");
      SExpression speed_e(speed ? pc().expect_linear_expression(speed) : int32_literal(1));
      SExpression cost_e(cost ? pc().expect_linear_expression(cost) : nullptr);
      SExpression priority_e(priority ? pc().expect_linear_expression(priority) : nullptr);
      SExpression intermediate_e(im != transition_parts.end()
                                     ? static_cast<GenericExpression*>(im->second.block)
                                     : new instruction::Nop());
      SExpression allow_e(al != transition_parts.end() ? pc().expect_property(al->second.expr)
                                                       : new lconstraint::True(yylineno));
      if (co != transition_parts.end()) {
        const char* text = co->second.text;
        if (std::strchr(text, 'u')) control &= ~1;
        if (std::strchr(text, 'd')) control |= 4;
        if (std::strchr(text, 'f')) control |= 2;
        std::free(co->second.text);
      }
      transition_parts.clear();
      if (model().find_visible(name, &pc().blocks) != nullptr)
        fatal_line(yylineno, "Cannot create transition " + name +
                                     ": a variable with the same name already exists.");
      $$ = new Transition(model().ntrans(), name, pc().expect_simple_property($7), $9,
                          std::unique_ptr<TimeInterval>($4), intermediate_e, speed_e,
                          priority_e, cost_e, false, control, allow_e);
    }
  ;

TOptions: %empty
  | '[' TransitionParts ']'
  ;

TransitionParts: TPart
  | TransitionParts ',' TPart
  ;

TPart: SPEED '=' RightValue { set_expr_part("speed", $3); }
  | PRIORITY '=' RightValue { set_expr_part("priority", $3); }
  | INTERMEDIATE BlockInstruction {
      tpart_type p;
      p.block = $2;
      set_part("intermediate", p);
    }
  | COST '=' RightValue { set_expr_part("cost", $3); }
  | ALLOW '=' RightValue { set_expr_part("allow", $3); }
  | CONTROL '=' IDENTIFIER {
      // Only the letters u, d and f have an effect.
      std::string ignored;
      for (const char* c = $3; *c != '\0'; ++c)
        if (std::strchr("udf", *c) == nullptr) ignored += *c;
      if (!ignored.empty())
        warning("Line " + std::to_string(yylineno) + ": Ignored letters of control value " + $3 +
                ": " + ignored + " (u, d and f have an effect)");
      tpart_type p;
      p.text = $3;
      set_part("control", p);
    }
  ;

Interval: %empty { $$ = default_interval(); }
  | LeftBound RightValue ',' RightValue RightBound { $$ = make_interval($1, $2, $4, $5); }
  | LeftBound RightValue ',' INFTY RightBound { $$ = make_interval($1, $2, nullptr, true); }
  ;

LeftBound: '[' { $$ = false; }
  | '(' { $$ = true; }
  ;

RightBound: ']' { $$ = false; }
  | ')' { $$ = true; }
  ;

TimeCost: %empty
  | COST_RATE RightValue { set_cost_rate($2); }
  | COST_RATE RightValue COST_HEURISTIC RightValue {
      set_cost_rate($2);
      model().set_cost_heuristic(pc().expect_linear_expression($4));
      check_constant_range(model().cost_heuristic(), INT32_MIN, INT32_MAX, "the cost heuristic");
    }
  ;

/* ------------------------------------------------------------ properties */

Property: MarkingProperty { $$ = $1; }
  | TemporalProperty { $$ = $1; }
  ;

MarkingProperty: RightValue {
      // A value holds when it is not zero: a record, an array or a void call
      // has no such value (its code would test an address, or nothing).
      const Type* t = value_type_of($1);
      if (t != nullptr && !t->is_numeric())
        fatal_line($1->line(), "expected numeric (linear) expression but got " + $1->to_string());
      $$ = pc().expect_simple_property($1);
    }
  | BOUNDED '(' NUMBER ')' { $$ = new property::Bounded($3, yylineno); }
  | DEADLOCK { $$ = new property::Deadlock(yylineno); }
  | NOT MarkingProperty {
      Property* p = pc().expect_property($2);
      $$ = p->negate(model());
      delete p;
    }
  | MarkingProperty AND MarkingProperty {
      Property* a = pc().expect_property($1);
      $$ = new property::And(a, pc().expect_property($3), yylineno);
    }
  | MarkingProperty OR MarkingProperty {
      Property* a = pc().expect_property($1);
      $$ = new property::Or(a, pc().expect_property($3), yylineno);
    }
  | ImplyChain %prec TIVAK_IMPLY_END {
      $$ = implication(*$1);
      delete $1;
    }
  ;

ImplyChain: MarkingProperty IMPLY MarkingProperty {
      Property* a = pc().expect_property($1);
      $$ = new ImplyOperands{{a, 0}, {pc().expect_property($3), yylineno}};
    }
  | ImplyChain IMPLY MarkingProperty {
      $$ = $1;
      $$->emplace_back(pc().expect_property($3), yylineno);
    }
  ;

PropertyWithCost: MarkingProperty { $$ = new PropertyCost{$1, nullptr}; }
  | CostProperty { $$ = $1; }
  ;

CostProperty: MarkingProperty AND LimitCost { $$ = new PropertyCost{$1, $3}; }
  | LimitCost AND MarkingProperty { $$ = new PropertyCost{$3, $1}; }
  ;

/* An operand of a form that takes no cost limit: one written there, alone
   or joined to a property, is refused at its line rather than left to a
   syntax error. */
Operand: Property { $$ = $1; }
  | CostProperty {
      refuse_cost_limit($1->cost);
      $$ = nullptr;
    }
  | LimitCost {
      refuse_cost_limit($1);
      $$ = nullptr;
    }
  ;

TemporalProperty: PTOP PropInterval StepLimit '(' PropertyWithCost ')' {
      std::string op = take($1);
      TimeInterval* interval = $2;
      Property* p = pc().expect_simple_property($5->property);
      GenericExpression* c = $5->cost;
      delete $5;
      if (c != nullptr && !(op == "EF" && interval->is_trivial())) refuse_cost_limit(c);
      const bool steps = $3 != nullptr;
      GenericExpression* s = steps ? $3 : new lconstraint::True(yylineno);
      int line = yylineno;
      if (interval->is_trivial()) {
        delete interval;
        if (op == "AF") {
          $$ = new property::AU(s, p, line);
        } else if (op == "EF") {
          $$ = new property::EU(s, p, c, line);
          c = nullptr;
        } else if (op == "AG" && !steps) {
          delete s;
          $$ = new property::AG(p, line);
        } else if (op == "AG") {
          // Within k steps: no state violating p before the step limit.
          Property* np = p->negate(model());
          delete p;
          $$ = new property::Not(new property::EU(s, np, line), line);
        } else {
          Property* np = p->negate(model());
          delete p;
          $$ = new property::Not(new property::AU(s, np, line), line);
        }
      } else if (op == "AF") {
        $$ = new property::TAU(s, p, interval, line);
      } else if (op == "EF") {
        $$ = new property::TEU(s, p, interval, line);
      } else {
        Property* np = p->negate(model());
        delete p;
        if (op == "AG") $$ = new property::Not(new property::TEU(s, np, interval, line), line);
        else $$ = new property::Not(new property::TAU(s, np, interval, line), line);
      }
    }
  | AE '(' Operand ')' U PropInterval StepLimit '(' PropertyWithCost ')' {
      std::string op = take($1);
      std::free($5);
      TimeInterval* interval = $6;
      Property* a = pc().expect_simple_property($3);
      Property* q = pc().expect_simple_property($9->property);
      GenericExpression* c = $9->cost;
      delete $9;
      if (c != nullptr && !(op == "E" && interval->is_trivial())) refuse_cost_limit(c);
      int line = yylineno;
      if ($7) a = new property::And(a, static_cast<Property*>($7), line);
      if (interval->is_trivial()) {
        delete interval;
        if (op == "A") $$ = new property::AU(a, q, line);
        else $$ = new property::EU(a, q, c, line);
      } else {
        if (op == "A")
          fail("Time intervals temporarily disabled in unavoidability properties. ");
        $$ = new property::TEU(a, q, interval, line);
      }
    }
  | '(' CostProperty ')' LEADSTO {
      refuse_cost_limit($2->cost);
      $$ = nullptr;
    }
  | '(' LimitCost ')' LEADSTO {
      refuse_cost_limit($2);
      $$ = nullptr;
    }
  | '(' Property ')' LEADSTO PropInterval StepLimit '(' Operand ')' {
      Property* a = pc().expect_simple_property($2);
      Property* b = pc().expect_simple_property($8);
      int line = yylineno;
      if ($6) b = new property::And(b, static_cast<Property*>($6), line);
      if (!$5->is_trivial()) fail("Time intervals temporarily disabled in leads to properties. ");
      delete $5;
      $$ = new property::LT(a, b, line);
    }
  | OptVal RightValue OptCond OptInvariant {
      Property* k = pc().expect_simple_property($3);
      LExpression* e = pc().expect_linear_expression($2);
      auto* v = new SDPValue(k, $1, e, yylineno);
      $$ = new DProperty(v, static_cast<Property*>($4));
    }
  | OptClock IDENTIFIER OptCond OptInvariant {
      std::string name = take($2);
      const Transition* t = model().find_transition(name);
      if (t == nullptr) fatal("OptClock: Unknown transition: " + name);
      Property* w = nullptr;
      if ($4) {
        w = pc().expect_simple_property($4);
        if (w->uses_cost()) fail("Cannot use cost limit when finding clock min/max value. ");
      }
      Property* k = pc().expect_simple_property($3);
      $$ = new DProperty(new SDPClock(k, $1, t, yylineno), w);
    }
  | MINCOST '(' Operand ')' {
      Property* a = new lconstraint::True(yylineno);
      Property* b = pc().expect_simple_property($3);
      $$ = new property::CostEU(a, b, yylineno);
    }
  | MINCOST '(' Operand ')' U '(' Operand ')' {
      std::free($5);
      Property* a = pc().expect_simple_property($3);
      Property* b = pc().expect_simple_property($7);
      $$ = new property::CostEU(a, b, yylineno);
    }
  | CONTROL '(' Operand ')' {
      Property* b = pc().expect_simple_property($3);
      $$ = new property::ControlReach(new lconstraint::True(yylineno), b, 0, yylineno);
    }
  | CONTROL '(' Operand ')' U '(' Operand ')' {
      std::free($5);
      Property* a = pc().expect_simple_property($3);
      Property* b = pc().expect_simple_property($7);
      $$ = new property::ControlReach(a, b, 0, yylineno);
    }
  | SCONTROL '(' Operand ')' {
      Property* b = pc().expect_simple_property($3);
      auto* goal = new property::Or(b, new property::SCBad(yylineno), yylineno);
      $$ = new property::ControlReach(new lconstraint::True(yylineno), goal, 1, yylineno);
    }
  ;

PropInterval: %empty { $$ = default_interval(); }
  | PropLeftBound RightValue ',' RightValue RightBound { $$ = make_interval($1, $2, $4, $5); }
  | PropLeftBound RightValue ',' INFTY RightBound { $$ = make_interval($1, $2, nullptr, true); }
  ;

PropLeftBound: '[' { $$ = false; }
  | '@' '[' { $$ = false; }
  | '@' '(' { $$ = true; }
  ;

StepLimit: %empty { $$ = nullptr; }
  | '#' LEQ NUMBER { $$ = new property::Steps($3, false, yylineno); }
  | '#' '<' NUMBER { $$ = new property::Steps($3, true, yylineno); }
  ;

LimitOp: LEQ { $$ = false; }
  | '<' { $$ = true; }
  ;

LimitCost: COST LimitOp RightValue {
      LExpression* e = pc().expect_linear_expression($3);
      if (e->has_unbound_parameter())
        fatal("Line " + std::to_string(yylineno) + " : parameters forbidden in cost limit " +
              e->to_string());
      // Costs are 32-bit rationals in the states.
      check_constant_range(SExpression(e), INT32_MIN, INT32_MAX, "the cost limit");
      $$ = new property::CostLimit(e, $2, yylineno);
    }
  ;

OptVal: MINVAL { $$ = true; }
  | MAXVAL { $$ = false; }
  ;

OptClock: MINCLOCK { $$ = true; }
  | MAXCLOCK { $$ = false; }
  ;

OptCond: %empty { $$ = new lconstraint::True(yylineno); }
  | WHEN '(' MarkingProperty ')' { $$ = $3; }
  ;

OptInvariant: %empty { $$ = nullptr; }
  | WHILE '(' PropertyWithCost ')' {
      Property* p = pc().expect_property($3->property);
      if ($3->cost) $$ = new property::And(p, pc().expect_property($3->cost), yylineno);
      else $$ = p;
      delete $3;
    }
  | WHILE '(' LimitCost ')' { $$ = $3; }
  ;

/* ------------------------------------------------------------- analyses */

PropertyList: PropertyDecl
  | PropertyList { pc().clone_model(); } PropertyDecl
  ;

PropertyDecl: CHECK OptionsList Operand AdditionalConstraints {
      Property* p = choose_search(pc().expect_property($3));
      // The lookahead token (read to see whether a `with` follows) tells
      // whether another analysis comes: the last one needs no copy.
      if (yychar != YYEOF) pc().keep_pristine_copy();
      add_job(new PropertyJob(pc().jobs.size(), p, &model(), job_options),
              "the check " + p->to_string());
    }
  | SIMULATE OptionsList TransitionSequence AdditionalConstraints {
      add_job(new SimulationJob(pc().jobs.size(), std::move(*$3), &model(), job_options),
              "the simulation");
      delete $3;
    }
  | RETIME OptionsList TransitionSequence AdditionalConstraints {
      add_job(new RetimeJob(pc().jobs.size(), std::move(*$3), &model(), job_options),
              "the retiming");
      delete $3;
    }
  | GRAPH OptionsList AdditionalConstraints {
      add_job(new GraphJob(pc().jobs.size(), &model(), job_options), "the state graph");
    }
  ;

AdditionalConstraints: %empty
  | AdditionalConstraints AdditionalConstraint
  ;

AdditionalConstraint: WITH '(' Property ')' {
      Property* p = pc().expect_property($3);
      SExpression& constraint = model().parameter_constraint();
      if (constraint.is_null()) {
        model().set_parameter_constraint(p);
      } else {
        auto* previous = static_cast<Property*>(constraint.expression());
        model().set_parameter_constraint(new property::And(previous, p, yylineno));
      }
    }
  | WITH OptionsList
  ;

TransitionSequence: %empty { $$ = new FiringSequence(); }
  | NonEmptyTSequence { $$ = $1; }
  ;

NonEmptyTSequence: TransitionFiring { $$ = new FiringSequence{*$1}; delete $1; }
  | NonEmptyTSequence ',' TransitionFiring { $$ = $1; $$->push_back(*$3); delete $3; }
  ;

TransitionFiring: IDENTIFIER FiringConstraint {
      std::string name = take($1);
      const Transition* t = model().find_transition(name);
      if (t == nullptr)
        fatal_line(yylineno, "Unknown transition in simulation firing sequence: " + name);
      if ($2 != nullptr) check_constant_date(static_cast<LExpression*>($2), name);
      $$ = new Firing{t, SExpression($2)};
    }
  ;

FiringConstraint: %empty { $$ = nullptr; }
  | '@' RightValue { $$ = pc().expect_linear_expression($2); }
  ;

OptionsList: %empty
  | '[' Options ']'
  ;

Options: Option
  | Options ',' Option
  ;

Option: OptionName { job_options[take($1)] = ""; }
  | OptionName '=' IDENTIFIER {
      std::string key = take($1);
      job_options[key] = take($3);
      warn_ignored_value(key, job_options[key]);
    }
  | OptionName '=' NUMBER {
      std::string key = take($1);
      job_options[key] = std::to_string($3);
      warn_ignored_value(key, job_options[key]);
    }
  ;

/* Reduced as soon as the name is read, so the line is the name's own. A name
   the options table does not know is ignored with one warning per job. */
OptionName: IDENTIFIER {
      if (!is_job_option($1) && job_options.count($1) == 0)
        warning("Line " + std::to_string(yylineno) + ": Ignored unknown option: " + $1);
      $$ = $1;
    }
  ;

%%

#undef yylineno  // the scanner's: the line of the token where the parse stopped

namespace {

// Prints the parser's report "Line N: <message>", followed by where the
// parse stopped: " at " and the token's text, or " at end of file" unless
// the message already says so. Without error recovery every report ends
// the parse: the values on the parser's stack go through their
// destructors, and the parts of the transition being read, which no stack
// slot holds, are released here.
void report(const std::string& message, bool at_end) {
  std::cerr << error_prefix(use_colors) << "Line " << yylineno << ": " << message;
  if (!at_end) std::cerr << " at " << yytext;
  else if (message.find("end of file") == std::string::npos) std::cerr << " at end of file";
  std::cerr << std::endl;
  for (const auto& [key, part] : transition_parts) release_part(key, part);
  transition_parts.clear();
}

}  // namespace

// "syntax error, unexpected T, expecting A or B": the expected tokens are
// listed when there are at most four. A file that ends where an analysis
// could start has none: the report says so.
static int yyreport_syntax_error(const yypcontext_t* context) {
  yysymbol_kind_t expected[YYNTOKENS];
  const int count = yypcontext_expected_tokens(context, expected, YYNTOKENS);
  if (count < 0) return count;
  const yysymbol_kind_t token = yypcontext_token(context);
  std::string message = "syntax error";
  if (token != YYSYMBOL_YYEMPTY) {
    message += std::string(", unexpected ") + yysymbol_name(token);
    const bool analysis_next =
        std::find(expected, expected + count, YYSYMBOL_CHECK) != expected + count;
    if (token == YYSYMBOL_YYEOF && analysis_next) {
      message += ": the file has no analysis (check, simulate, retime or graph)";
    } else if (count <= 4) {
      for (int i = 0; i < count; ++i)
        message += std::string(i == 0 ? ", expecting " : " or ") + yysymbol_name(expected[i]);
    }
  }
  report(message, token == YYSYMBOL_YYEOF);
  return 0;
}

// The parser's other reports. It runs out of stack only on input nested
// deeper than YYMAXDEPTH symbols: said so, at the line reached.
void yyerror(const char* message) {
  const bool at_end = yytext == nullptr || *yytext == '\0';
  if (std::strcmp(message, "memory exhausted") == 0)
    report("nesting too deep: the parser holds at most " + std::to_string(YYMAXDEPTH) +
               " open symbols",
           at_end);
  else
    report(message, at_end);
}
