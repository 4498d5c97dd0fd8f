#pragma once
// A value that one caller at a time may use: a second borrow while the first is held is a broken
// invariant and stops the program. For state that a const-looking path (drawing) must change.

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace rallox {

template <class T>
class ExclusiveCell {
 public:
  class Borrow {
   public:
    ~Borrow() { cell_->borrowed_ = false; }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    T& operator*() const { return cell_->value_; }
    T* operator->() const { return &cell_->value_; }

   private:
    friend class ExclusiveCell;
    explicit Borrow(ExclusiveCell* cell) : cell_(cell) {}
    ExclusiveCell* cell_;
  };

  ExclusiveCell() = default;
  explicit ExclusiveCell(T value) : value_(std::move(value)) {}

  Borrow borrow() {
    if (borrowed_) {
      std::fprintf(stderr, "rallox: a cell was borrowed while already borrowed\n");
      std::abort();
    }
    borrowed_ = true;
    return Borrow(this);
  }

 private:
  T value_{};
  bool borrowed_ = false;
};

}  // namespace rallox
