// Length-counted byte strings with a fixed capacity.
//
// Every text of the door is a string of bytes in the PC character set with a
// declared maximum length; assigning or appending beyond it cuts the text
// there, exactly as the host's own programs do. The byte after the last
// character is always zero, so code that peeks one past the end (the second
// character of a one-letter command word) reads a zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace support {

// A reference to any counted_str<N>, so that routines editing a text in place
// take texts of every capacity without being templates.
class counted_ref {
 public:
  counted_ref(char* data, uint8_t* length, uint8_t capacity)
      : data_(data), length_(length), capacity_(capacity) {}

  std::size_t size() const { return *length_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return *length_ == 0; }
  bool full() const { return *length_ == capacity_; }
  std::string_view view() const { return {data_, *length_}; }
  operator std::string_view() const { return view(); }
  char* data() { return data_; }
  const char* data() const { return data_; }
  char& operator[](std::size_t i) { return data_[i]; }
  char operator[](std::size_t i) const { return data_[i]; }
  uint8_t byte(std::size_t i) const { return static_cast<uint8_t>(data_[i]); }
  char back() const { return *length_ ? data_[*length_ - 1] : '\0'; }

  void clear() { set_length(0); }
  void assign(std::string_view text) {
    std::size_t n = text.size() < capacity_ ? text.size() : capacity_;
    // An empty view may have no data at all; memmove must not see it.
    if (n) std::memmove(data_, text.data(), n);
    set_length(n);
  }
  void append(std::string_view text) {
    std::size_t room = capacity_ - *length_;
    std::size_t n = text.size() < room ? text.size() : room;
    if (n) std::memmove(data_ + *length_, text.data(), n);
    set_length(*length_ + n);
  }
  // Returns false (and drops the character) when the text is full.
  bool push_back(char c) {
    if (*length_ >= capacity_) return false;
    data_[*length_] = c;
    set_length(*length_ + 1);
    return true;
  }
  void pop_back() {
    if (*length_) set_length(*length_ - 1);
  }
  // Keeps the first n characters (n beyond the length changes nothing).
  void truncate(std::size_t n) {
    if (n < *length_) set_length(n);
  }
  // Removes count characters from pos (0-based); out-of-range parts are ignored.
  void erase(std::size_t pos, std::size_t count = std::string::npos) {
    if (pos >= *length_) return;
    if (count > *length_ - pos) count = *length_ - pos;
    std::memmove(data_ + pos, data_ + pos + count, *length_ - pos - count);
    set_length(*length_ - count);
  }
  // Inserts text at pos (0-based); whatever no longer fits is cut off the end.
  void insert(std::size_t pos, std::string_view text) {
    if (pos > *length_) pos = *length_;
    std::string joined(view().substr(0, pos));
    joined.append(text);
    joined.append(view().substr(pos));
    assign(joined);
  }

 private:
  void set_length(std::size_t n) {
    *length_ = static_cast<uint8_t>(n);
    data_[n] = '\0';
  }

  char* data_;
  uint8_t* length_;
  uint8_t capacity_;
};

template <std::size_t N>
class counted_str {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");

 public:
  static constexpr std::size_t max_size() { return N; }

  counted_str() { data_[0] = '\0'; }
  counted_str(std::string_view text) { ref().assign(text); }  // NOLINT: cutting conversion is the point
  counted_str(const char* text) : counted_str(std::string_view(text)) {}
  template <std::size_t M>
  counted_str(const counted_str<M>& other) : counted_str(other.view()) {}  // NOLINT
  counted_str(const counted_str& other) { ref().assign(other.view()); }
  counted_str& operator=(const counted_str& other) {
    ref().assign(other.view());
    return *this;
  }
  counted_str& operator=(std::string_view text) {
    ref().assign(text);
    return *this;
  }
  counted_str& operator=(const char* text) { return *this = std::string_view(text); }
  template <std::size_t M>
  counted_str& operator=(const counted_str<M>& other) {
    ref().assign(other.view());
    return *this;
  }

  counted_ref ref() { return counted_ref(data_, &length_, static_cast<uint8_t>(N)); }
  operator counted_ref() { return ref(); }  // NOLINT
  std::string_view view() const { return {data_, length_}; }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  bool full() const { return length_ == N; }
  char* data() { return data_; }
  const char* data() const { return data_; }
  char& operator[](std::size_t i) { return data_[i]; }
  char operator[](std::size_t i) const { return data_[i]; }
  uint8_t byte(std::size_t i) const { return static_cast<uint8_t>(data_[i]); }
  char back() const { return length_ ? data_[length_ - 1] : '\0'; }

  void clear() { ref().clear(); }
  void assign(std::string_view text) { ref().assign(text); }
  counted_str& append(std::string_view text) {
    ref().append(text);
    return *this;
  }
  counted_str& operator+=(std::string_view text) { return append(text); }
  counted_str& operator+=(char c) {
    ref().push_back(c);
    return *this;
  }
  bool push_back(char c) { return ref().push_back(c); }
  void pop_back() { ref().pop_back(); }
  void truncate(std::size_t n) { ref().truncate(n); }
  void erase(std::size_t pos, std::size_t count = std::string::npos) { ref().erase(pos, count); }
  void insert(std::size_t pos, std::string_view text) { ref().insert(pos, text); }

  friend bool operator==(const counted_str& a, std::string_view b) { return a.view() == b; }
  template <std::size_t M>
  friend bool operator==(const counted_str& a, const counted_str<M>& b) {
    return a.view() == b.view();
  }

 private:
  uint8_t length_ = 0;
  char data_[N + 1];
};

}  // namespace support
