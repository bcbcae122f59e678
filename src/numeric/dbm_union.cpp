#include "numeric/dbm_union.hpp"

#include <utility>

namespace tivak {

UnionScanCounts union_scan_counts;

DBMUnion::DBMUnion(unsigned dim) : dim_(dim) {}

DBMUnion::DBMUnion(const DBM& d) : dim_(d.dimension()) {
  members_.push_back(std::make_unique<DBM>(d));
}

DBMUnion::DBMUnion(const DBMUnion& u) : dim_(u.dim_) {
  for (const auto& m : u.members_) members_.push_back(std::make_unique<DBM>(*m));
}

DBMUnion& DBMUnion::operator=(const DBMUnion& u) {
  if (this == &u) return *this;
  dim_ = u.dim_;
  members_.clear();
  for (const auto& m : u.members_) members_.push_back(std::make_unique<DBM>(*m));
  return *this;
}

// --- adding -------------------------------------------------------------------

void DBMUnion::append(const DBM& d) {
  dim_ = d.dimension();
  members_.push_back(std::make_unique<DBM>(d));
}

void DBMUnion::append(DBM&& d) {
  dim_ = d.dimension();
  members_.push_back(std::make_unique<DBM>(std::move(d)));
}

bool DBMUnion::add_reduce(const DBM& d) {
  dim_ = d.dimension();
  if (d.is_empty()) return false;
  // Nothing changes before the first member that is not incomparable, so
  // a d that lies in a member is answered without a copy.
  ++union_scan_counts.additions;
  auto it = members_.begin();
  DBMRelation r = DBM_INCOMPARABLE;
  for (; it != members_.end(); ++it) {
    ++union_scan_counts.relations;
    r = d.relation(**it);
    if (r != DBM_INCOMPARABLE) break;
  }
  if (r == DBM_EQUAL || r == DBM_INCLUDED) return false;
  return reduce_from(std::make_unique<DBM>(d), it, r);
}

bool DBMUnion::add_reduce(std::unique_ptr<DBM> d) {
  dim_ = d->dimension();
  if (d->is_empty()) return false;
  ++union_scan_counts.additions;
  union_scan_counts.relations += !members_.empty();
  const auto it = members_.begin();
  const DBMRelation r = it == members_.end() ? DBM_INCOMPARABLE : d->relation(**it);
  return reduce_from(std::move(d), it, r);
}

bool DBMUnion::reduce_from(std::unique_ptr<DBM> d, Members::iterator from, DBMRelation known) {
  bool result = true;
  // Hulls made during the scan go back through the whole procedure, so a
  // merge can trigger further merges.
  Members work;
  work.push_back(std::move(d));
  bool first = true;
  while (!work.empty()) {
    std::unique_ptr<DBM> cur = std::move(work.front());
    work.pop_front();
    union_scan_counts.merged += !first;
    bool merged = false;
    for (auto it = first ? from : members_.begin(); it != members_.end();) {
      union_scan_counts.relations += !first;
      const DBMRelation r = first ? known : cur->relation(**it);
      first = false;
      switch (r) {
        case DBM_INCLUDES:
          it = members_.erase(it);
          break;
        case DBM_CONVEX_UNION: {
          (*it)->hull_assign(*cur);
          auto next = std::next(it);
          work.splice(work.end(), members_, it);
          it = next;
          merged = true;
          break;
        }
        case DBM_EQUAL:
        case DBM_INCLUDED:
          result = false;
          merged = true;
          it = members_.end();
          break;
        case DBM_INCOMPARABLE:
          ++it;
          break;
      }
    }
    first = false;
    if (!merged) members_.push_back(std::move(cur));
  }
  return result;
}

void DBMUnion::add_union(const DBMUnion& u) {
  // u may be this union: walk a snapshot of its members.
  if (&u == this) {
    const DBMUnion copy(u);
    add_union(copy);
    return;
  }
  for (const auto& m : u.members_) add_reduce(*m);
}

void DBMUnion::reduce() {
  const size_t n = members_.size();
  for (size_t t = 0; t < n; ++t) {
    std::unique_ptr<DBM> m = std::move(members_.front());
    members_.pop_front();
    add_reduce(std::move(m));
  }
}

// --- set operations ---------------------------------------------------------------

bool DBMUnion::contains_dbm(const DBM& d) const {
  DBMUnion rest(d);
  for (const auto& m : members_) {
    rest.intersect(m->complement());
    if (rest.is_empty()) break;
  }
  return rest.is_empty();
}

bool DBMUnion::contains(const DBMUnion& u) const {
  for (const auto& m : u.members_)
    if (!contains_dbm(*m)) return false;
  return true;
}

void DBMUnion::intersect(const DBMUnion& u) {
  DBMUnion p(dim_);
  // One matrix serves the pairwise intersections until one is kept.
  std::unique_ptr<DBM> c;
  for (const auto& a : members_) {
    for (const auto& b : u.members_) {
      if (c)
        *c = *a;
      else
        c = std::make_unique<DBM>(*a);
      c->intersect(*b);
      if (!c->is_empty()) p.add_reduce(std::move(c));
    }
  }
  members_ = std::move(p.members_);
}

DBMUnion DBMUnion::complement(const DBMUnion& u) {
  DBMUnion r(DBM(u.dim_));
  for (const auto& m : u.members_) {
    r.intersect(m->complement());
    // Nothing left: further intersections keep it so.
    if (r.is_empty()) break;
  }
  return r;
}

DBMUnion DBMUnion::remove_clocks(const DBMUnion& u, const std::vector<unsigned>& clocks) {
  DBMUnion r(u.dim_ - unsigned(clocks.size()));
  for (const auto& m : u.members_) r.add_reduce(std::make_unique<DBM>(m->remove_clocks(clocks)));
  return r;
}

DBMUnion DBMUnion::universal_projection(const DBMUnion& U, const std::vector<unsigned>& clocks,
                                        const DBMUnion& D) {
  DBMUnion outside = complement(U);
  outside.intersect(D);
  DBMUnion r = complement(remove_clocks(outside, clocks));
  r.intersect(remove_clocks(D, clocks));
  return r;
}

namespace {

// Time predecessors of G avoiding the convex B (at most one member): the
// past of G minus the past of B, together with the past of the part of G
// that lies in the past of B but not in B.
DBMUnion safe_past_convex(const DBMUnion& G, const DBMUnion& B) {
  DBMUnion r(G);
  r.down();
  DBMUnion s(B);
  s.down();
  r.intersect(DBMUnion::complement(s));
  s.intersect(G);
  s.intersect(DBMUnion::complement(B));
  s.down();
  r.add_union(s);
  return r;
}

}  // namespace

DBMUnion DBMUnion::safe_time_predecessor(const DBMUnion& G, const DBMUnion& B) {
  if (B.size() <= 1) return safe_past_convex(G, B);
  // With several bad zones the construction above may let time cross one
  // bad zone on its way to the part of G beyond it. For one convex goal
  // zone, the delays that reach it form an interval and those that avoid
  // each bad zone form a prefix, so avoiding all of them is the
  // intersection of avoiding each; the goal zones are then united.
  DBMUnion r(G.dim_);
  for (const auto& g : G.members_) {
    const DBMUnion goal(*g);
    DBMUnion w(G.dim_);
    bool first = true;
    for (const auto& b : B.members_) {
      const DBMUnion p = safe_past_convex(goal, DBMUnion(*b));
      if (first)
        w = p;
      else
        w.intersect(p);
      first = false;
      if (w.is_empty()) break;
    }
    r.add_union(w);
  }
  return r;
}

// --- element-wise ---------------------------------------------------------------------

void DBMUnion::constrain(unsigned i, unsigned j, time_bound b) {
  for (auto it = members_.begin(); it != members_.end();) {
    (*it)->constrain(i, j, b);
    if ((*it)->is_empty())
      it = members_.erase(it);
    else
      ++it;
  }
}

void DBMUnion::up() {
  for (auto& m : members_) m->up();
}

void DBMUnion::down() {
  for (auto& m : members_) m->down();
}

void DBMUnion::reset(unsigned k) {
  for (auto& m : members_) m->reset(k);
}

void DBMUnion::abstract_time() {
  for (auto& m : members_) m->abstract_time();
}

void DBMUnion::unconstrain_clock(unsigned k) {
  for (auto& m : members_) m->unconstrain_clock(k);
}

void DBMUnion::extrapolate(int M) {
  for (auto& m : members_) m->extrapolate(M);
}

void DBMUnion::remap(const int* map, unsigned m) {
  dim_ = m;
  for (auto& d : members_) d->remap(map, m);
}

bool DBMUnion::lower_bounds_allow_zero() const {
  for (const auto& m : members_)
    if (m->lower_bounds_allow_zero()) return true;
  return false;
}

void DBMUnion::rebase(unsigned k) {
  std::vector<time_bound> up(dim_), lo(dim_);
  for (auto& d : members_) {
    const unsigned n = d->dimension();
    DBM& m = *d;
    for (unsigned i = 1; i < n; ++i) {
      up[i] = m(0, i);
      lo[i] = m(i, 0);
      m(0, i) = time_bound::infinity;
      m(i, 0) = time_bound::infinity;
    }
    for (unsigned i = 1; i < n; ++i) {
      if (i == k) continue;
      m.constrain(i, k, lo[i]);
      m.constrain(k, i, up[i]);
    }
  }
}

// --- text -----------------------------------------------------------------------------

std::string DBMUnion::to_string() const {
  if (members_.empty()) return "false";
  return to_string_labels(dbm_clock_names(dim_));
}

std::string DBMUnion::to_string_labels(const std::vector<std::string>& names) const {
  if (dim_ == 0) return "false";
  if (dim_ == 1) return "true";
  std::string s;
  bool first = true;
  for (const auto& m : members_) {
    if (!first) s += "\nor\n";
    first = false;
    s += m->to_string_labels(names);
  }
  return s;
}

}  // namespace tivak
