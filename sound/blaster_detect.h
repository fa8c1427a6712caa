// Sound Blaster detection: base port and IRQ line, once at start-up.
#pragma once

namespace qor {

class Program;

class BlasterDetect {
 public:
  explicit BlasterDetect(Program& p);

 private:
  Program& p_;
};

}  // namespace qor
