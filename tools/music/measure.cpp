#include "tools/music/measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "player/tables.h"

namespace qor::music {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kClock = 3579540.0;  // the tracker's period clock: rate = clock / period
constexpr const char* kBandNames[BandCount] = {"<150", "150-500", "500-2k", "2k-4k", ">4k"};

std::uint32_t Le(const std::vector<char>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> v = 1;
      for (std::size_t k = 0; k < len / 2; ++k, v *= w) {
        const auto x = a[i + k], y = a[i + k + len / 2] * v;
        a[i + k] = x + y;
        a[i + k + len / 2] = x - y;
      }
    }
  }
}

double Db(double ratio) {
  return ratio > 0 ? 20 * std::log10(ratio) : -99.0;
}

double Rms(const std::vector<double>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += s[i] * s[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

std::string Fixed(double v, int digits, bool sign = false) {
  char b[32];
  std::snprintf(b, sizeof b, sign ? "%+.*f" : "%.*f", digits, v);
  return b;
}

// The nearest equal-tempered note (A4 = 440 Hz) and the distance from it in cents.
std::string NoteOf(double hz) {
  static constexpr const char* kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};
  const double midi = 69 + 12 * std::log2(hz / 440.0);
  const long n = std::lround(midi);
  return std::string(kNames[((n % 12) + 12) % 12]) + std::to_string(n / 12 - 1) + " " +
         Fixed(100 * (midi - static_cast<double>(n)), 0, true) + " ct";
}

// The note each instrument plays most often, and so the rate it is heard at.
std::map<int, int> UsualNotes(const Score& score) {
  std::map<int, std::map<int, int>> counts;
  for (const Pattern& p : score.patterns) {
    for (int ch = 0; ch < Channels; ++ch) {
      int instrument = 0;
      for (const auto& row : p.rows) {
        const Cell& c = row[ch];
        if (c.instrument != 0) instrument = c.instrument;
        if (c.note >= 0 && instrument != 0) ++counts[instrument][c.note];
      }
    }
  }
  std::map<int, int> usual;
  for (const auto& [instrument, notes] : counts) {
    usual[instrument] = std::max_element(notes.begin(), notes.end(), [](auto& a, auto& b) {
                          return a.second < b.second;
                        })->first;
  }
  return usual;
}

// The partials of a loop around its fundamental: a loop of L bytes holds whole cycles, so
// the spectrum of the loop played round is its bins k / L.
struct Voice {
  int cycles;
  double amplitude;
};
std::vector<Voice> LoopVoices(const SampleData& s) {
  const std::size_t n = s.loop_length;
  const auto* bytes = s.bytes.data() + s.loop_start;
  const std::size_t top = std::max<std::size_t>(n / 6, 4);
  std::vector<double> mag(top + 1, 0);
  for (std::size_t k = 1; k <= top; ++k) {
    std::complex<double> sum = 0;
    for (std::size_t i = 0; i < n; ++i)
      sum += static_cast<double>(bytes[i]) *
             std::polar(1.0, -2 * kPi * static_cast<double>(k * i % n) / static_cast<double>(n));
    mag[k] = std::abs(sum);
  }
  // The strongest partial is the fundamental of a voice; its cluster (within 4 %) the voices.
  const auto strongest =
      static_cast<std::size_t>(std::max_element(mag.begin(), mag.end()) - mag.begin());
  const double peak = mag[strongest];
  std::vector<Voice> voices;
  for (std::size_t k = 1; k <= top; ++k) {
    const double apart = std::abs(static_cast<double>(k) - static_cast<double>(strongest));
    if (apart <= 0.04 * static_cast<double>(strongest) + 0.5 && mag[k] >= 0.1 * peak)
      voices.push_back({static_cast<int>(k), mag[k] / peak});
  }
  return voices;
}

}  // namespace

std::optional<Wav> ReadWav(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 44 || std::string(b.data(), 4) != "RIFF" || std::string(b.data() + 8, 4) != "WAVE")
    return std::nullopt;
  Wav w;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id(b.data() + at, 4);
    const std::size_t size = Le(b, at + 4, 4);
    if (id == "fmt " && at + 24 <= b.size()) {
      w.channels = static_cast<int>(Le(b, at + 10, 2));
      w.rate = static_cast<int>(Le(b, at + 12, 4));
      if (Le(b, at + 8, 2) != 1 || Le(b, at + 22, 2) != 8) return std::nullopt;
    } else if (id == "data") {
      const std::size_t end = std::min(b.size(), at + 8 + size);
      w.data.assign(b.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    b.begin() + static_cast<std::ptrdiff_t>(end));
      break;
    }
    at += 8 + size + (size & 1);
  }
  if (w.rate <= 0 || w.channels < 1 || w.channels > 2) return std::nullopt;
  return w;
}

