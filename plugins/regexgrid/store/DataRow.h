// One row of the record store: at most one value per variable, visited in name order. Kept flat so
// that a value costs 16 bytes and no allocation of its own: a sorted array of entries holding an
// interned name id, the type, the interpolated flag and an 8-byte payload (the number, the integer,
// or a shared text held once for all equal texts).
//
// The row reads like an ordered map from name to DataValue: find, count, emplace, insert, erase,
// operator[], at, and iteration in byte order of the names as pairs with .first (the name) and
// .second (the value). The values are proxies that build a DataValue on conversion and write through
// on assignment, field by field (value.type, .interpolated, .number, .integer, .text) or whole.
// Unlike a node map, adding or erasing a value moves the others: it invalidates the row's iterators.
// A field written that the value's type does not use (the text of a number) is not kept, as such a
// field would never be read; an unknown type code keeps its number.
#ifndef REGEXGRID_STORE_DATAROW_H
#define REGEXGRID_STORE_DATAROW_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory_resource>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "DataValue.h"

// Variable names interned once per process; a row compares names by id.
using NameId = std::uint32_t;
// The id of the name, interning it when new. Thread-safe.
NameId InternName(const std::string& name);
// False when the name was never interned (so no row holds it).
bool FindNameId(const std::string& name, NameId* id);
// The name of an interned id; the reference stays valid for the life of the process.
const std::string& NameText(NameId id);
// True when the name of a sorts before the name of b in byte order.
bool NameLess(NameId a, NameId b);

// Rows' values come from a heap of large mappings; while preferred (see SlabHeap), from the
// general heap. Calls with true and false pair up.
void PreferGeneralHeapForRowValues(bool prefer);

// A text held once for all equal texts of the process, counted by its holders.
struct SharedText;
const SharedText* AcquireText(const std::string& text);  // null for the empty text
const SharedText* ShareText(const SharedText* text);       // one more holder of the same text
void ReleaseText(const SharedText* text);
const std::string& TextOf(const SharedText* text);        // the empty text for null

// The stored form of one value.
struct RowEntry {
  std::uint32_t key;  // name id in the low 31 bits, the interpolated flag in the top bit
  std::int32_t type;
  union {
    double number;  // numeric types and unknown type codes
    std::int32_t integer;
    const SharedText* text;
  };
};

// Which payload a type uses.
enum class PayloadKind { kNumber, kInteger, kText };
inline PayloadKind PayloadKindOf(int type) {
  return type == kIntegerValue ? PayloadKind::kInteger : type == kTextValue ? PayloadKind::kText : PayloadKind::kNumber;
}

constexpr std::uint32_t kInterpolatedBit = 0x80000000u;
inline NameId EntryName(const RowEntry& e) { return e.key & ~kInterpolatedBit; }
inline int EntryInterpolated(const RowEntry& e) { return (e.key & kInterpolatedBit) != 0 ? 1 : 0; }
inline double EntryNumber(const RowEntry& e) {
  return PayloadKindOf(e.type) == PayloadKind::kNumber ? e.number : 0.0;
}
inline int EntryInteger(const RowEntry& e) {
  return PayloadKindOf(e.type) == PayloadKind::kInteger ? e.integer : 0;
}
inline const std::string& EntryText(const RowEntry& e) {
  return TextOf(PayloadKindOf(e.type) == PayloadKind::kText ? e.text : nullptr);
}
DataValue EntryValue(const RowEntry& e);
// Replaces the value of an entry, keeping its name.
void SetEntryValue(RowEntry& e, const DataValue& value);
// Changes the type; the payload is kept where the new type uses the same one, else cleared.
void SetEntryType(RowEntry& e, int type);
void SetEntryInterpolated(RowEntry& e, int flag);

namespace row_fields {

template <class E>
constexpr void RequireMutable() {
  static_assert(!std::is_const<E>::value, "a value of a const row cannot be changed");
}

template <class E>
class TypeField {
 public:
  explicit TypeField(E* e) : e_(e) {}
  // Not trivially copyable, so that passing a field itself to a printf-style function fails to
  // compile; pass the value (static_cast<double>(v.number), v.text.c_str()).
  TypeField(const TypeField& other) : e_(other.e_) {}
  operator int() const { return e_->type; }
  TypeField& operator=(int type) {
    RequireMutable<E>();
    SetEntryType(*e_, type);
    return *this;
  }

