#pragma once
// Variables and variable memory.
//
// Every variable of a model lives at a fixed position in a byte image:
// its value bytes from `offset`, then its known-flag bytes from
// `flag_offset` (= offset + value size). Two images exist per model: the
// variable memory, laid out by the variable list (state variables first:
// the first state-size bytes are the discrete state; then function
// parameters, locals, system variables), and the constant image, laid out
// by the constant list.
//
// The key of a variable is its flag offset; variable sets are ordered sets
// of 64-bit keys (`CellSet`, bytecode/cell_set.hpp).
//
// `Variable` is a value; lists store variables by value in a container with
// stable element addresses, and everything else (expressions, indexes)
// refers to the stored element for the life of its list.
// `VContext` owns a model's two lists and its constant image; `CTS` is one.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bytecode/cell_set.hpp"
#include "driver/printable.hpp"
#include "language/type.hpp"

namespace tivak {

namespace instruction {
class Block;
}

class Variable : public LObject {
 public:
  Variable(uint32_t id, const std::string& name, const Type* type, bool constant,
           bool in_constant_memory, uint64_t offset, uint64_t flag_offset,
           instruction::Block* block, bool utility, bool state);
  Variable(const Variable&) = default;

  const Type* type() const { return type_; }
  uint64_t offset() const { return offset_; }
  uint64_t flag_offset() const { return flag_offset_; }
  instruction::Block* block() const { return block_; }
  bool is_constant() const { return constant_; }
  bool in_constant_memory() const { return in_constant_memory_; }
  bool is_utility() const { return utility_; }
  bool is_state() const { return state_; }
  // Only the list layout moves variables.
  void set_offset(uint64_t offset) { offset_ = offset; }
  void set_flag_offset(uint64_t offset) { flag_offset_ = offset; }
  uint64_t value_size() const { return type_->size(); }
  uint64_t flag_size() const { return type_->flag_size(); }
  // The type's value type (for a reference, its target's).
  const Type* base_type() const { return type_->value_type(); }

  // A numeric variable whose known byte is 0. Records, arrays and
  // references are never unknown as a whole.
  bool is_unknown(const uint8_t* memory) const;
  // "Unknown", or the type's text of the value at memory + offset.
  std::string value_string(const uint8_t* memory) const;
  // False when unknown, else the type's bound test.
  bool is_bounded(const uint8_t* memory, int64_t bound) const;
  // 0 when unknown, else the type's largest absolute value, at most 2^31 - 1.
  int32_t abs_value(const uint8_t* memory) const;
  // Inserts the flag offsets of every scalar cell; nothing for a constant.
  void add_cells(CellSet& cells) const;
  // Array element and record field of this variable (bound checks are the
  // type's).
  Variable subscript(int64_t index, int32_t line) const;
  Variable field(uint32_t index, int32_t line) const;
  // The object designated by the reference stored in this variable in
  // `memory`; the address the reference holds goes to `designated`.
  Variable deref(const uint8_t* memory, uint8_t*& designated) const;

 private:
  const Type* type_;
  uint64_t offset_;
  uint64_t flag_offset_;
  instruction::Block* block_;
  bool constant_;
  bool in_constant_memory_;
  bool utility_;
  bool state_;
};

// The variables of one image, in list order: state variables at the front
// (newest first), the others after them in order of addition. In memory the
// state variables come first in order of addition.
//
// Layout version: adding a state variable to a list that already holds
// non-state variables moves those to new offsets. Byte code captures
// offsets when it is compiled, and the property job adds observer
// variables after the model's guards and actions have been compiled, so
// every such move bumps a layout version; compiled expressions remember the
// version they were compiled under and recompile when it has changed. The
// version is process-wide (a compiled expression does not know which list
// its variables belong to), so a move in one model makes every handle
// recompile once; moves are rare (declarations, observers), runs are not.
class VariableList {
 public:
  using iterator = std::list<Variable>::iterator;
  using const_iterator = std::list<Variable>::const_iterator;

  VariableList() = default;
  // Same variables, offsets, count and sizes; no last added.
  VariableList(const VariableList& other);
  // Only the variables whose key is in `keys`, laid out anew.
  VariableList(const VariableList& other, const CellSet& keys);
  VariableList& operator=(const VariableList&) = delete;

  // Stores a copy, assigns its offsets (overwriting the given ones) and
  // returns the stored variable. A state variable shifts the non-state ones.
  Variable* add(const Variable& variable);