std::vector<double> BandShares(const std::vector<double>& signal, int rate) {
  constexpr std::size_t kWindow = 4096;
  const double edges[BandCount - 1] = {150, 500, 2000, 4000};
  std::vector<double> energy(BandCount, 0);
  std::vector<std::complex<double>> a(kWindow);
  for (std::size_t at = 0; at + kWindow <= signal.size(); at += kWindow / 2) {
    for (std::size_t i = 0; i < kWindow; ++i) {
      const double hann = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / kWindow);
      a[i] = signal[at + i] * hann;
    }
    Fft(a);
    for (std::size_t k = 1; k < kWindow / 2; ++k) {
      const double hz = static_cast<double>(k) * rate / kWindow;
      if (hz < 20) continue;  // the mix's offset and the slowest swells
      const int band =
          static_cast<int>(std::upper_bound(std::begin(edges), std::end(edges), hz) - edges);
      energy[static_cast<std::size_t>(band)] += std::norm(a[k]);
    }
  }
  double total = 0;
  for (double e : energy) total += e;
  for (double& e : energy) e = total > 0 ? e / total : 0;
  return energy;
}

std::string MeasureReport(const Score& score, const InstrumentSet& instruments, const Wav& mono,
                          const Wav& stereo) {
  std::ostringstream out;
  const SongWalk walk = WalkSong(score);
  const int rate = mono.rate;
  // The first row is read on the sixth tick after the load, the first tick coming after
  // the first sample.
  const double lead_in = (5.0 * std::round(rate / 50.0) + 1) / rate;
  std::vector<double> m(mono.data.size()), left, right;
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = (mono.data[i] - 128.0) / 128.0;
  for (std::size_t i = 0; i + 1 < stereo.data.size(); i += 2) {
    left.push_back((stereo.data[i] - 128.0) / 128.0);  // channels 2 and 3
    right.push_back((stereo.data[i + 1] - 128.0) / 128.0);
  }
  out << "Song: " << score.order.size() << " positions, " << Fixed(walk.seconds, 1)
      << " s before it comes back to position " << walk.loop_position << "; renders of "
      << Fixed(static_cast<double>(m.size()) / rate, 1) << " s at " << rate << " Hz\n\n";

  out << "Per position (mono level in dB of full scale; stereo left minus right, left being\n"
         "channels 2 and 3; shares of the mono's energy):\n"
         "  pos  pattern      from s  level   L-R   <150Hz  2k-4k\n";
  double body_sum = 0;
  for (std::size_t e = 0; e < walk.entered.size(); ++e) {
    const double t0 = lead_in + walk.entered[e].seconds;
    const double t1 =
        lead_in + (e + 1 < walk.entered.size() ? walk.entered[e + 1].seconds : walk.seconds);
    const auto a = std::min(m.size(), static_cast<std::size_t>(t0 * rate));
    const auto b = std::min(m.size(), static_cast<std::size_t>(t1 * rate));
    const auto sa = std::min(left.size(), static_cast<std::size_t>(t0 * stereo.rate));
    const auto sb = std::min(left.size(), static_cast<std::size_t>(t1 * stereo.rate));
    const std::vector<double> part(m.begin() + static_cast<std::ptrdiff_t>(a),
                                   m.begin() + static_cast<std::ptrdiff_t>(b));
    const std::vector<double> shares = BandShares(part, rate);
    const int pattern = score.order[static_cast<std::size_t>(walk.entered[e].position)];
    char line[160];
    std::snprintf(line, sizeof line, "  %02d   %-12s %6.2f  %5.1f  %+5.1f  %5.1f%%  %5.1f%%\n",
                  walk.entered[e].position,
                  score.patterns[static_cast<std::size_t>(pattern)].name.c_str(), t0,
                  Db(Rms(m, a, b)), Db(Rms(left, sa, sb) / Rms(right, sa, sb)), 100 * shares[0],
                  100 * shares[3]);
    out << line;
    body_sum += Db(Rms(m, a, b));
  }
  const auto song_end =
      std::min(m.size(), static_cast<std::size_t>((lead_in + walk.seconds) * rate));
  const std::vector<double> song(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(song_end));
  const std::vector<double> shares = BandShares(song, rate);
  out << "Whole song: level " << Fixed(Db(Rms(m, 0, song_end)), 1) << " dB; energy";
  for (int i = 0; i < BandCount; ++i)
    out << " " << kBandNames[i] << " Hz " << Fixed(100 * shares[static_cast<std::size_t>(i)], 1)
        << "%";
  int lowest = 255, highest = 0;
  for (std::size_t i = 0; i < song_end; ++i) {
    lowest = std::min<int>(lowest, mono.data[i]);
    highest = std::max<int>(highest, mono.data[i]);
  }
  out << "; bytes " << lowest << ".." << highest << " of 0..252\n\n";

  // Channel-positions that replay an earlier one note for note.
  int repeats = 0;
  out << "Channel parts replayed note for note (of " << score.order.size() * Channels << "):";
  for (int ch = 0; ch < Channels; ++ch) {
    std::vector<std::vector<std::tuple<int, int, int, int>>> parts;
    std::map<std::size_t, int> uses;
    int channel_repeats = 0;
    for (int pattern : score.order) {
      std::vector<std::tuple<int, int, int, int>> part;
      for (const auto& row : score.patterns[static_cast<std::size_t>(pattern)].rows) {
        const Cell& c = row[static_cast<std::size_t>(ch)];
        part.emplace_back(c.note, c.instrument, c.command, c.parameter);
      }
      const auto at = std::find(parts.begin(), parts.end(), part);
      if (at != parts.end()) {
        ++channel_repeats;
        ++uses[static_cast<std::size_t>(at - parts.begin())];
      } else {
        uses[parts.size()] = 1;
        parts.push_back(part);
      }
    }
    int most = 0;
    for (const auto& [k, n] : uses) most = std::max(most, n);
    out << " channel " << ch + 1 << " " << channel_repeats << " (" << parts.size()
        << " parts, the most used " << most << " times);";
    repeats += channel_repeats;
  }
  out << " in all " << repeats << "\n\n";

  // The samples.
  const std::map<int, int> usual = UsualNotes(score);
  out << "Tones (voices of the loop against the tracker's tuning, heard at the usual note):\n";
  for (const Instrument& i : instruments.All()) {
    const SampleData& s = i.sample;
    if (s.loop_length == 0 || !usual.contains(i.number)) continue;
    const double play_rate = kClock / NotePeriod(usual.at(i.number));
    const std::vector<Voice> voices = LoopVoices(s);
    double weight = 0, mean = 0;
    std::string list;
    for (const Voice& v : voices) {
      // Cents from the nearest semitone of the grid on which 32 bytes a cycle is C.
      const double cycle = static_cast<double>(s.loop_length) / v.cycles;
      const double semis = 12 * std::log2(32.0 / cycle);
      const double cents = 100 * (semis - std::round(semis));
      list += " " + Fixed(cents, 1, true);
      mean += v.amplitude * v.amplitude * cents;
      weight += v.amplitude * v.amplitude;
    }
    int spacing = 0;  // the closest two voices, in cycles a loop
    for (std::size_t k = 1; k < voices.size(); ++k) {
      const int d = voices[k].cycles - voices[k - 1].cycles;
      if (spacing == 0 || d < spacing) spacing = d;
    }
    out << "  " << i.name << ": loop " << s.loop_length << " bytes, voices" << list << " ct, mean "
        << Fixed(weight > 0 ? mean / weight : 0, 1, true) << " ct; at "
        << NoteName(usual.at(i.number)) << " neighbouring voices beat at "
        << Fixed(spacing * play_rate / static_cast<double>(s.loop_length), 1) << " Hz\n";
  }
  out << "One-shot samples (heard at the usual note: length until 30 dB below the peak,\n"
         "first bytes, largest step in the first 2 ms, pitch of the last 80 ms heard):\n";
  for (const Instrument& i : instruments.All()) {
    const SampleData& s = i.sample;
    if (s.loop_length != 0 || s.bytes.size() < 4) continue;
    const double play_rate =
        usual.contains(i.number) ? kClock / NotePeriod(usual.at(i.number)) : 8363;
    int peak = 1;
    for (std::int8_t b : s.bytes) peak = std::max(peak, std::abs(int{b}));
    std::size_t last = 0;
    for (std::size_t k = 0; k < s.bytes.size(); ++k) {
      if (std::abs(int{s.bytes[k]}) * 31.6 >= peak) last = k;
    }
    int step = std::abs(int{s.bytes[0]});
    for (std::size_t k = 1; k < s.bytes.size() && static_cast<double>(k) < play_rate * 0.002; ++k)
      step = std::max(step, std::abs(s.bytes[k] - s.bytes[k - 1]));
    // Zero crossings upwards over the last 80 ms heard; a steady pitch has even gaps.
    std::vector<double> ups;
    const auto from =
        static_cast<std::size_t>(std::max(0.0, static_cast<double>(last) - 0.08 * play_rate));
    for (std::size_t k = from + 1; k <= last; ++k) {
      if (s.bytes[k - 1] < 0 && s.bytes[k] >= 0)
        ups.push_back(static_cast<double>(k - 1) +
                      s.bytes[k - 1] / static_cast<double>(s.bytes[k - 1] - s.bytes[k]));
    }
    std::string pitch = "no steady pitch";
    if (ups.size() >= 3) {
      std::vector<double> gaps;
      for (std::size_t k = 1; k < ups.size(); ++k) gaps.push_back(ups[k] - ups[k - 1]);
      double mean = 0, var = 0;
      for (double g : gaps) mean += g / static_cast<double>(gaps.size());
      for (double g : gaps) var += (g - mean) * (g - mean) / static_cast<double>(gaps.size());
      if (std::sqrt(var) < 0.1 * mean)
        pitch = Fixed(play_rate / mean, 1) + " Hz, " + NoteOf(play_rate / mean);
    }
    out << "  " << i.name << ": " << Fixed(static_cast<double>(last + 1) / play_rate, 3) << " s of "
        << Fixed(static_cast<double>(s.bytes.size()) / play_rate, 3) << " s; starts "
        << int{s.bytes[0]} << ", " << int{s.bytes[1]} << "; step " << step << "; " << pitch << "\n";
  }

  // Vibrato: the swing each 4xy or 6xy gives on the note it acts on, per instrument and
  // depth, and how often it starts on the row of its note instead of on a held note.
  out << "Vibrato (widest swing in cents per instrument and depth; vibratos that start with\n"
         "their note):\n";
  std::map<std::pair<int, int>, double> swing;
  std::map<int, int> at_once;
  for (const Pattern& p : score.patterns) {
    for (int ch = 0; ch < Channels; ++ch) {
      int period = 0, instrument = 0, memory = 0, started = -1;
      bool running = false;
      for (int r = 0; r < Rows; ++r) {
        const Cell& c = p.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(ch)];
        if (c.instrument != 0) instrument = c.instrument;
        if (c.note >= 0 && c.command != 3 && c.command != 5) {
          period = NotePeriod(c.note);
          started = r;
        }
        const bool vibrato = (c.command == 4 || c.command == 6) && period != 0;
        if (vibrato && c.command == 4) {
          if (c.parameter & 0xF0) memory = (memory & 0x0F) | (c.parameter & 0xF0);
          if (c.parameter & 0x0F) memory = (memory & 0xF0) | (c.parameter & 0x0F);
        }
        if (vibrato && !running && started == r) ++at_once[instrument];
        running = vibrato;
        if (!vibrato) continue;
        const int depth = memory & 0x0F;
        const int d = (depth * 255) >> 7;
        const double cents =
            1200 * std::log2(static_cast<double>(period) / std::max(1, period - d));
        double& widest = swing[{instrument, depth}];
        widest = std::max(widest, cents);
      }
    }
  }
  int shown = -1;
  for (const auto& [key, cents] : swing) {
    if (key.first != shown) {
      const Instrument* i = instruments.Find(key.first);
      out << (shown >= 0 ? "\n" : "") << "  " << (i ? i->name : "?") << ": " << at_once[key.first]
          << " with the note;";
      shown = key.first;
    }
    out << " depth " << key.second << " +-" << Fixed(cents, 1) << " ct";
  }
  out << "\n";
  return out.str();
}

}  // namespace qor::music