 private:
  E* e_;
};

template <class E>
class FlagField {
 public:
  explicit FlagField(E* e) : e_(e) {}
  // Not trivially copyable, so that passing a field itself to a printf-style function fails to
  // compile; pass the value (static_cast<double>(v.number), v.text.c_str()).
  FlagField(const FlagField& other) : e_(other.e_) {}
  operator int() const { return EntryInterpolated(*e_); }
  FlagField& operator=(int flag) {
    RequireMutable<E>();
    SetEntryInterpolated(*e_, flag);
    return *this;
  }

 private:
  E* e_;
};

template <class E>
class NumberField {
 public:
  explicit NumberField(E* e) : e_(e) {}
  // Not trivially copyable, so that passing a field itself to a printf-style function fails to
  // compile; pass the value (static_cast<double>(v.number), v.text.c_str()).
  NumberField(const NumberField& other) : e_(other.e_) {}
  operator double() const { return EntryNumber(*e_); }
  NumberField& operator=(double number) {
    RequireMutable<E>();
    if (PayloadKindOf(e_->type) == PayloadKind::kNumber) e_->number = number;
    return *this;
  }
  NumberField& operator+=(double d) { return *this = EntryNumber(*e_) + d; }
  NumberField& operator-=(double d) { return *this = EntryNumber(*e_) - d; }

 private:
  E* e_;
};

template <class E>
class IntegerField {
 public:
  explicit IntegerField(E* e) : e_(e) {}
  // Not trivially copyable, so that passing a field itself to a printf-style function fails to
  // compile; pass the value (static_cast<double>(v.number), v.text.c_str()).
  IntegerField(const IntegerField& other) : e_(other.e_) {}
  operator int() const { return EntryInteger(*e_); }
  IntegerField& operator=(int integer) {
    RequireMutable<E>();
    if (PayloadKindOf(e_->type) == PayloadKind::kInteger) e_->integer = integer;
    return *this;
  }

 private:
  E* e_;
};

template <class E>
class TextField {
 public:
  explicit TextField(E* e) : e_(e) {}
  // Not trivially copyable, so that passing a field itself to a printf-style function fails to
  // compile; pass the value (static_cast<double>(v.number), v.text.c_str()).
  TextField(const TextField& other) : e_(other.e_) {}
  operator const std::string&() const { return EntryText(*e_); }
  const std::string& str() const { return EntryText(*e_); }
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  std::size_t size() const { return str().size(); }
  std::size_t length() const { return str().size(); }
  bool empty() const { return str().empty(); }
  TextField& operator=(const std::string& text) {
    RequireMutable<E>();
    if (PayloadKindOf(e_->type) != PayloadKind::kText) return *this;
    const SharedText* old = e_->text;
    e_->text = AcquireText(text);
    ReleaseText(old);
    return *this;
  }
  friend bool operator==(const TextField& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const std::string& a, const TextField& b) { return a == b.str(); }
  friend bool operator==(const TextField& a, const char* b) { return a.str() == b; }
  friend bool operator!=(const TextField& a, const std::string& b) { return a.str() != b; }
  friend bool operator!=(const std::string& a, const TextField& b) { return a != b.str(); }
  friend bool operator!=(const TextField& a, const char* b) { return a.str() != b; }
  friend std::string operator+(const std::string& a, const TextField& b) { return a + b.str(); }
  friend std::string operator+(const TextField& a, const std::string& b) { return a.str() + b; }

 private:
  E* e_;
};

}  // namespace row_fields

// A value in a row, read and written through its fields as a DataValue is.
template <class E>
class DataValueRef {
 public:
  explicit DataValueRef(E* e) : type(e), interpolated(e), number(e), integer(e), text(e), e_(e) {}
  DataValueRef(const DataValueRef&) = default;
  // A view of a mutable value is also a view of a const one.
  template <class F, class = std::enable_if_t<std::is_same<const F, E>::value && !std::is_same<F, E>::value>>
  DataValueRef(const DataValueRef<F>& other) : DataValueRef(&other.entry()) {}

