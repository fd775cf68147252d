#include "CaptureMap.h"

void CaptureMap::Clear() {
  for (auto& entry : entries_) entry.second.present = false;
}

CaptureMap::Entry* CaptureMap::Slot(std::string_view name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) it = entries_.emplace(std::string(name), Entry()).first;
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
