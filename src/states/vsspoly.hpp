#pragma once
// VSSPoly: the common base of the symbolic states whose time part is a
// polyhedron: the state classes with stopwatches (VSCPoly), the parametric
// classes (VSCPar) and the zones held as polyhedra (VSZPoly, VSZPar). It
// adds to a discrete state (VSState) one Polyhedron and settles what does
// not depend on what its variables mean: comparison in the passed lists,
// the passed list and storages a search uses, the refusal of equality
// convergence, winning parts of graph nodes, the firability test read off
// a firability result, and the text. It builds no successor.
//
// Layout: dimension i < P is the i-th unfixed parameter of the model (its
// poly index), dimension P + k the variable of the k-th enabled transition
// (enabled-list order). The subclasses give the variables their meaning (a
// remaining firing delay in the classes, a clock in the zones). States of
// one discrete key have one enabled list, hence one layout.
//
// Ownership: a state owns its polyhedron; it is copied, never shared,
// between states. Storages keep their own copies. Comparisons read the
// states' convergence polyhedra by reference: the state's own polyhedron,
// or a cached convergence copy of the parametric classes.
//
// The shared helpers at the end (speeds, index maps, parametric results and
// parameter domains) are non-virtual; the subclasses' pipeline steps are
// virtual so that the parametric and cost classes can replace them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "numeric/linear_expression.hpp"
#include "numeric/polyhedron.hpp"
#include "states/discrete_storage.hpp"
#include "states/vsstate.hpp"

namespace tivak {

class VSSPoly : public VSState {
 public:
  // The initial discrete state; the universe polyhedron of dimension P + N.
  explicit VSSPoly(const JobSettings& job);
  // The discrete successor by the parent's enabled transition at
  // `position`; the polyhedron is a copy of the parent's, still in the
  // parent's layout (the subclass constrains and remaps it).
  VSSPoly(VSSPoly& parent, uint32_t position);
  // The discrete copy that runs `instruction`; the polyhedron is the
  // source's, in the source's layout.
  VSSPoly(const VSSPoly& source, const Instruction& instruction);
  VSSPoly(const VSSPoly& source);
  VSSPoly& operator=(const VSSPoly&) = delete;
  ~VSSPoly() override;

  const Polyhedron& polyhedron() const { return poly_; }
  // Number of parameter dimensions (the model's unfixed parameters).
  uint32_t nparams() const { return nparams_; }

  // The polyhedron the passed lists and storages compare: this state's own
  // unless a subclass keeps a convergence copy (VSCPar with "ihc", "bnc").
  virtual const Polyhedron& convergence_polyhedron() const { return poly_; }

  // --- PWNode entries --------------------------------------------------------
  bool key_less(const PWNode& other) const override;
  // Same discrete part and powerset-equal convergence polyhedra (two
  // decompositions of one point set differ).
  bool equals(const PWNode& other) const override;
  // 2 for different discrete parts or when the other's polyhedron does not
  // contain this one's; 1 strictly included; 0 mutual inclusion.
  int compare(const PWNode& other) const override;
  // Same discrete part and disjunct-wise inclusion.
  bool contains(const PWNode& other) const override;
  bool empty() const override { return poly_.is_empty(); }
  // "off" gives no list, "rinc" the reverse-inclusion list, every other
  // method the merge list (never the equality lists, costs or not).
  PassedList* init_passed(WaitingList& waiting, uint32_t key_length,
                          bool check_ancestors) const override;
  RIncStorage* rinc_storage() override;
  MergeStorage* merge_storage() const override;
  // Fatal: "Equality convergence not available with polyhedra".
  EqStorage* eq_storage() const override;
  // The discrete key followed by the matrix of the DBM that the parameter
  // abstraction of the polyhedron gives.
  std::unique_ptr<uint8_t[]> abstract_key(const std::vector<bool>& has_lower,
                                          const std::vector<bool>& has_upper,
                                          const std::vector<int32_t>& lower,
                                          const std::vector<int32_t>& upper,
                                          uint32_t& length) const override;
  void init_winning(GraphNode& node, bool goal) const override;
  void init_gn(GraphNode& node) const override;
  void merge_winning(GraphNode& node, GraphNode& other) const override;
  bool is_winning(const GraphNode& node) const override;
  PassedGN* init_passed_gn(WaitingGN& forward, WaitingGN& backward) const override;

  // --- PState entries ----------------------------------------------------------
  // The Boolean "firability is not false" of the enabled transition of that
  // index (false when it is not enabled). The parametric states override
  // it with the parameter projection.
  PResult* fire_constraint(uint32_t index) override;

