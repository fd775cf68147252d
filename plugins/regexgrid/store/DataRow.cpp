/*
 * Stores a row's named values compactly for the whole process. Each variable name is interned once
 * into a process-wide table that gives it a dense numeric id and an eight-byte order key, with a
 * small per-thread cache in front. A row's values are 16-byte entries in one block taken from a
 * shared slab heap under a lock, kept sorted by name order so that two rows compare entry by
 * entry. Each distinct text is stored once in a table with a holder count, so copying a row only
 * adds holders and equal texts are one pointer. The tables and the heap are created on first use
 * and never destroyed.
 */
#include "DataRow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "SlabHeap.h"

static_assert(sizeof(RowEntry) == 16, "a stored value is meant to take 16 bytes");
// OpenAt and erase shift entries with memmove, and CopyFrom copies them with memcpy and adds text
// holders by hand afterwards.
static_assert(std::is_trivially_copyable<RowEntry>::value, "entries are moved with memcpy");

namespace {

// The first eight bytes of a name as a big-endian number: ordering two such keys orders the names
// by their first bytes, so that most comparisons read no text.
std::uint64_t OrderKey(const std::string& name) {
  // Bytes past the name's end stay zero: "ab" gives 0x6162000000000000 and "abc" gives
  // 0x6162630000000000, so a prefix orders first, as in std::string comparison.
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    key <<= 8;
    if (i < name.size()) key |= static_cast<unsigned char>(name[i]);
  }
  return key;
}

struct NameRecord {
  std::string text;
  std::uint64_t order = 0;
};

// Names live in chunks that never move, so that a name is read without the lock. The table is
// never destroyed: rows held by static objects may outlive any destruction order.
class NameTable {
 public:
  // 4096 names per chunk and 4096 chunks give at most 16,777,216 names. The chunk pointer array is
  // fixed, so no chunk or record ever moves.
  static constexpr std::uint32_t kChunkBits = 12;
  static constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
  static constexpr std::uint32_t kMaxChunks = 1u << 12;

  // Ids are handed out densely in order of first sight; id 5000, for example, lives in chunk 1 at
  // slot 904. The limit is checked before anything in the table changes.
  NameId Intern(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = ids_.find(name);
    if (found != ids_.end()) return found->second;
    const NameId id = count_;
    const std::uint32_t chunk = id >> kChunkBits;
    if (chunk >= kMaxChunks) throw std::length_error("too many variable names");
    if (!chunks_[chunk]) chunks_[chunk].reset(new NameRecord[kChunkSize]);
    NameRecord& record = chunks_[chunk][id & (kChunkSize - 1)];
    record.text = name;
    record.order = OrderKey(name);
    ++count_;
    ids_.emplace(name, id);
    return id;
  }

  // Unlike Intern, this never adds a name, and *id is left untouched when the name is unknown.
  bool Find(const std::string& name, NameId* id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = ids_.find(name);
    if (found == ids_.end()) return false;
    *id = found->second;
    return true;
  }

  // Takes no lock and checks no range: id must be one that Intern returned.
  const NameRecord& Record(NameId id) const { return chunks_[id >> kChunkBits][id & (kChunkSize - 1)]; }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, NameId> ids_;
  std::unique_ptr<NameRecord[]> chunks_[kMaxChunks];
  std::uint32_t count_ = 0;
};

NameTable& Names() {
  static NameTable* table = new NameTable();
  return *table;
}

// The last names looked up by this thread: the rows' look-ups by name repeat a few names, and
// these answers need neither the lock nor a hash.
class NameCache {
 public:
  // A linear scan of eight slots. Cached answers never go stale, because the table never removes
  // or renumbers a name.
  bool Get(const std::string& name, NameId* id) const {
    for (std::size_t i = 0; i < kSize; ++i) {
      if (used_[i] && names_[i] == name) {
        *id = ids_[i];
        return true;
      }
    }
    return false;
  }
  // Overwrites the oldest slot in turn. Both callers call it only after Get missed, so one
  // thread's cache holds a name at most once.
  void Put(const std::string& name, NameId id) {
    names_[next_] = name;
    ids_[next_] = id;
    used_[next_] = true;
    next_ = (next_ + 1) % kSize;
  }

 private:
  static constexpr std::size_t kSize = 8;
  std::string names_[kSize];
  NameId ids_[kSize] = {};
  bool used_[kSize] = {};
  std::size_t next_ = 0;
};

