/*
 * Lays out model variables in a memory image and finds them again by name, scope or id.
 * VariableList hands out the offsets: state variables form one block at the start of memory and
 * stand at the front of the list, and a variable's flag bytes directly follow its value bytes.
 * VContext pairs a list of ordinary variables with a list of constants, gives out ids and indexes
 * pointers to the stored variables. Values are read through the variable's Type at its offset,
 * after the flag has been checked for numeric types.
 */
#include "model/variable.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

#include "driver/interrupt.hpp"
#include "model/cts.hpp"

namespace tivak {

// ---------------------------------------------------------------- Variable

Variable::Variable(uint32_t id, const std::string& name, const Type* type, bool constant,
                   bool in_constant_memory, uint64_t offset, uint64_t flag_offset,
                   instruction::Block* block, bool utility, bool state)
    : LObject(id, name),
      type_(type),
      offset_(offset),
      flag_offset_(flag_offset),
      block_(block),
      constant_(constant),
      in_constant_memory_(in_constant_memory),
      utility_(utility),
      state_(state) {}

// A numeric variable is unknown while its flag byte is 0. A variable of another type is never
// reported unknown here, so the callers below pass it on to its Type.
bool Variable::is_unknown(const uint8_t* memory) const {
  return type_->is_numeric() && memory[flag_offset_] == 0;
}

std::string Variable::value_string(const uint8_t* memory) const {
  if (is_unknown(memory)) return "Unknown";
  return type_->value_string_at(memory + offset_);
}

// An unknown value fails whatever the bound is, whereas abs_value counts it as 0.
bool Variable::is_bounded(const uint8_t* memory, int64_t bound) const {
  if (is_unknown(memory)) return false;
  return type_->is_bounded(memory + offset_, bound);
}

int32_t Variable::abs_value(const uint8_t* memory) const {
  if (is_unknown(memory)) return 0;
  // Saturated: a 64-bit magnitude is at least the largest 32-bit one.
  return static_cast<int32_t>(std::min<int64_t>(type_->max_abs_value(memory + offset_), INT32_MAX));
}

// Constants add nothing, so a cell set filled through here does not mention them.
void Variable::add_cells(CellSet& cells) const {
  if (constant_) return;
  type_->collect_flag_offsets(cells, offset_);
}

// The result is a separate Variable held by no list, so later offset shifts in VariableList::add
// do not reach it.
Variable Variable::subscript(int64_t index, int32_t line) const {
  return type_->subscript_access(index, offset_, constant_, in_constant_memory_, line);
}

Variable Variable::field(uint32_t index, int32_t line) const {
  return type_->field_access(index, offset_, constant_, in_constant_memory_, line);
}

Variable Variable::deref(const uint8_t* memory, uint8_t*& designated) const {
  return type_->reference_access(memory + offset_, constant_, designated);
}

// ---------------------------------------------------------------- VariableList

VariableList::VariableList(const VariableList& other)
    : variables_(other.variables_),
      count_(other.count_),
      last_(nullptr),
      memory_size_(other.memory_size_),
      state_size_(other.state_size_) {}

// The keys are flag offsets in the other list's layout. Kept variables are packed afresh by add,
// so their offsets can differ here, and since add puts each state variable in front, the state
// variables end up in reverse order.
VariableList::VariableList(const VariableList& other, const CellSet& keys) {
  for (const Variable& v : other.variables_) {
    if (keys.count(v.flag_offset()) != 0) add(v);
  }
}

// State variables fill [0, state_size_) and the others follow up to memory_size_. With sizes 10
// and 18, a state variable of 4 value bytes and 1 flag byte moves the non-state ones up by 5, gets
// offset 10 and flag offset 14, and leaves the sizes at 15 and 23. A non-state one would get 18
// and 22 and move nothing.
Variable* VariableList::add(const Variable& variable) {
  count_++;
  Variable* stored;
  uint64_t total = variable.value_size() + variable.flag_size();
  if (variable.is_state()) {
    variables_.push_front(variable);
    stored = &variables_.front();
    // Equal sizes mean that no non-state variable takes up memory, so nothing has to move.
    if (state_size_ < memory_size_) {
      // The non-state variables are the list's tail (state ones go to its
      // front): walking only them keeps thousands of state declarations
      // after a function's parameters linear.
      for (auto v = variables_.rbegin(); v != variables_.rend() && !v->is_state(); ++v) {
        v->set_offset(v->offset() + total);
        v->set_flag_offset(v->flag_offset() + total);
      }
      // Code compiled before this point holds the old offsets.
      if (total != 0) ++layout_version_;
    }
    // Offsets the variable came with are overwritten. Value first, then flags: unknown_among
    // relies on the two being adjacent.
    stored->set_offset(state_size_);
    state_size_ += stored->value_size();
    stored->set_flag_offset(state_size_);
    state_size_ += stored->flag_size();
    memory_size_ += total;
  } else {
    // Appending keeps non-state variables at the tail, which the shift above and the early breaks
    // in the scans below depend on.
    variables_.push_back(variable);
    stored = &variables_.back();
    stored->set_offset(memory_size_);
    memory_size_ += stored->value_size();
    stored->set_flag_offset(memory_size_);
    memory_size_ += stored->flag_size();
  }
  last_ = stored;
  return stored;
}

std::string VariableList::to_string() const {
  std::string s;
  for (const Variable& v : variables_) {
    s += "// variable " + v.name() + " (id " + std::to_string(v.id()) + " offset " +
         std::to_string(v.offset()) + ") \n";
  }
  return s;
}

std::string VariableList::state_to_string(const uint8_t* memory) const {
  std::string s;
  for (const Variable& v : variables_) {
    if (v.is_state()) s += v.name() + "=" + v.value_string(memory) + " ";
  }
  return s;
}

// A variable is named once, at its first listed cell whose byte is 0. With offset 8, 4 value bytes
// and 1 flag byte it covers keys 8 to 12; key 13 is outside it.
std::string VariableList::unknown_among(const CellSet& cells, const uint8_t* memory) const {
  std::string names;
  for (const Variable& v : variables_) {
    if (!v.is_state()) break;
    const uint64_t from = v.offset(), to = v.offset() + v.value_size() + v.flag_size();
    for (auto key = cells.lower_bound(from); key != cells.end() && *key < to; ++key) {
      if (memory[*key] != 0) continue;
      names += (names.empty() ? "" : ", ") + v.name();
      break;
    }
  }
  return names;
}

// One unknown numeric state variable makes the result false, unless it is a utility variable. With
// no state variables the result is true.
bool VariableList::bounded(int64_t n, const uint8_t* memory) const {
  for (const Variable& v : variables_) {
    if (!v.is_state()) break;
    if (v.is_utility()) continue;
    if (!v.is_bounded(memory, n)) return false;
  }
  return true;
}

// Unknown values contribute 0, so a small maximum does not show that every value is known.
int32_t VariableList::max_value(const uint8_t* memory) const {
  int32_t m = 0;
  for (const Variable& v : variables_) {
    if (!v.is_state()) break;
    if (v.is_utility()) continue;
    m = std::max(m, v.abs_value(memory));
  }
  return m;
}

// ---------------------------------------------------------------- VContext

VContext::VContext(uint32_t first_id) : next_id_(first_id) {}

// The other context's maps point into its own lists, so they are rebuilt over the new lists
// instead of being copied.
VContext::VContext(const VContext& other)
    : next_id_(other.next_id_), variables_(other.variables_), constants_(other.constants_) {
  index_and_copy_image(other);
}

// Only the ordinary variables are filtered. The constants keep their offsets, which lets the image
// be copied byte for byte.
VContext::VContext(const VContext& other, const CellSet& keys)
    : next_id_(other.next_id_),
      variables_(other.variables_, keys),
      constants_(other.constants_) {
  index_and_copy_image(other);
}

void VContext::index_and_copy_image(const VContext& other) {
  // Copies are made while the model is read too: the loops poll, and a
  // huge image is copied in polled slices.
  for (Variable& v : variables_) {
    (void)interrupt_requested();
    index(&v);
  }
  for (Variable& v : constants_) {
    (void)interrupt_requested();
    index(&v);
  }
  if (other.constant_image_) {
    // Sized for the constants as they are now, which may exceed the source's image: with 24 bytes
    // of constants and a 16-byte image, 16 bytes are copied and the last 8 stay 0.
    constant_image_size_ = constants_.memory_size();
    constant_image_ = std::make_unique<uint8_t[]>(constant_image_size_);
    move_polling(constant_image_.get(), other.constant_image_.get(),
                 std::min(constant_image_size_, other.constant_image_size_));
  }
}

// max_id is the largest id in the entry so far: ids 3, 9, 5 give 3, 9, 9. Ids need not rise along
// an entry, because a copied context is indexed in list order, where state variables are pushed to
// the front. A repeated id replaces the earlier pointer in by_id_, while by_name_ keeps both.
void VContext::index(Variable* variable) {
  std::vector<Named>& entry = by_name_[variable->name()];
  const uint32_t before = entry.empty() ? 0 : entry.back().max_id;
  entry.push_back(Named{variable, std::max(before, variable->id())});
  by_id_[variable->id()] = variable;
}

// With a current CTS, a variable in constant memory is stored in that model's list but still
// indexed here, so this context can find it. The two zero offsets are placeholders that add
// replaces.
void VContext::declare(const std::string& name, const Type* type, bool constant,
                       bool in_constant_memory, instruction::Block* block, bool utility,
                       bool state) {
  if (in_constant_memory) {
    current_ = current_cts != nullptr ? &current_cts->constants() : &constants_;
  } else {
    current_ = &variables_;
  }
  uint32_t id = next_id_++;
  Variable v(id, name, type, constant, in_constant_memory, 0, 0, block, utility, state);
  index(current_->add(v));
}

// Unlike declare, this keeps the variable's own id and moves next_id_ past it: after adding id 7,
// the next declared id is at least 8.
void VContext::add_variable(const Variable& variable) {
  if (variable.in_constant_memory()) {
    current_ = current_cts != nullptr ? &current_cts->constants() : &constants_;
  } else {
    current_ = &variables_;
  }
  index(current_->add(variable));
  next_id_ = std::max(next_id_, variable.id() + 1);
}

// current_ is the list chosen by the latest declare or add_variable.
Variable* VContext::last_declared() const { return current_ != nullptr ? current_->last() : nullptr; }

// The entry indexed last wins, whatever its block.
Variable* VContext::find(const std::string& name) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end() || it->second.empty()) return nullptr;
  return it->second.back().variable;
}

