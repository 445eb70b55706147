#pragma once

// Byte-level helpers of the kit's server-side tests: an expected-bytes
// builder in the record stream's encodings, a capture of the record writers'
// stream, and a capture of standard error (and Rec, from symbol_rec.h).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/records.h"
#include "symbol_rec.h"

namespace kittest {

using ByteVec = std::vector<unsigned char>;

// Expected bytes, built with the stream's encodings.
struct Bytes {
  ByteVec v;
  Bytes& code(int c) {
    v.push_back(static_cast<unsigned char>(c));
    return *this;
  }
  Bytes& i32(int x) {
    uint32_t u = static_cast<uint32_t>(x);
    for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<unsigned char>(u >> shift));
    return *this;
  }
  Bytes& pair(int a, int b) { return i32(a).i32(b); }
  Bytes& str(const char* s) {
    if (s == nullptr) return i32(1).code(0);
    size_t n = strlen(s);
    i32(static_cast<int>(n + 1));
    v.insert(v.end(), s, s + n + 1);
    return *this;
  }
  Bytes& raw(const std::string& s) {
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& append(const Bytes& other) {
    v.insert(v.end(), other.v.begin(), other.v.end());
    return *this;
  }
};

// Hex dump, so that a failing comparison shows where the bytes differ.
inline std::string Hex(const ByteVec& v) {
  std::string s;
  char buf[4];
  for (unsigned char c : v) {
    snprintf(buf, sizeof buf, "%02x ", c);
    s += buf;
  }
  return s;
}

// Makes an in-memory stream the record writers' stream for its lifetime.
class StreamCapture {
 public:
  StreamCapture() { Open(); }
  ~StreamCapture() { Close(); }
  // The bytes written since the last Take.
  ByteVec Take() {
    fflush(file_);
    ByteVec out(reinterpret_cast<unsigned char*>(buf_), reinterpret_cast<unsigned char*>(buf_) + len_);
    Close();
    Open();
    return out;
  }

 private:
  void Open() {
    buf_ = nullptr;
    len_ = 0;
    file_ = open_memstream(&buf_, &len_);
    previous_ = pi_set_write_stream(file_);
  }
  void Close() {
    pi_set_write_stream(previous_);
    fclose(file_);
    free(buf_);
  }
  char* buf_;
  size_t len_;
  FILE* file_;
  FILE* previous_;
};

// Everything written on descriptor 2 while f runs.
template <typename F>
std::string CaptureStderr(F f) {
  fflush(stderr);
  char path[] = "/tmp/kitstderrXXXXXX";
  int tmp = mkstemp(path);
  unlink(path);
  int saved = dup(2);
  dup2(tmp, 2);
  f();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string out;
  lseek(tmp, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(tmp, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(tmp);
  return out;
}

}  // namespace kittest
