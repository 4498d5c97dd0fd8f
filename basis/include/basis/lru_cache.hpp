#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace basis {

// A map of bounded size that forgets its least recently used entry when a new one arrives at
// full capacity. `get` and `put` make an entry the most recent; `peek` and `contains` do not.
// The key needs std::hash and ==. A cache of capacity 0 stores nothing.
template <class K, class V>
class LruCache {
 public:
  explicit LruCache(std::size_t capacity) : capacity_(capacity) {}

  // Copies of the cache would hold iterators into the other cache's list.
  LruCache(const LruCache&) = delete;
  LruCache& operator=(const LruCache&) = delete;
  LruCache(LruCache&&) = default;
  LruCache& operator=(LruCache&&) = default;

  V* get(const K& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) {
      return nullptr;
    }
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->second;
  }

  const V* peek(const K& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &found->second->second;
  }

  bool contains(const K& key) const { return index_.contains(key); }

  // Inserts or replaces the value under `key` as the most recent entry; returns the entry that
  // had to go to make room, if any.
  std::optional<std::pair<K, V>> put(K key, V value) {
    if (const auto found = index_.find(key); found != index_.end()) {
      found->second->second = std::move(value);
      entries_.splice(entries_.begin(), entries_, found->second);
      return std::nullopt;
    }
    if (capacity_ == 0) {
      return std::pair<K, V>(std::move(key), std::move(value));
    }
    std::optional<std::pair<K, V>> evicted;
    if (entries_.size() >= capacity_) {
      evicted = pop_least_recent();
    }
    entries_.emplace_front(std::move(key), std::move(value));
    index_.emplace(entries_.front().first, entries_.begin());
    return evicted;
  }

  std::optional<V> remove(const K& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) {
      return std::nullopt;
    }
    const auto entry = found->second;
    index_.erase(found);
    std::optional<V> value(std::move(entry->second));
    entries_.erase(entry);
    return value;
  }

  // Changes the capacity, dropping the least recently used entries beyond it.
  void resize(std::size_t capacity) {
    capacity_ = capacity;
    while (entries_.size() > capacity_) {
      pop_least_recent();
    }
  }

  void clear() {
    index_.clear();
    entries_.clear();
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::size_t capacity() const { return capacity_; }

  // Calls f(key, value) from the most to the least recently used entry.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& [key, value] : entries_) {
      f(key, value);
    }
  }

 private:
  using Entries = std::list<std::pair<K, V>>;

  std::pair<K, V> pop_least_recent() {
    auto last = std::prev(entries_.end());
    index_.erase(last->first);
    std::pair<K, V> entry = std::move(*last);
    entries_.erase(last);
    return entry;
  }

  std::size_t capacity_;
  Entries entries_;
  std::unordered_map<K, typename Entries::iterator> index_;
};

}  // namespace basis
