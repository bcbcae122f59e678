/*
 * Runs the tivak binary on a model text and turns what it prints into values that can be compared
 * or replayed. The path starts at run_tivak, whose captured output split_answers cuts into one
 * Answer per check; result lines then suit read_constraint and same_set, and a trace suits
 * firing_sequence or rational_sequence. The functions share no state, and the answer and
 * constraint readers return false with a reason when a line does not fit. firing_sequence comes
 * before scaled_declarations, because the scale it computes is the one the model's intervals must
 * be multiplied by.
 */
#include "agreement/runner.hpp"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "numeric/linear_expression.hpp"

namespace agreement {

// Empty lines inside the text are kept, and split_answers needs them to see where a result ends. A
// final line end adds no extra entry, and an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

namespace {

// A file that cannot be opened reads as "", the same as an empty one.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A text of blanks only is handled apart, since substr would throw on npos.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

long gcd(long a, long b) {
  while (b != 0) {
    long t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Linear constraint under construction: coefficient per parameter and a
// constant, read as  sum coef[i] * name_i + constant.
struct Linear {
  // One coefficient per parameter, in the order of the names. It must be sized before read_side,
  // which indexes it without growing it.
  std::vector<long> coef;
  long constant = 0;
};

// Reads "2*a - b + 3" (one side of a printed constraint) into `into`, each
// term multiplied by `sign`.
bool read_side(const std::string& s, const std::vector<std::string>& names, long sign,
               Linear& into) {
  // Terms are added to what `into` already holds, so reading the left side with sign 1 and the
  // right side with -1 brings everything to the left: "3*b = 2*a + 1" becomes -2a + 3b - 1 = 0.
  size_t i = 0;
  bool any = false;
  auto skip = [&] {
    while (i < s.size() && s[i] == ' ') ++i;
  };
  while (true) {
    skip();
    // The end is accepted only after at least one term, so the empty right side of "p >= " is
    // refused.
    if (i == s.size()) return any;
    long term_sign = 1;
    if (s[i] == '+' || s[i] == '-') {
      if (s[i] == '-') term_sign = -1;
      ++i;
      skip();
    } else if (any) {
      // Only the first term may come without a sign; "p p" is refused here.
      return false;
    }
    long number = 1;
    bool has_number = false;
    if (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      number = 0;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        number = number * 10 + (s[i++] - '0');
      has_number = true;
      skip();
      if (i < s.size() && s[i] == '*') {
        ++i;
        skip();
      } else {
        // A number with no "*" behind it is a constant term, not a coefficient.
        into.constant += sign * term_sign * number;
        any = true;
        continue;
      }
    }
    size_t b = i;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
    if (b == i) return false;
    const std::string name = s.substr(b, i - b);
    size_t k = 0;
    while (k < names.size() && names[k] != name) ++k;
    if (k == names.size()) return false;
    into.coef[k] += sign * term_sign * (has_number ? number : 1);
    any = true;
  }
}

// Reads "n" or "n/d" (possibly negative) as a rational.
bool read_rational(const std::string& s, long& num, long& den) {
  size_t slash = s.find('/');
  char* end = nullptr;
  num = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str()) return false;
  den = 1;
  if (slash != std::string::npos) {
    den = std::strtol(s.c_str() + slash + 1, &end, 10);
    // strtol gives 0 when no digits follow the slash, so this refuses a missing denominator as
    // well as a zero one. A positive den also lets less, same and read_line multiply by it without
    // reversing a comparison.
    if (den <= 0) return false;
  }
  // `end` belongs to the last number read, so leftover text, as in "6+", fails. By then num has
  // been written, so callers may use the values only after true.
  return *end == '\0';
}

// Adds "l op 0", where op 0 is >=, 1 is >, 2 is =, 3 is <= and 4 is <. The values are narrowed to
// int and have to fit one.
void add(tivak::Polyhedron& p, const Linear& l, int op) {
  tivak::LinearExpression e(static_cast<int>(l.constant));
  for (unsigned k = 0; k < l.coef.size(); ++k) e.push_term(k, static_cast<int>(l.coef[k]));
  p.add_constraint(e, op);
}

// One line of a disjunct, added to `p`.
bool read_line(const std::string& line, const std::vector<std::string>& names,
               tivak::Polyhedron& p) {
  const unsigned n = static_cast<unsigned>(names.size());
  size_t in = line.find(" in ");
  if (in != std::string::npos) {
    // "p in [a, b]" with "]"/"[" ends, "]-inf" and "inf[".
    Linear x;
    x.coef.assign(n, 0);
    if (!read_side(line.substr(0, in), names, 1, x)) return false;
    std::string range = line.substr(in + 4);
    size_t comma = range.find(", ");
    if (comma == std::string::npos || range.size() < 4) return false;
    std::string lo = range.substr(0, comma), hi = range.substr(comma + 2);
    // A bracket turned away from the range excludes its bound. Both are looked at before the
    // brackets are cut off the two texts.
    const bool lo_open = lo[0] == ']', hi_open = hi.back() == '[';
    lo = lo.substr(1);
    hi.pop_back();
    long num, den;
    if (lo != "-inf") {
      if (!read_rational(lo, num, den)) return false;
      // Multiplying by the denominator keeps the coefficients integer: "p in [3/2, 2]" gives 2p -
      // 3 >= 0 here and p - 2 <= 0 below.
      Linear c = x;  // den * x - num (>|>=) 0
      for (long& v : c.coef) v *= den;
      c.constant = -num;
      add(p, c, lo_open ? 1 : 0);
    }
    if (hi != "inf") {
      if (!read_rational(hi, num, den)) return false;
      Linear c = x;  // den * x - num (<|<=) 0
      for (long& v : c.coef) v *= den;
      c.constant = -num;
      add(p, c, hi_open ? 4 : 3);
    }
    return true;
  }
  // The spaces around each sign keep " > " and " = " from matching inside " >= ", so the order of
  // the table does not matter.
  static const struct {
    const char* text;
    int op;
  } relations[] = {{" >= ", 0}, {" <= ", 3}, {" > ", 1}, {" < ", 4}, {" = ", 2}};
  for (const auto& r : relations) {
    size_t at = line.find(r.text);
    if (at == std::string::npos) continue;
    Linear c;
    c.coef.assign(n, 0);
    if (!read_side(line.substr(0, at), names, 1, c)) return false;
    if (!read_side(line.substr(at + std::string(r.text).size()), names, -1, c)) return false;
    add(p, c, r.op);
    return true;
  }
  return false;
}

}  // namespace

// mkdtemp writes the chosen name over the X's, hence a writable array. A failure gives "", which
// remove_dir takes as nothing to remove.
std::string make_temp_dir() {
  char name[] = "/tmp/tivak-agreement-XXXXXX";
  const char* dir = mkdtemp(name);
  return dir ? dir : "";
}

void remove_dir(const std::string& dir) {
  if (dir.empty()) return;
  const std::string command = "rm -rf '" + dir + "'";
  if (std::system(command.c_str()) != 0) return;
}

Run run_tivak(const std::string& dir, const std::string& file, const std::string& model,
              unsigned limit) {
  const std::string base = dir + "/" + file;
  {
    // The enclosing block closes the stream before the command starts, so the binary finds the
    // whole model on disk.
    std::ofstream m(base + ".tv", std::ios::binary);
    m << model;
  }
  // A run that does not end within the limit is killed (status 124).
  const std::string command = "timeout " + std::to_string(limit) + " '" TIVAK_BINARY "' -m '" +
                              base + ".tv' > '" + base + ".out' 2> '" + base + ".err'";
  Run run;
  const auto start = std::chrono::steady_clock::now();
  const int raw = std::system(command.c_str());
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // system returns a wait status, not an exit code; -1 marks a shell that did not exit normally.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_file(base + ".out");
  run.err = read_file(base + ".err");
  return run;
}

bool not_available_yet(const Run& run) {
  const std::vector<std::string> lines = lines_of(run.err);
  static const std::string tail = "not available yet";
  // The length is compared first, since the subtraction would wrap around on a line shorter than
  // the tail.
  return !lines.empty() && starts_with(lines[0], "[error] ") && lines[0].size() >= tail.size() &&
         lines[0].compare(lines[0].size() - tail.size(), tail.size(), tail) == 0;
}

bool split_answers(const std::string& out, std::vector<Answer>& answers, std::string& why) {
  answers.clear();
  const std::vector<std::string> lines = lines_of(out);
  size_t i = 0;
  while (i < lines.size()) {
    // Warnings may also come before a check's header.
    if (lines[i].empty() || starts_with(lines[i], "[warning] ")) {
      ++i;
      continue;
    }
    if (!starts_with(lines[i], "[info] Checking ")) {
      why = "unexpected line \"" + lines[i] + "\"";
      return false;
    }
    ++i;
    Answer a;
    // Result lines up to the empty line before the trace.
    while (i < lines.size() && !lines[i].empty()) {
      const std::string& l = lines[i++];
      if (starts_with(l, "[warning] ") || starts_with(l, "[info] ") ||
          l == "(The result is the set of integer solutions of these constraints)")
        continue;
      a.result.push_back(l);
    }
    // The loop above stops either on the empty line or at the end of the output; only the first
    // leaves a trace to read.
    if (i == lines.size()) {
      why = "no trace line after the result";
      return false;
    }
    ++i;
    // A schedule's warnings come on lines of their own before the trace.
    while (i < lines.size() && starts_with(lines[i], "[warning] ")) ++i;
    if (i == lines.size()) {
      why = "no trace line after the result";
      return false;
    }
    // After a game's result there is a second empty line, so `t` is empty and lines[i] is the
    // title of the strategy.
    const std::string& t = lines[i++];
    if (t.empty() && i < lines.size() &&
        (starts_with(lines[i], "Strategy for the ") ||
         starts_with(lines[i], "Partial strategy for the ") ||
         starts_with(lines[i], "No (partial) strategy for the "))) {
      // A game's strategy stands for the trace: it runs to the next check.
      while (i < lines.size() && !starts_with(lines[i], "[info] Checking ")) ++i;
    } else if (t == "No trace." || t == "Trace: the result is obtained in the initial state.") {
    } else if (starts_with(t, "Trace: ")) {
      // The sentence about the initial state also begins with "Trace: ", which is why it is tested
      // first; here its words would be taken for firings.
      a.trace = t.substr(7);
    } else if (t == "Traces: ") {
      // Several runs of the same cost, one "-> " line each: the first is
      // the one replayed.
      while (i < lines.size() && starts_with(lines[i], "-> ")) {
        if (a.trace.empty()) a.trace = lines[i].substr(3);
        ++i;
      }
    } else {
      why = "unexpected trace line \"" + t + "\"";
      return false;
    }
    answers.push_back(a);
  }
  return true;
}

bool read_constraint(const std::vector<std::string>& lines, const std::vector<std::string>& names,
                     tivak::Polyhedron& result, std::string& why) {
  const unsigned n = static_cast<unsigned>(names.size());
  // The union starts empty while each disjunct starts as the whole space: lines narrow the
  // disjunct, and "or" or the end adds it to the union. "true" therefore has nothing to add.
  result = tivak::Polyhedron(n, false);
  tivak::Polyhedron disjunct(n, true);
  // Tells whether the current disjunct has had a line. Without it, an empty list or a trailing
  // "or" would count as the whole space.
  bool pending = false;
  for (const std::string& line : lines) {
    if (line == "or") {
      result.union_assign(disjunct);
      disjunct = tivak::Polyhedron(n, true);
      pending = false;
    } else if (line == "true") {
      pending = true;
    } else if (line == "false") {
      disjunct = tivak::Polyhedron(n, false);
      pending = true;
    } else if (read_line(line, names, disjunct)) {
      pending = true;
    } else {
      why = "cannot read the constraint line \"" + line + "\"";
      return false;
    }
  }
  if (!pending) {
    why = "no result";
    return false;
  }
  result.union_assign(disjunct);
  // Parameters are non-negative.
  tivak::Polyhedron orthant(n, true);
  for (unsigned k = 0; k < n; ++k) {
    tivak::LinearExpression e(0);
    e.push_term(k, 1);
    orthant.add_constraint(e, 0);
  }
  result.intersection_assign(orthant);
  return true;
}

bool same_set(const tivak::Polyhedron& a, const tivak::Polyhedron& b) {
  auto subset = [](const tivak::Polyhedron& x, const tivak::Polyhedron& y) {
    // x lies within y exactly when x and the complement of y have no common point. The copies are
    // needed because both operations change their object.
    tivak::Polyhedron d(x), ny(y);
    ny.complement();
    d.intersection_assign(ny);
    return d.is_empty();
  };
  return subset(a, b) && subset(b, a);
}

std::string declarations(const std::string& model) {
  std::string text;
  for (const std::string& line : lines_of(model)) {
    if (starts_with(line, "check") || starts_with(line, "simulate") || starts_with(line, "retime") ||
        starts_with(line, "graph"))
      break;
    text += line + "\n";
  }
  return text;
}

// Ends when a cycle is found or the reachable states run out, so without a cycle that set must be
// finite.
bool discrete_acyclic(const std::vector<int>& init, size_t count, const FireDiscrete& fire) {
  // Depth-first, colouring states on the current path.
  std::map<std::vector<int>, int> colour;  // 1 on the path, 2 done
  struct Frame {
    std::vector<int> state;
    size_t next;
  };
  std::vector<Frame> stack{{init, 0}};
  colour[init] = 1;
  std::vector<int> succ;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == count) {
      colour[f.state] = 2;
      stack.pop_back();
      continue;
    }
    // `next` advances before the call, so the frame goes on with the following transition when the
    // search comes back to it.
    if (!fire(f.next++, f.state, succ)) continue;
    // A state not met before gets 0 from the map. Reaching a 1 closes a cycle, a self-loop
    // included, while a 2 was already explored without finding one.
    const int c = colour[succ];
    if (c == 1) return false;
    if (c == 0) {
      colour[succ] = 1;
      // push_back may move the frames and leave `f` dangling, so `f` is not used after it and is
      // taken afresh on the next turn.
      stack.push_back({succ, 0});
    }
  }
  return true;
}