  uint32_t count() const { return count_; }
  uint64_t memory_size() const { return memory_size_; }
  uint64_t state_size() const { return state_size_; }
  Variable* last() const { return last_; }
  iterator begin() { return variables_.begin(); }
  iterator end() { return variables_.end(); }
  const_iterator begin() const { return variables_.begin(); }
  const_iterator end() const { return variables_.end(); }

  // One "// variable <name> (id <id> offset <offset>) " line per variable.
  std::string to_string() const;
  // "<name>=<value> " for each state variable in list order.
  std::string state_to_string(const uint8_t* memory) const;
  // The names of the state variables that own a key of `cells` whose known
  // byte is 0 in `memory`, joined by ", " (for error messages).
  std::string unknown_among(const CellSet& cells, const uint8_t* memory) const;
  // Whether every non-utility state variable is bounded by n.
  bool bounded(int64_t n, const uint8_t* memory) const;
  // Largest absolute value over the non-utility state variables, from 0.
  int32_t max_value(const uint8_t* memory) const;

  // Bumped by every addition that moves variables already laid out.
  static uint64_t layout_version() { return layout_version_; }

 private:
  static inline uint64_t layout_version_ = 0;

  std::list<Variable> variables_;
  uint32_t count_ = 0;
  Variable* last_ = nullptr;
  uint64_t memory_size_ = 0;
  uint64_t state_size_ = 0;
};

// The scope of a model: its variable list, its constant list, the name and
// id indexes over both, and the constant image. Declarations are never
// removed; a variable of a closed block merely stops being visible.
class VContext {
 public:
  explicit VContext(uint32_t first_id);
  // Same lists, offsets and next id; indexes rebuilt in list order
  // (variables, then constants); a separate copy of the constant image.
  VContext(const VContext& other);
  // As the copy, with the variable list restricted to `keys` (laid out
  // anew); the constant list and image are copied whole.
  VContext(const VContext& other, const CellSet& keys);
  VContext& operator=(const VContext&) = delete;
  ~VContext() = default;

  // Declares a new variable with the next id. In-constant-memory variables
  // go to the current model's (`current_cts`) constant list, or to this
  // context's own when there is no current model. Fetch the result with
  // `last_declared`.
  void declare(const std::string& name, const Type* type, bool constant,
               bool in_constant_memory, instruction::Block* block, bool utility, bool state);
  // Adds a copy of an existing variable under its own id (new offsets);
  // the next id becomes at least its id + 1.
  void add_variable(const Variable& variable);
  // The variable most recently stored by declare or add_variable.
  Variable* last_declared() const;
  // Most recent declaration of the name, or null.
  Variable* find(const std::string& name) const;
  // Most recent declaration of the name whose block is in `open_blocks`
  // (compared by identity; top-level variables have a null block, which the
  // front end's list always holds). With a null list: as `find`.
  Variable* find_visible(const std::string& name,
                         const std::vector<instruction::Block*>* open_blocks) const;
  // The most recent declaration of the name in `block` when its id is at
  // least `first_id` (the block's first one), else null. The declarations
  // made before that id are not walked: thousands of blocks that each
  // declare the name stay linear.
  Variable* find_in_block(const std::string& name, const instruction::Block* block,
                          uint32_t first_id) const;
  Variable* find_by_id(uint32_t id) const;

  VariableList& variables() { return variables_; }
  const VariableList& variables() const { return variables_; }
  VariableList& constants() { return constants_; }
  const VariableList& constants() const { return constants_; }
  uint32_t next_id() const { return next_id_; }

  // The constant image, or null when none has been made. Evaluations take
  // it as a writable pointer, hence the non-const result.
  uint8_t* constant_image() const { return constant_image_.get(); }
  uint64_t constant_image_size() const { return constant_image_size_; }
  // Grows the constant image to the constant list's memory size, keeping
  // its bytes; the new bytes are 0 (unknown).
  void grow_constant_image();

 private:
  void index(Variable* variable);
  // The copies' common part: indexes the lists and copies `other`'s
  // constant image.
  void index_and_copy_image(const VContext& other);

  VariableList* current_ = nullptr;
  // The declarations of each name in the order indexed, each with the
  // largest id among it and those before it.
  struct Named {
    Variable* variable;
    uint32_t max_id;
  };
  std::map<std::string, std::vector<Named>> by_name_;
  std::map<uint32_t, Variable*> by_id_;
  uint32_t next_id_;
  VariableList variables_;
  VariableList constants_;
  std::unique_ptr<uint8_t[]> constant_image_;
  uint64_t constant_image_size_ = 0;
};

}  // namespace tivak