NameCache& Cache() {
  // One cache per thread, so Get and Put take no lock.
  thread_local NameCache cache;
  return cache;
}

}  // namespace

NameId InternName(const std::string& name) {
  NameId id;
  if (Cache().Get(name, &id)) return id;
  id = Names().Intern(name);
  Cache().Put(name, id);
  return id;
}

// Looks a name up without adding it, so asking about an unknown name does not grow the table; only
// found names enter the cache.
bool FindNameId(const std::string& name, NameId* id) {
  if (Cache().Get(name, id)) return true;
  if (!Names().Find(name, id)) return false;
  Cache().Put(name, *id);
  return true;
}

const std::string& NameText(NameId id) { return Names().Record(id).text; }

// Equal ids are the same name. Order keys decide unless the first eight bytes match, as for
// "position_x" and "position_y", which then compare by full text.
bool NameLess(NameId a, NameId b) {
  if (a == b) return false;
  const NameRecord& ra = Names().Record(a);
  const NameRecord& rb = Names().Record(b);
  if (ra.order != rb.order) return ra.order < rb.order;
  return ra.text < rb.text;
}

// ---- the rows' blocks of values

namespace {

// The values of every row of the process in one heap of large mappings, shared by the threads
// under a lock. When the last block goes, the mappings but the first go back to the system. Never
// destroyed, as the name table: rows held by static objects may outlive any destruction order.
class EntryHeap {
 public:
  // A block of newCapacity values holding the first size values of the block (of capacity values,
  // or null), which goes back.
  RowEntry* Grow(RowEntry* block, std::uint32_t capacity, std::uint32_t newCapacity, std::uint32_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Sizes are widened to size_t before being multiplied by the 16-byte entry size, so large
    // capacities cannot overflow 32 bits.
    void* grown = heap_.Grow(block, std::size_t(capacity) * sizeof(RowEntry), std::size_t(newCapacity) * sizeof(RowEntry),
                             std::size_t(size) * sizeof(RowEntry));
    // live_ counts blocks; only a call without a block makes a new one.
    if (block == nullptr) ++live_;
    return static_cast<RowEntry*>(grown);
  }
  void PreferGeneralHeap(bool prefer) {
    std::lock_guard<std::mutex> lock(mutex_);
    heap_.PreferGeneralHeap(prefer);
  }
  void Free(RowEntry* block, std::uint32_t capacity) {
    // A null block was never counted, so it is ignored before the lock is taken.
    if (block == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    heap_.Free(block, std::size_t(capacity) * sizeof(RowEntry));
    if (--live_ == 0) heap_.ReleaseAll(true);
  }

 private:
  std::mutex mutex_;
  SlabHeap heap_;
  std::size_t live_ = 0;
};

EntryHeap& Entries() {
  static EntryHeap* heap = new EntryHeap();
  return *heap;
}

}  // namespace

void PreferGeneralHeapForRowValues(bool prefer) { Entries().PreferGeneralHeap(prefer); }

// ---- shared texts

struct SharedText {
  std::string text;
  // The number of entries, across all rows, that hold this text; Release deletes the text when the
  // count reaches zero.
  std::size_t holders;
};

namespace {

class TextTable {
 public:
  const SharedText* Acquire(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = texts_.find(std::string_view(text));
    if (found != texts_.end()) {
      ++found->second->holders;
      return found->second;
    }
    SharedText* shared = new SharedText{text, 1};
    // The key is a view of the SharedText's own copy, not of the argument, so the key lives
    // exactly as long as the entry.
    texts_.emplace(std::string_view(shared->text), shared);
    return shared;
  }
  void Share(const SharedText* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++const_cast<SharedText*>(text)->holders;
  }
  void Release(const SharedText* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    SharedText* shared = const_cast<SharedText*>(text);
    if (--shared->holders != 0) return;
    // Erased before the delete, because the key views the text that is being deleted.
    texts_.erase(std::string_view(shared->text));
    delete shared;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string_view, SharedText*> texts_;
};

TextTable& Texts() {
  static TextTable* table = new TextTable();
  return *table;
}

const std::string& EmptyText() {
  static const std::string* empty = new std::string();
  return *empty;
}

}  // namespace

// An empty text is held as null and gets no table entry; TextOf turns null back into one shared
// empty string.
const SharedText* AcquireText(const std::string& text) { return text.empty() ? nullptr : Texts().Acquire(text); }

const SharedText* ShareText(const SharedText* text) {
  if (text != nullptr) Texts().Share(text);
  return text;
}

void ReleaseText(const SharedText* text) {
  if (text != nullptr) Texts().Release(text);
}

const std::string& TextOf(const SharedText* text) { return text != nullptr ? text->text : EmptyText(); }

// ---- entries

namespace {

// Fills a fresh entry (no text held yet).
void FillEntry(RowEntry& e, NameId name, const DataValue& value) {
  // The name id shares the key with the interpolated flag. A text gains one holder here, and
  // whatever the entry held before is overwritten without being released.
  e.key = name | (value.interpolated != 0 ? kInterpolatedBit : 0u);
  e.type = value.type;
  switch (PayloadKindOf(value.type)) {
    case PayloadKind::kNumber:
      e.number = value.number;
      break;
    case PayloadKind::kInteger:
      e.integer = value.integer;
      break;
    case PayloadKind::kText:
      e.text = AcquireText(value.text);
      break;
  }
}

void ReleaseEntry(RowEntry& e) {
  if (PayloadKindOf(e.type) == PayloadKind::kText) ReleaseText(e.text);
}

void ShareEntry(const RowEntry& e) {
  if (PayloadKindOf(e.type) == PayloadKind::kText) ShareText(e.text);
}

}  // namespace

DataValue EntryValue(const RowEntry& e) {
  DataValue value;
  value.type = e.type;
  value.interpolated = EntryInterpolated(e);
  switch (PayloadKindOf(e.type)) {
    case PayloadKind::kNumber:
      value.number = e.number;
      break;
    case PayloadKind::kInteger:
      value.integer = e.integer;
      break;
    case PayloadKind::kText:
      value.text = TextOf(e.text);
      break;
  }
  return value;
}

void SetEntryValue(RowEntry& e, const DataValue& value) {
  RowEntry old = e;
  // The name comes from the old key; the type, payload and interpolated flag come from the new
  // value.
  FillEntry(e, EntryName(old), value);
  // Released after the new text is held: the value may be assigned its own text.
  ReleaseEntry(old);
}

void SetEntryType(RowEntry& e, int type) {
  // Changing between payload kinds releases any text and zeroes the new payload. Types of the same
  // kind keep the stored payload as it is.
  if (PayloadKindOf(type) != PayloadKindOf(e.type)) {
    ReleaseEntry(e);
    switch (PayloadKindOf(type)) {
      case PayloadKind::kNumber:
        e.number = 0.0;
        break;
      case PayloadKind::kInteger:
        e.integer = 0;
        break;
      case PayloadKind::kText:
        e.text = nullptr;
        break;
    }
  }
  e.type = type;
}

void SetEntryInterpolated(RowEntry& e, int flag) {
  e.key = EntryName(e) | (flag != 0 ? kInterpolatedBit : 0u);
}

// ---- the row

DataRow::DataRow(std::initializer_list<std::pair<std::string, DataValue>> values) : DataRow() {
  for (const auto& value : values) emplace(value.first, value.second);
}

DataRow::DataRow(const DataRow& other) : DataRow() { CopyFrom(other); }

// The fresh row is empty, so after the swap other is empty and keeps no block.
DataRow::DataRow(DataRow&& other) noexcept : DataRow() { swap(other); }

DataRow& DataRow::operator=(const DataRow& other) {
  if (this != &other) {
    // clear keeps this row's block, so CopyFrom grows it only when other has more values than the
    // block holds.
    clear();
    CopyFrom(other);
  }
  return *this;
}

DataRow& DataRow::operator=(DataRow&& other) noexcept {
  if (this != &other) {
    // Free gives back this row's block first, so after the swap other holds nothing.
    Free();
    swap(other);
  }
  return *this;
}

DataRow& DataRow::operator=(std::initializer_list<std::pair<std::string, DataValue>> values) {
  clear();
  for (const auto& value : values) emplace(value.first, value.second);
  return *this;
}

DataRow::~DataRow() { Free(); }

void DataRow::Free() {
  clear();
  Entries().Free(entries_, capacity_);
  entries_ = nullptr;
  capacity_ = 0;
}

void DataRow::clear() {
  // Releases the texts but keeps the block and its capacity for reuse.
  for (std::uint32_t i = 0; i < size_; ++i) ReleaseEntry(entries_[i]);
  size_ = 0;
}

void DataRow::CopyFrom(const DataRow& other) {
  // Expects an empty row, because the copy overwrites entries from the start without releasing
  // them. Each copied text gains a holder, since both rows now hold it.
  if (other.size_ == 0) return;
  if (capacity_ < other.size_) Reserve(other.size_);
  std::memcpy(entries_, other.entries_, other.size_ * sizeof(RowEntry));
  for (std::uint32_t i = 0; i < other.size_; ++i) ShareEntry(entries_[i]);
  size_ = other.size_;
}

void DataRow::Reserve(std::uint32_t capacity) {
  // Never shrinks. The heap keeps the first size_ values when it moves the block.
  if (capacity <= capacity_) return;
  entries_ = Entries().Grow(entries_, capacity_, capacity, size_);
  capacity_ = capacity;
}

void DataRow::swap(DataRow& other) noexcept {
  std::swap(entries_, other.entries_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

RowEntry* DataRow::FindEntry(NameId name) {
  for (std::uint32_t i = 0; i < size_; ++i)
    if (EntryName(entries_[i]) == name) return entries_ + i;
  return nullptr;
}

const RowEntry* DataRow::FindEntry(NameId name) const { return const_cast<DataRow*>(this)->FindEntry(name); }

// Entries are kept in name order, and the result lies after every entry that is not greater than
// name. With entries a, c, d and the new name b, d and c are greater and are passed, a is not, so
// the result is 1.
std::uint32_t DataRow::InsertionPoint(NameId name) const {
  // Values mostly arrive in name order or near it: look from the end. The new name's order key
  // is read once; only names that share their first eight bytes compare their texts.
  const NameRecord& record = Names().Record(name);
  std::uint32_t position = size_;
  while (position > 0) {
    const NameId other = EntryName(entries_[position - 1]);
    const std::uint64_t order = Names().Record(other).order;
    if (order != record.order ? record.order > order : !NameLess(name, other)) break;
    --position;
  }
  return position;
}

RowEntry* DataRow::OpenAt(std::uint32_t position) {
  // Grows by 2 up to 8 and then by half: 0, 2, 4, 6, 8, 12, 18, 27. The gap opened is not counted
  // in size_; the caller fills it and counts it.
  if (size_ == capacity_) Reserve(capacity_ < 8 ? capacity_ + 2 : capacity_ + capacity_ / 2);
  if (position < size_) std::memmove(entries_ + position + 1, entries_ + position, (size_ - position) * sizeof(RowEntry));
  return entries_ + position;
}

RowEntry* DataRow::InsertAt(std::uint32_t position, NameId name, const DataValue& value) {
  // Filled before the others move: holding a text may fail, and must leave the row as it was.
  RowEntry filled;
  FillEntry(filled, name, value);
  RowEntry* e = nullptr;
  try {
    e = OpenAt(position);
  } catch (...) {
    ReleaseEntry(filled);
    throw;
  }
  *e = filled;
  ++size_;
  return e;
}

// Takes an entry of another row with its key, so the interpolated flag comes along. The text gains
// a holder only once the slot is open, so a failed growth leaves the holder count unchanged. A
// name already present leaves the row unchanged and gives false.
bool DataRow::AddEntry(const RowEntry& entry) {
  const NameId name = EntryName(entry);
  if (FindEntry(name) != nullptr) return false;
  RowEntry* e = OpenAt(InsertionPoint(name));
  *e = entry;
  ShareEntry(*e);
  ++size_;
  return true;
}

// Never overwrites an existing value; Set is the call that replaces one.
bool DataRow::Add(NameId name, const DataValue& value) {
  if (FindEntry(name) != nullptr) return false;
  InsertAt(InsertionPoint(name), name, value);
  return true;
}

void DataRow::Set(NameId name, const DataValue& value) {
  RowEntry* e = FindEntry(name);
  if (e != nullptr) {
    SetEntryValue(*e, value);
  } else {
    InsertAt(InsertionPoint(name), name, value);
  }
}

bool DataRow::Remove(NameId name) {
  RowEntry* e = FindEntry(name);
  if (e == nullptr) return false;
  erase(const_iterator(e));
  return true;
}

// Uses FindNameId, so looking for a name never seen does not add it to the table.
DataRow::iterator DataRow::find(const std::string& name) {
  NameId id;
  if (!FindNameId(name, &id)) return end();
  RowEntry* e = FindEntry(id);
  return e != nullptr ? iterator(e) : end();
}

DataRow::const_iterator DataRow::find(const std::string& name) const {
  return const_cast<DataRow*>(this)->find(name);
}

// An existing value is kept and returned together with false.
std::pair<DataRow::iterator, bool> DataRow::emplace(const std::string& name, const DataValue& value) {
  const NameId id = InternName(name);
  RowEntry* e = FindEntry(id);
  if (e != nullptr) return {iterator(e), false};
  return {iterator(InsertAt(InsertionPoint(id), id, value)), true};
}

std::pair<DataRow::iterator, bool> DataRow::insert_or_assign(const std::string& name, const DataValue& value) {
  const NameId id = InternName(name);
  RowEntry* e = FindEntry(id);
  if (e != nullptr) {
    SetEntryValue(*e, value);
    return {iterator(e), false};
  }
  return {iterator(InsertAt(InsertionPoint(id), id, value)), true};
}

DataRow::size_type DataRow::erase(const std::string& name) {
  NameId id;
  return FindNameId(name, &id) && Remove(id) ? 1 : 0;
}

DataRow::iterator DataRow::erase(const_iterator position) { return erase(position, std::next(position)); }

DataRow::iterator DataRow::erase(const_iterator first, const_iterator last) {
  const auto from = static_cast<std::uint32_t>(first.entry() - entries_);
  const auto to = static_cast<std::uint32_t>(last.entry() - entries_);
  // Removing [1,3) from five entries releases entries 1 and 2, moves entries 3 and 4 down to
  // positions 1 and 2, and leaves size 3. An empty range changes nothing.
  if (from >= to) return iterator(entries_ + from);
  for (std::uint32_t i = from; i < to; ++i) ReleaseEntry(entries_[i]);
  if (to < size_) std::memmove(entries_ + from, entries_ + to, (size_ - to) * sizeof(RowEntry));
  size_ -= to - from;
  return iterator(entries_ + from);
}

// Unlike find, this interns the name. A missing name gets a default DataValue inserted, so reading
// through [] grows the row.
DataRow::reference_value DataRow::operator[](const std::string& name) {
  const NameId id = InternName(name);
  RowEntry* e = FindEntry(id);
  if (e == nullptr) e = InsertAt(InsertionPoint(id), id, DataValue());
  return reference_value(e);
}

DataRow::reference_value DataRow::at(const std::string& name) {
  auto found = find(name);
  if (found == end()) throw std::out_of_range("no value of \"" + name + "\" in the row");
  return reference_value(found.entry());
}

DataRow::const_reference_value DataRow::at(const std::string& name) const {
  // Returns a value built by EntryValue; a missing name throws out_of_range, as the non-const at
  // does.
  return EntryValue(const_cast<DataRow*>(this)->at(name).entry());
}

bool DataRow::operator==(const DataRow& other) const {
  // Entries are kept in name order, so equal rows match position by position. The key holds the
  // interpolated flag, so that flag counts too, and a NaN number never equals itself.
  if (size_ != other.size_) return false;
  for (std::uint32_t i = 0; i < size_; ++i) {
    const RowEntry& a = entries_[i];
    const RowEntry& b = other.entries_[i];
    if (a.key != b.key || a.type != b.type) return false;
    switch (PayloadKindOf(a.type)) {
      case PayloadKind::kNumber:
        if (!(a.number == b.number)) return false;
        break;
      case PayloadKind::kInteger:
        if (a.integer != b.integer) return false;
        break;
      case PayloadKind::kText:
        if (a.text != b.text) return false;  // equal texts are one shared text
        break;
    }
  }
  return true;
}

// columns_ is indexed by name id and holds each name's first position in names, or -1 for ids not
// listed. With names t, x, t interned as ids 3 and 7, columns_ gets 8 slots, with [3] = 0 and [7]
// = 1, while count_ still counts three names.
NameColumns::NameColumns(const std::vector<std::string>& names) : count_(names.size()) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    const NameId id = InternName(names[i]);
    if (id >= columns_.size()) columns_.resize(id + 1, -1);
    if (columns_[id] < 0) columns_[id] = static_cast<int>(i);
  }
}