  // --- discrete-state entries ----------------------------------------------------
  // The firability result of the position (through the table) is not false.
  bool firable_noallow(uint32_t position) override;
  // The discrete text, a line break, then the polyhedron named by the
  // parameters and the enabled transitions.
  std::string to_string() const override;

  // --- helpers of the representations (non-virtual) --------------------------------
  // Integer speed of the transition on the memory (1 without a speed); a
  // negative one, or one beyond 32 bits, ends the run (Transition::speed_value).
  int32_t speed(const Transition& transition, uint8_t* memory) const;
  // The index maps of a successor or copy of `parent` by the parent's
  // position f (f equal to the parent's count: a copy). map has P + N +
  // extra entries (this state's dimensions), parent_map P + M + extra (the
  // parent's), filled in the copy case only when the parent has a parent.
  // A map entry equal to the parent's dimension count is a fresh
  // dimension; extra trailing dimensions are carried over.
  void fill_maps(const VSSPoly& parent, uint32_t f, unsigned* map, unsigned* parent_map,
                 unsigned extra) const;
  // Whether this copy's position k (parent dimension r = map[P + k]) takes
  // a fresh variable: r is the parent's dimension count, or, in the copy
  // case, the parent has no parent or its own variable r was fresh.
  bool is_fresh(const VSSPoly& parent, uint32_t f, const unsigned* map, const unsigned* parent_map,
                unsigned k, unsigned extra) const;
  // A reusable array of at least n unsigned entries.
  static unsigned* map_buffer(size_t n);
  // The transition's interval holds no date on the memory, whatever the
  // parameters: it then cannot fire and sets no deadline. Bounds that
  // depend on parameters are left to the parameter domain.
  bool interval_empty(const Transition& t, uint8_t* memory) const;

 protected:
  // Adds d * x_v - e = 0; true when the polyhedron stays non-empty.
  bool fix_variable(unsigned v, const LinearExpression& e, int32_t d);

  // --- parametric helpers --------------------------------------------------------
  // The polyhedron projected on the P parameter dimensions.
  Polyhedron parameter_projection(const Polyhedron& p) const;
  // The parametric reachability condition (projection of the polyhedron).
  PResult& parametric_rc();
  // The parameter projection of the firability result of the enabled
  // transition of that index; the empty constraint when not enabled.
  PResult* parametric_fire_constraint(uint32_t index);
  // The admissible parameter domain of an initial state: non-negative
  // parameters with integer parameters or "ihc"; for every transition of
  // the model L >= 0 and, with an upper bound, L - U < 0 when an end is open
  // and `strict_when_open`, L - U <= 0 otherwise; the model's parameter
  // constraint.
  void add_parameter_domain(bool strict_when_open);
  // The restriction to r's parameter valuations: in place with "restrict"
  // (not "new", `in_place` set), otherwise only the test. True when what is
  // left is empty. Drops the cached condition.
  bool restrict_parameters(const PResult& r, bool& in_place);
  // The linear form of a bound or date over the parameters.
  LinearExpression linear_form(const SExpression& e, uint8_t* memory) const;
  // The enabled transition at that position may fire somewhere in this
  // state: its allow condition holds, it runs (speed not 0) and its
  // interval may hold a date.
  bool may_fire(uint32_t position);
  // The result that `q` (this state's layout) is not empty: its parameter
  // projection over parameters, else a truth value.
  PResult* nonempty_result(const Polyhedron& q) const;

  uint32_t nparams_;
  Polyhedron poly_;
};

// --- storages ------------------------------------------------------------------------

class VSSPolyMergeStorage : public VSStateMergeStorage {
 public:
  explicit VSSPolyMergeStorage(const VSSPoly& state);
  // Adds the node's polyhedron to the stored one (merging unless
  // "poly_reduction" is off); true when the node's convergence polyhedron,
  // cut to the restriction when one is given, was not covered.
  bool addr(PWNode& node, const PResult* restriction) override;
  // The stored polyhedron contains the node's convergence polyhedron.
  bool covers(const PWNode& node) const override;
  uint32_t size() const override { return poly_.size(); }

 private:
  Polyhedron poly_;
};

class VSSPolyRIncStorage : public VSStateRIncStorage {
 public:
  explicit VSSPolyRIncStorage(VSSPoly& state);
  bool contains(const PWNode& node) const override;
  bool is_contained_in(const PWNode& node) const override;

 private:
  Polyhedron poly_;
};

// The inclusion storage that also orders costs: covered means included and
// of greater or equal cost.
class VSSPolyCostStorage : public VSSPolyRIncStorage {
 public:
  explicit VSSPolyCostStorage(VSSPoly& state);
  bool contains(const PWNode& node) const override;
  bool is_contained_in(const PWNode& node) const override;

 private:
  Avalue cost_;
};

}  // namespace tivak
