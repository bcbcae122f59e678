#pragma once
// PassedCostPieces: the passed list of the least-cost search over split
// cost classes (CVSClassSp). Every node it meets has one cost piece on its
// own firing domain (CVSCiterator hands out one class per piece), so a
// stored node is a pair (domain E, expression e_E) per discrete key.
//
// A node (D, e) is covered when every valuation x of D lies in the domain
// of some stored node whose expression at x is at most e(x): the stored
// nodes then reach each of its states at no higher cost, and so every
// state after it. Covering by one stored node (E includes D, e_E <= e on
// D) is the case where one piece suffices; the pieces of a firing split a
// domain along the bounds that bind, so a class met again along another
// path often straddles several stored pieces and only their union covers
// it (each on the part where it is no dearer). The test subtracts from D
// the parts where some stored node is no dearer and answers covered when
// nothing is left. A new node that is stored supersedes the stored nodes
// whose domains it includes at no higher cost on them; their nodes, when
// still waiting, are unqueued and released, as the reverse-inclusion list
// does. Nothing is superseded by a node that is covered: the nodes that
// cover it may be among them.
//
// The subtraction stops (and the node counts as not covered, which is
// sound: it is stored and explored) once what is left of D takes more
// than a fixed number of zones.
//
// Ownership: the list owns its keys and entries; an entry refers to its
// node without owning it (RIncStorage links), the node clearing the link
// when it is freed.

#include <cstdint>
#include <memory>
#include <vector>

#include "numeric/dbm.hpp"
#include "numeric/linear_expression.hpp"
#include "states/key_table.hpp"
#include "states/passed_list.hpp"
#include "states/storage.hpp"

namespace tivak {

class CVSClassSp;

class PassedCostPieces : public PassedList {
 public:
  PassedCostPieces(WaitingList& waiting, uint32_t key_length);
  ~PassedCostPieces() override;
  // 0 new (stored), 1 covered; the node is a CVSClassSp with one piece.
  int put(PWNode* node) override;
  bool covers(const PWNode& node) const override;
  void print_statistics() const override;

  // Nodes found covered only by several stored nodes together, over the
  // list's life (tests).
  uint64_t covered_jointly() const { return jointly_; }

  // The most zones the rest of a domain may take while the stored nodes
  // are subtracted from it.
  static constexpr size_t max_rest = 32;

 private:
  struct Entry;
  using Chain = std::vector<std::unique_ptr<Entry>>;
  // Scans the chain for n: true when covered; otherwise the positions of
  // the entries that n supersedes are in `superseded` (when not null).
  bool scan(const Chain& chain, const CVSClassSp& n, std::vector<size_t>* superseded) const;

  KeyTable<uint32_t> table_;
  std::vector<Chain> chains_;
  WaitingList* waiting_;
  uint64_t puts_ = 0;
  mutable uint64_t jointly_ = 0;
  std::vector<size_t> superseded_;
  // Scratch of scan: the node's coefficients, a difference of two
  // expressions, the common part of two domains.
  mutable std::vector<int> mine_, work_;
  mutable DBM part_{1};
};

}  // namespace tivak