std::vector<std::string> trace_names(const std::string& trace) {
  std::vector<std::string> names;
  std::istringstream in(trace);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t b = item.find_first_not_of(' ');
    const size_t at = item.find('@');
    // For " b@3/2" the name starts at 1 and the "@" is at 2, which leaves "b".
    names.push_back(item.substr(b, (at == std::string::npos ? item.size() : at) - b));
  }
  return names;
}

std::string rational_sequence(const std::string& trace, bool undated) {
  std::istringstream in(trace);
  std::string part, seq;
  while (std::getline(in, part, ',')) {
    part = trim(part);
    const size_t at = part.find('@');
    if (!seq.empty()) seq += ", ";
    seq += "\"" + trim(part.substr(0, at)) + "\"";
    long num, den;
    if (undated || at == std::string::npos) continue;
    const std::string date = trim(part.substr(at + 1));
    // The reading only tests that the date is a number; the date goes out as printed, so 3/2 stays
    // a fraction.
    if (read_rational(date, num, den)) seq += " @ " + date;
  }
  return seq;
}

bool read_fraction(const std::string& text, Fraction& f) {
  return read_rational(trim(text), f.num, f.den);
}

// Cross-multiplying avoids division and needs no reduced fractions: 13/2 < 7 because 13 * 1 < 7 *
// 2.
bool less(const Fraction& a, const Fraction& b) { return a.num * b.den < b.num * a.den; }

