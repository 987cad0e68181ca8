// The first page of a record file mapped read-only, so that a walk reading ahead looks at
// the header's change counter with a load instead of a `pread` before every row.
//
// A mapped file cut short behind the record manager's back (a `cp` over it, `truncate`)
// makes a load from the mapping fault with SIGBUS. The process's SIGBUS handler (installed
// with the first mapping, and again at a later mapping should a program have put its own in
// its place) covers such a page with a page of zeros and marks the mapping dead: the load
// reads zeros, the reader sees a header that changed, and from then on it reads by `pread`.
// Every other SIGBUS goes to the handler (or default) that was there before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace recman {

class HeaderMap {
 public:
  HeaderMap() = default;
  ~HeaderMap();
  HeaderMap(const HeaderMap&) = delete;
  HeaderMap& operator=(const HeaderMap&) = delete;

  // Maps the first page of `fd`; false when it cannot be (the caller reads by `pread`).
  bool Map(int fd);
  // Copies `n` bytes from `offset` of the first page. False when there is no live mapping,
  // also when the file was cut short during the copy: then `out` holds nothing of use.
  bool Read(size_t offset, uint8_t* out, size_t n) const;

 private:
  int slot_ = -1;
  const volatile uint8_t* page_ = nullptr;
};

}  // namespace recman
