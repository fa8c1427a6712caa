// qor-music: builds the intro's module from its instrument list and its score, and
// measures renders of it.
//
//   qor-music build INSTRUMENTS.txt SCORE.txt OUT.mod
//   qor-music measure INSTRUMENTS.txt SCORE.txt MONO.wav STEREO.wav
//
// Every fault is printed as "file:line: channel N: what" and nothing is written then.
// `measure` prints the figures of tools/music/measure.h for renders of the whole song
// (`qor --render-module`, mono and stereo at the same rate).
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "platform/host_output.h"
#include "tools/music/measure.h"
#include "tools/music/module_file.h"

namespace {

bool ReadText(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

int Build(const std::string& instrument_file, const std::string& score_file,
          const std::filesystem::path& out_path) {
  using namespace qor::music;
  std::string instrument_text, score_text;
  if (!ReadText(instrument_file, instrument_text)) {
    std::cerr << instrument_file << ": cannot be read\n";
    return 1;
  }
  if (!ReadText(score_file, score_text)) {
    std::cerr << score_file << ": cannot be read\n";
    return 1;
  }
  Faults faults;
  const InstrumentSet instruments = ReadInstruments(instrument_text, instrument_file, faults);
  const Score score = ReadScore(score_text, score_file, faults);
  if (faults.Empty()) CheckInstruments(score, instruments, score_file, faults);
  if (!faults.Empty()) {
    for (const Fault& f : faults.List()) std::cerr << Describe(f) << "\n";
    return 1;
  }
  const std::vector<std::uint8_t> module = BuildModule(score, instruments);
  if (module.size() > MaxModuleBytes) {
    std::cerr << score_file << ": the module would be " << module.size()
              << " bytes; the program file's archive holds at most " << MaxModuleBytes
              << " bytes in one entry\n";
    return 1;
  }
  if (const std::string why = qor::platform::WriteHostFile(out_path, module); !why.empty()) {
    std::cerr << why << "\n";
    return 1;
  }
  std::size_t sample_bytes = 0;
  for (const Instrument& i : instruments.All()) sample_bytes += i.sample.bytes.size();
  const SongWalk walk = WalkSong(score);
  const int minutes = static_cast<int>(walk.seconds) / 60;
  std::cout << out_path.filename().string() << ": " << module.size() << " bytes ("
            << score.patterns.size() << " patterns, " << instruments.All().size()
            << " instruments with " << sample_bytes << " sample bytes; "
            << MaxModuleBytes - module.size() << " bytes below the archive's limit), "
            << score.order.size() << " positions; plays " << minutes << ":" << std::setw(4)
            << std::setfill('0') << std::fixed << std::setprecision(1)
            << (walk.seconds - 60.0 * minutes) << " before it returns to position "
            << walk.loop_position << " row " << walk.loop_row << "\n";
  for (const std::string& name : score.unused)
    std::cout << "pattern " << name << " is not in the order list and is not stored\n";
  return 0;
}

int Measure(const std::string& instrument_file, const std::string& score_file,
            const std::filesystem::path& mono_file, const std::filesystem::path& stereo_file) {
  using namespace qor::music;
  std::string instrument_text, score_text;
  if (!ReadText(instrument_file, instrument_text) || !ReadText(score_file, score_text)) {
    std::cerr << "qor-music: the instruments or the score cannot be read\n";
    return 1;
  }
  Faults faults;
  const InstrumentSet instruments = ReadInstruments(instrument_text, instrument_file, faults);
  const Score score = ReadScore(score_text, score_file, faults);
  if (!faults.Empty()) {
    for (const Fault& f : faults.List()) std::cerr << Describe(f) << "\n";
    return 1;
  }
  const auto mono = ReadWav(mono_file);
  const auto stereo = ReadWav(stereo_file);
  if (!mono || !stereo || mono->channels != 1 || stereo->channels != 2 ||
      mono->rate != stereo->rate) {
    std::cerr << "qor-music: " << mono_file.string() << " and " << stereo_file.string()
              << " must be 8-bit WAV files, mono and stereo, at one rate\n";
    return 1;
  }
  std::cout << MeasureReport(score, instruments, *mono, *stereo);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "build") return Build(argv[2], argv[3], argv[4]);
  if (argc == 6 && std::string(argv[1]) == "measure")
    return Measure(argv[2], argv[3], argv[4], argv[5]);
  std::cerr << "usage: qor-music build INSTRUMENTS.txt SCORE.txt OUT.mod\n"
               "       qor-music measure INSTRUMENTS.txt SCORE.txt MONO.wav STEREO.wav\n";
  return 2;
}