bool same(const Fraction& a, const Fraction& b) { return a.num * b.den == b.num * a.den; }

std::vector<std::string> simulated_costs(const std::string& out) {
  std::vector<std::string> costs;
  for (const std::string& line : lines_of(out)) {
    if (starts_with(line, "[info] Firing ") || starts_with(line, "[info] Printing initial state")) {
      // The entry is opened by the header and stays "" until a cost line comes, which keeps
      // entries aligned with jobs. Later cost lines of the same job are ignored.
      costs.emplace_back();
    } else if (!costs.empty() && costs.back().empty() && starts_with(line, "cost: ")) {
      costs.back() = line.substr(6);
    }
  }
  return costs;
}

std::vector<Retimed> retimed_schedules(const std::string& out) {
  static const std::string approached = "[warning] the least cost ";
  static const std::string claimed = "the given schedule costs ";
  std::vector<Retimed> found;
  bool pending = false;  // the header was read, not the schedule yet
  for (const std::string& line : lines_of(out)) {
    if (starts_with(line, "[info] Retiming ")) {
      found.emplace_back();
      pending = true;
    } else if (found.empty() || line.empty()) {
    } else if (pending && !starts_with(line, "[warning] ")) {
      // The first line after the header that is neither empty nor a warning is the schedule; a
      // warning about a claimed cost counts only after it.
      found.back().schedule = line;
      pending = false;
    } else if (!pending && starts_with(line, approached.c_str())) {
      const size_t at = line.find(claimed);
      if (at != std::string::npos) {
        std::string cost = line.substr(at + claimed.size());
        if (!cost.empty() && cost.back() == '.') cost.pop_back();
        found.back().claimed_cost = cost;
      }
    }
  }
  return found;
}

