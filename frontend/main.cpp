#include <cstdio>

int main() {
  std::puts("qor: front end not built yet");
  return 0;
}