  operator DataValue() const { return EntryValue(*e_); }
  DataValue value() const { return EntryValue(*e_); }

  // Assignment copies the value, not the view.
  DataValueRef& operator=(const DataValue& value) {
    row_fields::RequireMutable<E>();
    SetEntryValue(*e_, value);
    return *this;
  }
  DataValueRef& operator=(const DataValueRef& other) { return *this = other.value(); }
  template <class F>
  DataValueRef& operator=(const DataValueRef<F>& other) {
    return *this = other.value();
  }

  E& entry() const { return *e_; }

  row_fields::TypeField<E> type;
  row_fields::FlagField<E> interpolated;
  row_fields::NumberField<E> number;
  row_fields::IntegerField<E> integer;
  row_fields::TextField<E> text;

 private:
  E* e_;
};

class DataRow {
 public:
  using key_type = std::string;
  using mapped_type = DataValue;
  using size_type = std::size_t;
  using reference_value = DataValueRef<RowEntry>;
  using const_reference_value = DataValue;

  // What an iterator shows: the name and the value, a view that writes through for a mutable row
  // and a DataValue built on access for a const one.
  template <class E>
  struct Item {
    const std::string& first;
    std::conditional_t<std::is_const<E>::value, const DataValue, DataValueRef<E>> second;
  };

  // Iterators show their item from storage of their own, so that "for (auto& v : row)" binds; an
  // item stays valid while its iterator does.
  template <class E>
  class Iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Item<E>;
    using difference_type = std::ptrdiff_t;
    using pointer = Item<E>*;
    using reference = Item<E>&;

    Iterator() : e_(nullptr) {}
    explicit Iterator(E* e) : e_(e) {}
    Iterator(const Iterator& other) : e_(other.e_) {}
    Iterator& operator=(const Iterator& other) {
      Drop();
      e_ = other.e_;
      return *this;
    }
    template <class F, class = std::enable_if_t<std::is_same<const F, E>::value && !std::is_same<F, E>::value>>
    Iterator(const Iterator<F>& other) : e_(other.entry()) {}
    ~Iterator() { Drop(); }

    reference operator*() const {
      Drop();
      auto* item = ::new (static_cast<void*>(&item_)) Item<E>{NameText(EntryName(*e_)), Shown(e_)};
      built_ = true;
      return *item;
    }
    pointer operator->() const { return &**this; }
    Iterator& operator++() {
      ++e_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old(*this);
      ++e_;
      return old;
    }
    Iterator& operator--() {
      --e_;
      return *this;
    }
    Iterator operator--(int) {
      Iterator old(*this);
      --e_;
      return old;
    }
    template <class F>
    bool operator==(const Iterator<F>& other) const {
      return e_ == other.entry();
    }
    template <class F>
    bool operator!=(const Iterator<F>& other) const {
      return e_ != other.entry();
    }
    E* entry() const { return e_; }

   private:
    static DataValueRef<RowEntry> Shown(RowEntry* e) { return DataValueRef<RowEntry>(e); }
    static DataValue Shown(const RowEntry* e) { return EntryValue(*e); }
    void Drop() const {
      if (built_) std::launder(reinterpret_cast<Item<E>*>(&item_))->~Item<E>();
      built_ = false;
    }

