#include "cost/cvsclass_sp_passed.hpp"

#include <cassert>
#include <iostream>

#include "cost/cvsclass_sp.hpp"
#include "numeric/dbm_union.hpp"
#include "states/waiting_list.hpp"

namespace tivak {

namespace {

const Avalue zero(0);

}  // namespace

// A stored node: a copy of its domain and the coefficients and constant of
// its expression (integer coefficients, index 0 unused).
struct PassedCostPieces::Entry : RIncStorage {
  Entry(CVSClassSp& node, const LinearExpression& cost)
      : RIncStorage(&node), domain(node.domain()), coefficients(domain.dimension()),
        constant(cost.constant()) {
    cost.get_coefficients(domain.dimension(), coefficients.data());
  }
  // The list asks its own questions (scan); these serve nobody.
  bool contains(const PWNode&) const override { return false; }
  bool is_contained_in(const PWNode&) const override { return false; }

  DBM domain;
  std::vector<int> coefficients;
  Avalue constant;
};

PassedCostPieces::PassedCostPieces(WaitingList& waiting, uint32_t key_length)
    : PassedList(false), table_(key_length), waiting_(&waiting) {}

PassedCostPieces::~PassedCostPieces() = default;

namespace {

// The value of a - b (a and b of one dimension) at one corner of a closed,
// non-empty region: each variable at its lower bound (`upper` false) or at
// its upper bound (`upper` true, infinite bounds skip the corner). False
// when that value is below 0 (the epsilon parts aside), so a >= b fails
// near it in the region; true otherwise, which proves nothing.
bool corner_not_below(const DBM& region, bool upper, const std::vector<int>& a, const Avalue& ka,
                      const std::vector<int>& b, const Avalue& kb) {
  const Avalue k = ka - kb;
  if (k.is_infinite()) return true;
  __int128 s = 0;
  for (size_t i = 1; i < a.size(); ++i) {
    const int c = a[i] - b[i];
    if (c == 0) continue;
    const time_bound x = upper ? region(unsigned(i), 0) : region(0, unsigned(i));
    if (!x.is_finite()) return true;
    s += __int128(c) * (upper ? x.value() : -x.value());
  }
  return s * k.denominator() + k.numerator() >= 0;
}

// a >= b on the region's bounding box, which proves it on the region: each
// term of a - b at the bound of its variable that makes it least. False
// proves nothing.
bool box_not_below(const DBM& region, const std::vector<int>& a, const Avalue& ka,
                   const std::vector<int>& b, const Avalue& kb) {
  const Avalue k = ka - kb;
  if (k.is_infinite()) return false;
  __int128 s = 0;
  for (size_t i = 1; i < a.size(); ++i) {
    const int c = a[i] - b[i];
    if (c == 0) continue;
    const time_bound x = c > 0 ? region(0, unsigned(i)) : region(unsigned(i), 0);
    if (!x.is_finite()) return false;
    s += __int128(c) * (c > 0 ? -x.value() : x.value());
  }
  // The infimum of the terms is at least s; an epsilon part of the region's
  // bounds only raises it.
  const __int128 v = s * k.denominator() + k.numerator();
  const bool just_below = k.has_epsilon() && k < Avalue(k.numerator(), 0, 0, k.denominator());
  return v > 0 || (v == 0 && !just_below);
}

// a >= b everywhere on the closed, non-empty region: two corners and the
// bounding box first, then the infimum of a - b (its coefficients written
// into `work`).
bool not_below(const DBM& region, const std::vector<int>& a, const Avalue& ka,
               const std::vector<int>& b, const Avalue& kb, std::vector<int>& work) {
  if (!corner_not_below(region, false, a, ka, b, kb) ||
      !corner_not_below(region, true, a, ka, b, kb))
    return false;
  if (box_not_below(region, a, ka, b, kb)) return true;
  const size_t n = a.size();
  for (size_t i = 0; i < n; ++i) work[i] = a[i] - b[i];
  return region.minimize_coefficients(work.data()) + (ka - kb) >= zero;
}

}  // namespace

bool PassedCostPieces::scan(const Chain& chain, const CVSClassSp& n,
                            std::vector<size_t>* superseded) const {
  const DBM& D = n.domain();
  const unsigned dim = D.dimension();
  const LinearExpression& cost = n.pieces().front().cost;
  std::vector<int>& mine = mine_;
  std::vector<int>& work = work_;
  mine.resize(dim);
  work.resize(dim);
  cost.get_coefficients(dim, mine.data());
  const Avalue constant = cost.constant();
  // What is left of D once the parts where a stored node is no dearer
  // are taken out; built at the first such part.
  std::unique_ptr<DBMUnion> rest;
  bool given_up = false;
  DBM& part = part_;
  for (size_t k = 0; k < chain.size(); ++k) {
    const Entry& s = *chain[k];
    const DBM& E = s.domain;
    const DBMRelation r = E.inclusion(D);
    const DBM* within = nullptr;
    if (r == DBM_EQUAL || r == DBM_INCLUDES) {
      // e_E <= e on D: one stored node covers it.
      if (not_below(D, mine, constant, s.coefficients, s.constant, work)) return true;
      if (r == DBM_EQUAL && superseded != nullptr &&
          not_below(D, s.coefficients, s.constant, mine, constant, work))
        superseded->push_back(k);
      continue;
    }
    if (r == DBM_INCLUDED) {
      if (superseded != nullptr &&
          not_below(E, s.coefficients, s.constant, mine, constant, work)) {
        superseded->push_back(k);
        continue;
      }
      within = &E;
    } else {
      if (given_up || E.surely_disjoint(D)) continue;
      part = E;
      part.intersect(D);
      if (part.is_empty()) continue;
      within = &part;
    }
    if (given_up) continue;
    // e_E <= e on the common part: that part of D is covered.
    if (!not_below(*within, mine, constant, s.coefficients, s.constant, work)) continue;
    if (rest == nullptr) rest = std::make_unique<DBMUnion>(D);
    rest->subtract(*within);
    if (rest->is_empty()) {
      ++jointly_;
      return true;
    }
    if (rest->size() > max_rest) given_up = true;
  }
  return false;
}

int PassedCostPieces::put(PWNode* node) {
  assert(node->key_size() == table_.key_length());
  auto& n = static_cast<CVSClassSp&>(*node);
  assert(n.pieces().size() == 1 && !n.pieces().front().region);
  ++puts_;
  const uint64_t h = key_hash(n.key_bytes(), table_.key_length());
  uint32_t e = table_.find(h, n.key_bytes());
  if (e == KeyTable<uint32_t>::npos) {
    e = table_.insert(h, n.key_bytes(), uint32_t(chains_.size()));
    chains_.emplace_back();
  }
  Chain& chain = chains_[table_[e].value];
  superseded_.clear();
  if (scan(chain, n, &superseded_)) return 1;
  // Superseded entries go, their waiting nodes with them; the order of the
  // others is kept.
  size_t next = 0, out = 0;
  for (size_t k = 0; k < chain.size(); ++k) {
    if (next < superseded_.size() && superseded_[next] == k) {
      ++next;
      PWNode* m = chain[k]->node();
      const bool unqueued = m != nullptr && waiting_->remove(m);
      chain[k].reset();
      if (unqueued) m->release();
      continue;
    }
    if (out != k) chain[out] = std::move(chain[k]);
    ++out;
  }
  chain.resize(out);
  chain.push_back(std::make_unique<Entry>(n, n.pieces().front().cost));
  return 0;
}

bool PassedCostPieces::covers(const PWNode& node) const {
  const auto& n = static_cast<const CVSClassSp&>(node);
  const uint32_t e = table_.find(key_hash(n.key_bytes(), table_.key_length()), n.key_bytes());
  if (e == KeyTable<uint32_t>::npos) return false;
  return scan(chains_[table_[e].value], n, nullptr);
}

void PassedCostPieces::print_statistics() const {
  std::cout << "Number of nodes in passed list (markings): " << table_.size() << '\n'
            << "Number of generated symbolic states: " << puts_ << '\n';
}

}  // namespace tivak