// Searching backwards lets a later declaration hide an earlier one of the same name, but only
// while its block is open. A null block list turns the block test off.
Variable* VContext::find_visible(const std::string& name,
                                 const std::vector<instruction::Block*>* open_blocks) const {
  if (open_blocks == nullptr) return find(name);
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return nullptr;
  const std::vector<Named>& entry = it->second;
  for (auto v = entry.rbegin(); v != entry.rend(); ++v) {
    if (std::find(open_blocks->begin(), open_blocks->end(), v->variable->block()) !=
        open_blocks->end()) {
      return v->variable;
    }
  }
  return nullptr;
}

// Since max_id never falls along an entry, the walk can stop at the first one below first_id:
// nothing earlier has a large enough id. For ids 3, 9, 5 and first_id 7, it passes 5 if that is in
// another block, tests 9, and stops at 3.
Variable* VContext::find_in_block(const std::string& name, const instruction::Block* block,
                                  uint32_t first_id) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return nullptr;
  const std::vector<Named>& entry = it->second;
  for (auto v = entry.rbegin(); v != entry.rend() && v->max_id >= first_id; ++v) {
    // The most recent one in the block decides, as the scope lookup would.
    if (v->variable->block() == block) return v->variable->id() >= first_id ? v->variable : nullptr;
  }
  return nullptr;
}

Variable* VContext::find_by_id(uint32_t id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

// The image never shrinks. Growing replaces the array, so pointers into the old one must not be
// kept, and added bytes are 0, which leaves a new numeric constant unknown until its flag is
// written.
void VContext::grow_constant_image() {
  uint64_t size = constants_.memory_size();
  if (constant_image_ && size <= constant_image_size_) return;
  auto image = std::make_unique<uint8_t[]>(size);  // value-initialised: all 0
  // Must come before the move below, which frees the old image.
  if (constant_image_) std::memcpy(image.get(), constant_image_.get(), constant_image_size_);
  constant_image_ = std::move(image);
  constant_image_size_ = size;
}

}  // namespace tivak