    E* e_;
    mutable std::aligned_storage_t<sizeof(Item<E>), alignof(Item<E>)> item_;
    mutable bool built_ = false;
  };

  using iterator = Iterator<RowEntry>;
  using const_iterator = Iterator<const RowEntry>;

  DataRow() noexcept : entries_(nullptr), size_(0), capacity_(0) {}
  DataRow(std::initializer_list<std::pair<std::string, DataValue>> values);
  DataRow(const DataRow& other);
  DataRow(DataRow&& other) noexcept;
  DataRow& operator=(const DataRow& other);
  DataRow& operator=(DataRow&& other) noexcept;
  DataRow& operator=(std::initializer_list<std::pair<std::string, DataValue>> values);
  ~DataRow();

  size_type size() const { return size_; }
  bool empty() const { return size_ == 0; }
  iterator begin() { return iterator(entries_); }
  iterator end() { return iterator(entries_ + size_); }
  const_iterator begin() const { return const_iterator(entries_); }
  const_iterator end() const { return const_iterator(entries_ + size_); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  iterator find(const std::string& name);
  const_iterator find(const std::string& name) const;
  size_type count(const std::string& name) const { return find(name) != end() ? 1 : 0; }
  bool contains(const std::string& name) const { return count(name) != 0; }

  // Adds the value unless the name has one; the iterator points to the name's value.
  std::pair<iterator, bool> emplace(const std::string& name, const DataValue& value);
  std::pair<iterator, bool> try_emplace(const std::string& name, const DataValue& value = DataValue()) {
    return emplace(name, value);
  }
  // Anything with .first (a name) and .second (a value): a pair, or an item of another row.
  template <class P>
  std::pair<iterator, bool> emplace(const P& entry) {
    return emplace(entry.first, entry.second);
  }
  template <class P>
  std::pair<iterator, bool> insert(const P& entry) {
    return emplace(entry.first, entry.second);
  }
  std::pair<iterator, bool> insert(const std::pair<const std::string, DataValue>& entry) {
    return emplace(entry.first, entry.second);
  }
  template <class InputIt>
  void insert(InputIt first, InputIt last) {
    for (; first != last; ++first) emplace(first->first, first->second);
  }
  std::pair<iterator, bool> insert_or_assign(const std::string& name, const DataValue& value);

  size_type erase(const std::string& name);
  iterator erase(const_iterator position);
  iterator erase(const_iterator first, const_iterator last);
  void clear();

  // The name's value, added as a default DataValue when missing.
  reference_value operator[](const std::string& name);
  // The name's value; throws std::out_of_range when missing.
  reference_value at(const std::string& name);
  const_reference_value at(const std::string& name) const;

  void swap(DataRow& other) noexcept;

  // Equal names with equal values (types, flags and the fields the types use).
  bool operator==(const DataRow& other) const;
  bool operator!=(const DataRow& other) const { return !(*this == other); }

  // The store's paths by name id: no string is looked up or compared.
  RowEntry* FindEntry(NameId name);
  const RowEntry* FindEntry(NameId name) const;
  // Adds the value unless the name has one; true when added.
  bool Add(NameId name, const DataValue& value);
  // Adds a copy of the entry (a text gains a holder) unless its name has a value; true when added.
  bool AddEntry(const RowEntry& entry);
  // Adds or replaces the name's value.
  void Set(NameId name, const DataValue& value);
  // Removes the name's value; true when there was one.
  bool Remove(NameId name);
  // Room for this many values without a further allocation.
  void reserve(size_type capacity) { Reserve(static_cast<std::uint32_t>(capacity)); }
  const RowEntry* entries() const { return entries_; }

 private:
  // Where a new entry of this name goes: after every entry whose name sorts before it.
  std::uint32_t InsertionPoint(NameId name) const;
  RowEntry* InsertAt(std::uint32_t position, NameId name, const DataValue& value);
  // Makes room for one entry at the position; the caller fills it, then counts it in size_.
  RowEntry* OpenAt(std::uint32_t position);
  void Reserve(std::uint32_t capacity);
  void CopyFrom(const DataRow& other);
  void Free();

  // From the process's heap of row values (SlabHeap), not from the row map's pool: a row may
  // outlive its store.
  RowEntry* entries_;
  std::uint32_t size_;
  std::uint32_t capacity_;
};

inline void swap(DataRow& a, DataRow& b) noexcept { a.swap(b); }

// The column of each name of a list, by name id: walks a row against the list (both in name order)
// without comparing names.
class NameColumns {
 public:
  explicit NameColumns(const std::vector<std::string>& names);
  // The column of the name, or -1 when the list lacks it.
  int Of(NameId name) const { return name < columns_.size() ? columns_[name] : -1; }
  std::size_t size() const { return count_; }

 private:
  std::vector<int> columns_;
  std::size_t count_;
};

// Rows by survey time; rows of equal time keep their order of creation.
using RowMap = std::pmr::multimap<double, DataRow>;

#endif
