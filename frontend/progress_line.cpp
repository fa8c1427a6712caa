#include "frontend/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace qor::frontend {

namespace {

// Back to the left margin, then the rest of the line erased after what follows.
constexpr std::string_view kReturn = "\r";
constexpr std::string_view kEraseToEnd = "\x1b[K";

std::string SpeedText(double speed) {
  char text[32];
  std::snprintf(text, sizeof text, speed < 10 ? "%.1fx real time" : "%.0fx real time", speed);
  return text;
}

// Host seconds: hundredths below 10 s, tenths below a minute, then as a clock.
std::string HostTimeText(double seconds) {
  if (seconds >= 59.95) return ClockText(seconds);
  char text[32];
  std::snprintf(text, sizeof text, seconds < 9.995 ? "%.2f s" : "%.1f s", seconds);
  return text;
}

}  // namespace

bool StatusLineWanted(bool quiet) {
  return !quiet && isatty(STDERR_FILENO) != 0;
}

std::string ClockText(double seconds) {
  const auto whole = static_cast<long long>(std::max(0.0, std::floor(seconds)));
  char text[48];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

std::string BytesText(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  std::size_t unit = 0;
  while (value >= 999.5 && unit + 1 < std::size(units)) {
    value /= 1000;
    ++unit;
  }
  // Three digits: 8.40 MB, 41.2 MB, 441 KB.
  const char* format = value < 9.995 ? "%.2f %s" : value < 99.95 ? "%.1f %s" : "%.0f %s";
  char text[32];
  std::snprintf(text, sizeof text, format, value, units[unit]);
  return text;
}

std::string StatusText(const ProgressFacts& f) {
  std::string text = ClockText(f.done);
  if (f.total) text += " of " + ClockText(*f.total);
  text += std::string(" ") + f.done_word;
  if (!f.stage.empty()) text += ", " + f.stage;
  if (f.speed > 0) {
    text += ", " + SpeedText(f.speed);
    if (f.total) text += ", " + ClockText(std::ceil((*f.total - f.done) / f.speed)) + " left";
  }
  if (!f.written.empty()) text += "; " + f.written;
  return text;
}

std::string SummaryText(const ProgressFacts& f, double host_seconds) {
  std::string text = ClockText(f.done) + " " + f.done_word + " in " + HostTimeText(host_seconds);
  if (host_seconds > 0) text += " (" + SpeedText(f.done / host_seconds) + ")";
  if (!f.stage.empty()) text += ", last stage: " + f.stage;
  if (!f.written.empty()) text += "; wrote " + f.written;
  return text;
}

ProgressPace::ProgressPace(Clock::time_point start) : start_(start) {}

bool ProgressPace::Due(Clock::time_point now) const {
  return samples_.empty() || now - samples_.back().at >= kInterval;
}

double ProgressPace::Take(Clock::time_point now, double done) {
  samples_.push_back({now, done});
  while (samples_.size() > 2 && now - samples_[1].at >= kWindow) samples_.pop_front();
  if (samples_.size() < 2) return 0;
  const Sample& first = samples_.front();
  const double host = std::chrono::duration<double>(now - first.at).count();
  return host > 0 ? (done - first.done) / host : 0;
}

double ProgressPace::Elapsed(Clock::time_point now) const {
  return std::chrono::duration<double>(now - start_).count();
}

ProgressLine::ProgressLine(std::ostream& out, int terminal_fd)
    : out_(out),
      terminal_fd_(terminal_fd),
      target_(out.rdbuf()),
      guard_(target_, mutex_, standing_) {
  out_.flush();
  out_.rdbuf(&guard_);
}

ProgressLine::~ProgressLine() {
  Clear();
  out_.rdbuf(target_);
}

void ProgressLine::Show(std::string_view text) {
  std::string line = "qor: ";
  line += text;
  // Cut to the terminal's width, at the end of a part where one ends in reach.
  if (const std::size_t width = Width(); width > 0 && line.size() >= width) {
    const std::size_t part = line.find_last_of(",;", width - 1);
    line.resize(part != std::string::npos && part > 5 ? part : width - 1);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Put(kReturn);
  Put(line);
  Put(kEraseToEnd);
  standing_ = true;
}

void ProgressLine::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!standing_) return;
  Put(kReturn);
  Put(kEraseToEnd);
  standing_ = false;
}

void ProgressLine::End(std::string_view summary) {
  std::lock_guard<std::mutex> lock(mutex_);
  Put(kReturn);
  Put("qor: ");
  Put(summary);
  Put(kEraseToEnd);
  Put("\n");
  standing_ = false;
}

void ProgressLine::Put(std::string_view bytes) {
  target_->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  target_->pubsync();
}

std::size_t ProgressLine::Width() const {
  winsize size{};
  if (terminal_fd_ < 0 || ioctl(terminal_fd_, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void ProgressLine::Guard::ClearStanding() {
  if (!standing_) return;
  target_->sputn("\r\x1b[K", 4);
  standing_ = false;
}

int ProgressLine::Guard::overflow(int ch) {
  if (ch == traits_type::eof()) return traits_type::not_eof(ch);
  std::lock_guard<std::mutex> lock(mutex_);
  ClearStanding();
  return target_->sputc(traits_type::to_char_type(ch));
}

std::streamsize ProgressLine::Guard::xsputn(const char* s, std::streamsize n) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearStanding();
  return target_->sputn(s, n);
}

int ProgressLine::Guard::sync() {
  std::lock_guard<std::mutex> lock(mutex_);
  return target_->pubsync();
}

}  // namespace qor::frontend
