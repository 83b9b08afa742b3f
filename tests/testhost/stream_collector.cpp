/*
 * A reader thread appends what it reads from a descriptor to one buffer, while test threads search
 * that buffer from a moving match point. The mutex guards the buffer, the match point and the
 * ended flag, and the condition variable announces new data or the end. A private pipe lets stop()
 * wake the reader even when the stream is silent.
 */
#include "tests/testhost/stream_collector.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace testhost {

testhost_settings& settings() {
  static testhost_settings s;
  return s;
}

stream_collector::stream_collector(std::string what) : what_(std::move(what)) {}

// A std::thread that is destroyed while still joinable ends the program, so the reader is joined
// first.
stream_collector::~stream_collector() { stop(); }

void stream_collector::start(int fd) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe for the reader of " << what_;
    return;
  }
  wake_read_.reset(wake[0]);
  wake_write_.reset(wake[1]);
  // Started last, because run() polls the pipe's read end at once.
  thread_ = std::thread([this, fd] { run(fd); });
}

void stream_collector::run(int fd) {
  char buffer[4096];
  auto take = [&](std::size_t n) {
    std::lock_guard lock(mutex_);
    data_.append(buffer, n);
    changed_.notify_all();
  };
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents) {
      // Stopping: what the other side sent before is still taken (a
      // bounded amount, should it never stop sending), then no more.
      for (std::size_t taken = 0; taken < (1u << 20);) {
        // The zero timeout makes this poll return at once, so the read below happens only when
        // something is there and stop() is not held up by a silent stream. The limit of 1048576
        // bytes is tested before each read, so the last one may pass it by up to 4095.
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 0) <= 0 || !(q.revents & POLLIN)) break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        take(static_cast<std::size_t>(n));
        taken += static_cast<std::size_t>(n);
      }
      break;
    }
    // A descriptor that is not open makes poll return at once each time, so going on would spin.
    if (p[0].revents & POLLNVAL) break;
    // A hang-up can be reported while data is still unread, so reading goes on until read itself
    // gives 0 or an error.
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        take(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      break;  // end of file; EIO from a pseudo-terminal whose other side closed
    }
  }
  // Each way out of the loop leads here, so waiters are woken after an error or stop() as well as
  // at end of file.
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

void stream_collector::stop() {
  if (!thread_.joinable()) return;
  const char c = 0;
  [[maybe_unused]] const ssize_t n = ::write(wake_write_.get(), &c, 1);
  // The join comes before the pipe is closed, as the reader may still be polling it. A second
  // stop() finds no joinable thread and returns early.
  thread_.join();
  wake_read_.reset();
  wake_write_.reset();
}

bool stream_collector::wait_for(std::string_view text, call_site where) {
  return wait_for(text, settings().wait_timeout, where);
}

bool stream_collector::wait_for(std::string_view text, std::chrono::milliseconds timeout,
                                call_site where) {
  std::string why, tail;
  {
    std::unique_lock lock(mutex_);
    std::size_t found = std::string::npos;
    changed_.wait_for(lock, timeout, [&] {
      // Searching the whole unmatched part finds a text split over two reads, such as "Na" and
      // then "me". The search comes before the test of ended_, so a text that arrived just before
      // the end still counts.
      found = data_.find(text, match_point_);
      return found != std::string::npos || ended_;
    });
    if (found != std::string::npos) {
      // With "Name? Name?" in the buffer, a first wait for "Name?" moves the point from 0 to 5,
      // and a second finds the text at 6 and moves it to 11.
      match_point_ = found + text.size();
      return true;
    }
    why = ended_ ? "the stream ended before it appeared"
                 : "not there after " + std::to_string(timeout.count()) + " ms";
    tail = printable_tail(std::string_view(data_).substr(match_point_));
  }
  // Reported with the mutex released, so context_ may call text() or another method that locks it.
  ADD_FAILURE_AT(where.file, where.line)
      << "waited for \"" << printable(text) << "\" on " << what_ << ": " << why
      << "\nwhat arrived after the last match:\n"
      << tail << "\n[end]" << (context_ ? context_() : std::string());
  return false;
}

bool stream_collector::wait_end(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return ended_; });
}

std::string stream_collector::text() const {
  std::lock_guard lock(mutex_);
  return data_;
}

std::string stream_collector::unmatched() const {
  std::lock_guard lock(mutex_);
  return data_.substr(match_point_);
}

void stream_collector::skip_to_end() {
  std::lock_guard lock(mutex_);
  match_point_ = data_.size();
}

bool stream_collector::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

}  // namespace testhost
