#include "CaptureMap.h"

CaptureMap::CaptureMap(const CaptureMap& other) : entries_(other.entries_) {
  for (auto& entry : entries_) slots_.push_back(&entry.second);
}

CaptureMap& CaptureMap::operator=(const CaptureMap& other) {
  if (this != &other) {
    CaptureMap copy(other);
    entries_.swap(copy.entries_);
    slots_.swap(copy.slots_);
  }
  return *this;
}

void CaptureMap::Clear() {
  for (Entry* entry : slots_) entry->present = false;
}

CaptureMap::Entry* CaptureMap::Slot(std::string_view name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    slots_.reserve(slots_.size() + 1);  // so that the push below cannot fail after the insert
    it = entries_.emplace(std::string(name), Entry()).first;
    slots_.push_back(&it->second);
  }
  return &it->second;
}

void CaptureMap::Set(std::string_view name, std::string_view bytes) {
  Entry* entry = Slot(name);
  entry->bytes.assign(bytes.data(), bytes.size());
  entry->present = true;
}

const std::string* CaptureMap::Find(std::string_view name) const {
  auto it = entries_.find(name);
  if (it == entries_.end() || !it->second.present) return nullptr;
  return &it->second.bytes;
}

bool CaptureMap::Empty() const { return Size() == 0; }

std::size_t CaptureMap::Size() const {
  std::size_t n = 0;
  for (const auto& entry : entries_)
    if (entry.second.present) ++n;
  return n;
}

std::map<std::string, std::string> CaptureMap::ToMap() const {
  std::map<std::string, std::string> out;
  ForEach([&](const std::string& name, const std::string& bytes) { out[name] = bytes; });
  return out;
}