std::string firing_sequence(const std::string& trace, long& scale) {
  struct Item {
    std::string name;
    long num = 0, den = 1;
    bool dated = false;
  };
  std::vector<Item> items;
  std::istringstream in(trace);
  std::string part;
  scale = 1;
  while (std::getline(in, part, ',')) {
    part = trim(part);
    Item item;
    size_t at = part.find('@');
    item.name = trim(part.substr(0, at));
    if (at != std::string::npos) item.dated = read_rational(trim(part.substr(at + 1)), item.num, item.den);
    // Running least common multiple: denominators 2, 4 and 1 take the scale from 1 to 2, then 4,
    // and leave it there.
    if (item.dated) scale = scale / gcd(scale, item.den) * item.den;
    items.push_back(item);
  }
  std::string seq;
  for (const Item& item : items) {
    if (!seq.empty()) seq += ", ";
    seq += "\"" + item.name + "\"";
    // A second pass, because the scale is final only after the last date. The division is exact:
    // with scale 4, 3/4 becomes 3 * (4 / 4) = 3.
    if (item.dated) seq += " @ " + std::to_string(item.num * (scale / item.den));
  }
  return seq;
}

std::string scaled_declarations(const std::string& model, long scale) {
  auto scale_numbers = [scale](const std::string& s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
      // A digit starts a number only when no letter, digit or underscore stands before it, so the
      // 1 of "x1" is copied unchanged.
      if (std::isdigit(static_cast<unsigned char>(s[i])) &&
          (i == 0 || !(std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_'))) {
        long v = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
        out += std::to_string(v * scale);
      } else {
        out += s[i++];
      }
    }
    return out;
  };
  std::string text;
  for (std::string line : lines_of(declarations(model))) {
    if (scale != 1 && starts_with(line, "parameters")) {
      line = scale_numbers(line);
    } else if (scale != 1 && starts_with(line, "transition")) {
      // The interval is the last bracket group between the parts (a bracket
      // group right after "transition") and " when".
      size_t from = starts_with(line, "transition [") ? line.find(']') : 0;
      size_t when = line.find(" when");
      // Searching backwards from " when" leaves the guard's parentheses out. In "transition [speed
      // = 1] c when" the bracket found is the attribute group's own, which is not past `from`, so
      // the line stays as it is.
      size_t open = line.find_last_of("[(", when);
      if (when != std::string::npos && open != std::string::npos && from != std::string::npos &&
          open > from && line.find(',', open) < when)
        line = line.substr(0, open) + scale_numbers(line.substr(open, when - open)) + line.substr(when);
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace agreement
