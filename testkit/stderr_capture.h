// What a call writes to the standard error stream (std::cerr), beside its result.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace qor::testkit {

template <typename F>
std::string ErrorsOf(F&& call) {
  std::ostringstream caught;
  std::streambuf* old = std::cerr.rdbuf(caught.rdbuf());
  call();
  std::cerr.rdbuf(old);
  return caught.str();
}

}  // namespace qor::testkit
