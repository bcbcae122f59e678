/*
 * Builds, prints, copies, negates and compiles to byte code the trees of boolean connectives and
 * state predicates. A call enters at the root; negations and connectives pass it to their operands
 * and assemble the answers, while predicates answer from their own fields. "and" and "or" share
 * one set of walks, which flatten the chain of left operands, start at its lowest operand and work
 * upwards; small virtual hooks supply what differs. Transformations return a new tree for the
 * target model and leave the source tree as it was. The id counter is the one state that all nodes
 * share.
 */
#include "language/property.hpp"

#include <cassert>
#include <initializer_list>
#include <utility>
#include <vector>

#include "driver/console.hpp"
#include "model/cts.hpp"
#include "model/transition.hpp"

namespace tivak {

namespace {

// The property node of a handle given to a connective; the handle's node
// becomes the connective's.
Property* property_of(const SExpression& handle) {
  GenericExpression* node = handle.expression();
  // A null node passes through as a null operand. Any other node must be a property, because the
  // static_cast below does not check it.
  assert(node == nullptr || node->is_property());
  return static_cast<Property*>(node);
}

}  // namespace

int32_t Property::next_id_ = 0;

// The post-increment makes the first property id 0. Ids follow construction order, so a rebuilt
// tree numbers its operands before the connective over them.
Property::Property(int line) : Expression(line), id_(next_id_++) {}

bool Property::has_unbound_parameter() const { return false; }
bool Property::is_property() const { return true; }

bool Property::is_timed() const { return false; }

// There is no return statement: the function relies on fatal_line not coming back.
Polyhedron* Property::linear_constraint(uint8_t*, uint8_t*, uint32_t) const {
  fatal_line(line(), "cannot use this operator with parameters: " + to_string());
}

// Defaults for a property with nothing special to report. Not and the connectives override
// add_observers, is_simple and uses_cost to ask their operands, but keep the defaults of is_timed,
// needs_exact_clocks and is_quantitative.
void Property::add_observers(CTS&) {}
bool Property::is_simple() const { return false; }
bool Property::needs_exact_clocks() const { return false; }
bool Property::is_quantitative() const { return false; }
bool Property::uses_cost() const { return false; }

std::list<CellSet> Property::conjunct_reads() const {
  CellSet cells;
  reads(cells);
  // A property that reads no cell adds no entry, so a caller joining lists never meets an empty
  // set from here.
  if (cells.empty()) return {};
  return {cells};
}

// The Not takes ownership of the fresh copy. Negating that Not again gives back a plain copy of
// the operand, so repeated negation does not pile up nodes.
Property* Property::negate(CTS& target) const { return new property::Not(copy(target), line()); }

// The leaf case of the recursive test: a connective is simple when each of its operands is, and
// Not when its operand is.
bool SimpleProperty::is_simple() const { return true; }

namespace property {

// --- Not

Not::Not(Property* operand, int line) : Property(line), operand_(operand) {}
// Unwraps the handle and delegates, so ownership of the node is taken in one place, the
// constructor above.
Not::Not(SExpression operand, int line) : Not(property_of(operand), line) {}
Not::~Not() { delete operand_; }

std::string Not::to_string() const { return "not (" + operand_->to_string() + ")"; }
bool Not::is_linear_constraint() const { return operand_->is_linear_constraint(); }
void Not::writes(CellSet& cells) const { operand_->writes(cells); }
void Not::side_writes(CellSet& cells) const { operand_->side_writes(cells); }
void Not::reads(CellSet& cells) const { operand_->reads(cells); }

SProgram Not::generate_code() const {
  SProgram p = operand_->generate_code();
  p.append(Opcode::NOT);
  return p;
}

Property* Not::copy(CTS& target) const { return new Not(operand_->copy(target), line()); }

Property* Not::abstract_copy(CTS& target, const CellSet& kept) const {
  Property* a = operand_->abstract_copy(target, kept);
  // The negation of an abstracted operand is itself abstracted. Returning the marked node without
  // a Not around it lets an enclosing connective see the mark and drop the operand.
  if (a->is_abstracted()) return a;
  return new Not(a, line());
}

Property* Not::instantiate(CTS& target, uint32_t index, int64_t value) const {
  return new Not(operand_->instantiate(target, index, value), line());
}

Property* Not::eliminate_references(CTS& target, const Bindings& bindings) const {
  return new Not(operand_->eliminate_references(target, bindings), line());
}

void Not::add_observers(CTS& model) { operand_->add_observers(model); }
bool Not::is_simple() const { return operand_->is_simple(); }
bool Not::uses_cost() const { return operand_->uses_cost(); }
Property* Not::negate(CTS& target) const { return operand_->copy(target); }

// --- And, Or

DyadicOperator::DyadicOperator(Property* left, Property* right, int line)
    : Property(line),
      left_(left),
      right_(right),
      left_is_connective_(dynamic_cast<const DyadicOperator*>(left) != nullptr) {}

// For ((p and q) or r) the loop detaches p from the "and" node and deletes that node, which takes
// q with it; p and r are deleted after the loop.
DyadicOperator::~DyadicOperator() {
  // Takes the chain of left connectives apart one node at a time, so that
  // no destructor recurses along it.
  Property* l = left_;
  bool chained = left_is_connective_;
  while (chained) {
    auto* d = static_cast<DyadicOperator*>(l);
    // The next left operand and its flag must be read before the node is cut off and deleted.
    l = d->left_;
    chained = d->left_is_connective_;
    // Without this, deleting d would also delete the rest of the chain, which l still points to.
    d->left_ = nullptr;
    // Cleared together with the pointer: the nested destructor would otherwise enter its loop and
    // follow the null left operand.
    d->left_is_connective_ = false;
    delete d;
  }
  delete l;
  delete right_;
}

// The list mixes both kinds of connective: ((p and q) or r) gives the "or" node, then the "and"
// node, whose left operand is p. It has at least one entry, so back() is valid, and its pointers
// are borrowed from the tree.
std::vector<const DyadicOperator*> DyadicOperator::left_spine() const {
  std::vector<const DyadicOperator*> spine;
  const DyadicOperator* d = this;
  for (;;) {
    spine.push_back(d);
    if (!d->left_is_connective_) break;
    d = static_cast<const DyadicOperator*>(d->left_);
  }
  return spine;
}

namespace {

// True when `test` holds for the chain's first left operand and for every
// right operand (bottom up); `any` turns it into: for at least one of them.
template <class Test>
bool along_chain(const std::vector<const DyadicOperator*>& spine, bool any, Test test) {
  // With `any` false the first failing operand ends the walk with false; with `any` true the first
  // passing one ends it with true. Running through all operands gives the opposite answer.
  if (test(spine.back()->left()) == any) return any;
  // The index is unsigned, so it is tested before it is decremented: a spine of 3 visits 2, 1, 0
  // and stops.
  for (size_t i = spine.size(); i-- > 0;) {
    if (test(spine[i]->right()) == any) return any;
  }
  return !any;
}

}  // namespace

std::string DyadicOperator::to_string() const {
  const auto spine = left_spine();
  // One opening parenthesis per connective comes first, since all of them stand before the lowest
  // operand. With two connectives the text grows as "((p", "((p and q)", "((p and q) or r)".
  std::string s(spine.size(), '(');
  s += spine.back()->left_->to_string();
  for (size_t i = spine.size(); i-- > 0;) {
    s += spine[i]->text_operator();
    s += spine[i]->right_->to_string();
    s += ")";
  }
  return s;
}

bool DyadicOperator::is_linear_constraint() const {
  return along_chain(left_spine(), false,
                     [](const Property* p) { return p->is_linear_constraint(); });
}

void DyadicOperator::writes(CellSet& cells) const {
  const auto spine = left_spine();
  spine.back()->left_->writes(cells);
  for (size_t i = spine.size(); i-- > 0;) spine[i]->right_->writes(cells);
}

void DyadicOperator::reads(CellSet& cells) const {
  const auto spine = left_spine();
  spine.back()->left_->reads(cells);
  for (size_t i = spine.size(); i-- > 0;) spine[i]->right_->reads(cells);
}

void DyadicOperator::side_writes(CellSet& cells) const {
  const auto spine = left_spine();
  spine.back()->left_->side_writes(cells);
  for (size_t i = spine.size(); i-- > 0;) spine[i]->right_->side_writes(cells);
}

// The spine's nodes are const, but that does not extend to what their operand pointers point to,
// so the non-const call is allowed here.
void DyadicOperator::add_observers(CTS& model) {
  const auto spine = left_spine();
  spine.back()->left_->add_observers(model);
  for (size_t i = spine.size(); i-- > 0;) spine[i]->right_->add_observers(model);
}

bool DyadicOperator::is_simple() const {
  return along_chain(left_spine(), false, [](const Property* p) { return p->is_simple(); });
}

// One operand that uses cost is enough, unlike the two tests above, which need every operand to
// agree.
bool DyadicOperator::uses_cost() const {
  return along_chain(left_spine(), true, [](const Property* p) { return p->uses_cost(); });
}

namespace {

// The code of a connective's operand as a truth value: a numeric operand
// (any value) is turned into 0 or 1, its flag kept; comparisons and other
// properties give 0 or 1 already.
SProgram truth_code(const Property* operand) {
  SProgram p = operand->generate_code();
  if (operand->is_numeric()) {
    // The first NOT turns 5 into 0 and the second turns that into 1; 0 becomes 1 and then 0 again.
    p.append(Opcode::NOT);
    p.append(Opcode::NOT);
  }
  return p;
}

}  // namespace

// Emits the whole chain as one flat sequence. A jump skips just its own link and lands on the next
// link's jump, which tests the value left there: in ((p and q) or r) a false p skips q, and r is
// still run. The value accumulated so far needs no truth conversion, because a connective already
// yields a truth value.
SProgram DyadicOperator::generate_code() const {
  const auto spine = left_spine();
  SProgram p = truth_code(spine.back()->left_);
  for (size_t i = spine.size(); i-- > 0;) {
    SProgram r = truth_code(spine[i]->right_);
    p.append(spine[i]->jump_opcode());
    // The distance counts this offset word, the right operand's code and the combining opcode:
    // right code of 3 words gives 5. It must be taken before r is moved from on the next line.
    p.append(static_cast<int64_t>(r.size() + 2));
    p.append(std::move(r));
    p.append(spine[i]->combine_opcode());
  }
  return p;
}

namespace {

// Rebuilds a chain bottom up from the copy of its first left operand;
// `copy_right` makes a connective over the copy so far and its right
// operand's copy.
template <class CopyRight>
Property* rebuild_chain(const std::vector<const DyadicOperator*>& spine, Property* first,
                        CopyRight copy_right) {
  Property* acc = first;
  // Each new connective takes over the tree built so far, so acc is the single owner of the
  // finished part at every step.
  for (size_t i = spine.size(); i-- > 0;) acc = copy_right(spine[i], acc);
  return acc;
}

}  // namespace

Property* DyadicOperator::copy(CTS& target) const {
  const auto spine = left_spine();
  return rebuild_chain(spine, spine.back()->left_->copy(target),
                       [&](const DyadicOperator* d, Property* l) {
                         // Calling make on d rather than on this node keeps each link's own class
                         // and line, which matters in chains that mix "and" with "or".
                         return d->make(l, d->right_->copy(target));
                       });
}

Property* DyadicOperator::abstract_copy(CTS& target, const CellSet& kept) const {
  const auto spine = left_spine();
  return rebuild_chain(spine, spine.back()->left_->abstract_copy(target, kept),
                       [&](const DyadicOperator* d, Property* l) -> Property* {
                         Property* r = d->right_->abstract_copy(target, kept);
                         // If both operands are abstracted, the right one is returned still
                         // marked, so the next link up drops it too. With only q abstracted, ((p
                         // and q) or r) becomes (p or r).
                         if (l->is_abstracted()) {
                           delete l;
                           return r;
                         }
                         // Here the left side is known to be kept, so it stands alone for this
                         // link and no connective is made.
                         if (r->is_abstracted()) {
                           delete r;
                           return l;
                         }
                         return d->make(l, r);
                       });
}

Property* DyadicOperator::instantiate(CTS& target, uint32_t index, int64_t value) const {
  const auto spine = left_spine();
  return rebuild_chain(spine, spine.back()->left_->instantiate(target, index, value),
                       [&](const DyadicOperator* d, Property* l) {
                         return d->make(l, d->right_->instantiate(target, index, value));
                       });
}

Property* DyadicOperator::eliminate_references(CTS& target, const Bindings& bindings) const {
  const auto spine = left_spine();
  return rebuild_chain(spine, spine.back()->left_->eliminate_references(target, bindings),
                       [&](const DyadicOperator* d, Property* l) {
                         return d->make(l, d->right_->eliminate_references(target, bindings));
                       });
}

// Applies De Morgan's laws link by link: ((p and q) or r) becomes ((not p or not q) and not r).
// Operands negate themselves, so one that is already a Not loses it instead of gaining another.
Property* DyadicOperator::negate(CTS& target) const {
  const auto spine = left_spine();
  return rebuild_chain(spine, spine.back()->left_->negate(target),
                       [&](const DyadicOperator* d, Property* l) {
                         return d->make_opposite(l, d->right_->negate(target));
                       });
}

And::And(Property* left, Property* right, int line) : DyadicOperator(left, right, line) {}
And::And(SExpression left, SExpression right, int line)
    : DyadicOperator(property_of(left), property_of(right), line) {}

DyadicOperator* And::make(Property* left, Property* right) const {
  return new And(left, right, line());
}
// Only the class changes; the operands must already be negated by the caller.
DyadicOperator* And::make_opposite(Property* left, Property* right) const {
  return new Or(left, right, line());
}
const char* And::text_operator() const { return " and "; }
Opcode And::jump_opcode() const { return Opcode::JZU; }
Opcode And::combine_opcode() const { return Opcode::AND; }

// Follows left operands only while they are "and" nodes, unlike left_spine, because the parts of
// an "or" are not separate conjuncts. For ((p and q) and (r or s)) the result is the sets of p and
// of q, then one set for r and s together.
std::list<CellSet> And::conjunct_reads() const {
  std::vector<const And*> spine;
  for (const And* a = this; a != nullptr; a = dynamic_cast<const And*>(a->left_)) {
    spine.push_back(a);
  }
  std::list<CellSet> sets = spine.back()->left_->conjunct_reads();
  for (size_t i = spine.size(); i-- > 0;) {
    // A right operand that is itself an "and" contributes several sets. Splicing moves the list
    // nodes across without copying the sets.
    sets.splice(sets.end(), spine[i]->right_->conjunct_reads());
  }
  return sets;
}

Or::Or(Property* left, Property* right, int line) : DyadicOperator(left, right, line) {}
Or::Or(SExpression left, SExpression right, int line)
    : DyadicOperator(property_of(left), property_of(right), line) {}

DyadicOperator* Or::make(Property* left, Property* right) const {
  return new Or(left, right, line());
}
DyadicOperator* Or::make_opposite(Property* left, Property* right) const {
  return new And(left, right, line());
}
const char* Or::text_operator() const { return " or "; }
Opcode Or::jump_opcode() const { return Opcode::JNZU; }
Opcode Or::combine_opcode() const { return Opcode::OR; }

// --- State predicates

namespace {

// Lays out the opcode followed by its operand words in the order given; whatever reads the code
// must take them in that same order.
SProgram with_operands(Opcode op, std::initializer_list<int64_t> operands) {
  SProgram p(op);
  for (int64_t w : operands) p.append(w);
  return p;
}

}  // namespace

// This predicate has no fields of its own, so the cells to keep, the index and value, and the
// bindings have nothing to act on, and each transformation is a plain copy.
std::string Deadlock::to_string() const { return "deadlock"; }
SProgram Deadlock::generate_code() const { return SProgram(Opcode::DEADLOCK); }
Deadlock* Deadlock::copy(CTS&) const { return new Deadlock(line()); }
Deadlock* Deadlock::abstract_copy(CTS&, const CellSet&) const { return new Deadlock(line()); }
Deadlock* Deadlock::instantiate(CTS&, uint32_t, int64_t) const { return new Deadlock(line()); }
Deadlock* Deadlock::eliminate_references(CTS&, const Bindings&) const {
  return new Deadlock(line());
}

std::string Bounded::to_string() const { return "bounded (" + std::to_string(bound_) + ")"; }
SProgram Bounded::generate_code() const { return with_operands(Opcode::BOUNDED, {bound_}); }
Bounded* Bounded::copy(CTS&) const { return new Bounded(bound_, line()); }
Bounded* Bounded::abstract_copy(CTS&, const CellSet&) const { return new Bounded(bound_, line()); }
Bounded* Bounded::instantiate(CTS&, uint32_t, int64_t) const { return new Bounded(bound_, line()); }
Bounded* Bounded::eliminate_references(CTS&, const Bindings&) const {
  return new Bounded(bound_, line());
}

std::string Steps::to_string() const {
  return std::string("#") + (strict_ ? " < " : " <= ") + std::to_string(steps_);
}
SProgram Steps::generate_code() const {
  // Strictness travels as a second word: "# < 5" compiles to STEPS, 5, 1 and "# <= 5" to STEPS, 5,
  // 0.
  return with_operands(Opcode::STEPS, {steps_, strict_ ? 1 : 0});
}
Steps* Steps::copy(CTS&) const { return new Steps(steps_, strict_, line()); }
Steps* Steps::abstract_copy(CTS&, const CellSet&) const {
  return new Steps(steps_, strict_, line());
}
Steps* Steps::instantiate(CTS&, uint32_t, int64_t) const {
  return new Steps(steps_, strict_, line());
}
Steps* Steps::eliminate_references(CTS&, const Bindings&) const {
  return new Steps(steps_, strict_, line());
}

CostLimit::CostLimit(SExpression bound, bool strict, int line)
    : SimpleProperty(line), bound_(bound), strict_(strict) {}
// The limit owns the bound's node and releases it here, so every copy must be given a bound of its
// own and never this handle.
CostLimit::~CostLimit() { bound_.clear(); }

std::string CostLimit::to_string() const {
  // Tested first so that a limit without a bound prints nothing at all, not even the comparison.
  if (bound_.is_null()) return "";
  return std::string("cost") + (strict_ ? " < " : " <= ") + bound_.to_string();
}

// Passed upwards by Not and the connectives, so a single cost limit marks the whole formula around
// it.
bool CostLimit::uses_cost() const { return true; }
CostLimit* CostLimit::copy(CTS& target) const {
  return new CostLimit(bound_.copy(target), strict_, line());
}
CostLimit* CostLimit::abstract_copy(CTS& target, const CellSet& kept) const {
  return new CostLimit(bound_.abstract_copy(target, kept), strict_, line());
}
CostLimit* CostLimit::instantiate(CTS& target, uint32_t index, int64_t value) const {
  return new CostLimit(bound_.instantiate(target, index, value), strict_, line());
}
CostLimit* CostLimit::eliminate_references(CTS& target, const Bindings& bindings) const {
  return new CostLimit(bound_.eliminate_references(target, bindings), strict_, line());
}

// The trailing blank is part of the text, so a connective printed after it shows two blanks.
std::string SCBad::to_string() const { return "safety_control_deadlock "; }
SProgram SCBad::generate_code() const { return SProgram(Opcode::SCBAD); }
SCBad* SCBad::copy(CTS&) const { return new SCBad(line()); }
SCBad* SCBad::abstract_copy(CTS&, const CellSet&) const { return new SCBad(line()); }
SCBad* SCBad::instantiate(CTS&, uint32_t, int64_t) const { return new SCBad(line()); }
SCBad* SCBad::eliminate_references(CTS&, const Bindings&) const { return new SCBad(line()); }

std::string FiredTransition::to_string() const { return transition_->name(); }
void FiredTransition::add_observers(CTS&) {}
SProgram FiredTransition::generate_code() const {
  // The id is fixed into the code here, so the code fits only the model that this transition
  // belongs to.
  return with_operands(Opcode::FIRED, {int64_t{transition_->id()}});
}
// The transition standing for this one in `target` (found by name; a
// placeholder that never fires when the target lacks it): a copy must not
// point into the source model, which may be deleted first.
const Transition* FiredTransition::transition_in(const CTS& target) const {
  return target.counterpart(*transition_);
}
// All four transformations look the transition up in the target, even where the predicate itself
// does not change, because the pointer is borrowed and must belong to the model the new node is
// made for.
FiredTransition* FiredTransition::copy(CTS& target) const {
  return new FiredTransition(transition_in(target), line());
}
FiredTransition* FiredTransition::abstract_copy(CTS& target, const CellSet&) const {
  return new FiredTransition(transition_in(target), line());
}
FiredTransition* FiredTransition::instantiate(CTS& target, uint32_t, int64_t) const {
  return new FiredTransition(transition_in(target), line());
}
FiredTransition* FiredTransition::eliminate_references(CTS& target, const Bindings&) const {
  return new FiredTransition(transition_in(target), line());
}

}  // namespace property
}  // namespace tivak
