// qor-showcase: records the whole show headless with the `qor` binary's own recording
// options, as a video and as single frames at its key moments, and lays those frames out
// as a contact sheet.
//
// The show is deterministic, so its timeline follows from the frame in which it switches
// to the 256-colour mode: a first, short run records frames until then; the second run
// takes the shots at fixed distances from there and presses Esc in the main part's run
// loop, so that the fade-outs and the ending are recorded too.
#include <png.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host_output.h"

namespace fs = std::filesystem;

namespace {

struct Args {
  fs::path qor = QOR_DEFAULT_BINARY;
  fs::path program = QOR_DEFAULT_PROGRAM_FILE;
  fs::path out;
  int speed_mode = 1;
  bool sound = true;
};

constexpr const char* kUsage =
    "usage: qor-showcase -o OUTDIR [--qor PATH] [--program !QOR.EXE] [--speed 0|1] [--no-sound]\n"
    "Writes OUTDIR/show.mp4 (when ffmpeg is there), OUTDIR/shots/*.png, OUTDIR/contact_sheet.png\n"
    "with its key in OUTDIR/contact_sheet.txt, and the closing page in OUTDIR/closing_page.txt.\n";

std::optional<Args> Parse(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (s == "-o" && (v = value()))
      a.out = *v;
    else if (s == "--qor" && (v = value()))
      a.qor = *v;
    else if (s == "--program" && (v = value()))
      a.program = *v;
    else if (s == "--speed" && (v = value()) && (*v == "0" || *v == "1"))
      a.speed_mode = *v == "1";
    else if (s == "--no-sound")
      a.sound = false;
    else
      return std::nullopt;
  }
  if (a.out.empty()) return std::nullopt;
  return a;
}

std::string Quoted(const fs::path& p) {
  std::string s = "'";
  for (char c : p.string()) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return s + "'";
}

// The stored configuration the show starts from: output 1 the Sound Blaster or none,
// 11 kHz, the speed mode asked for. The setup then asks whether to use it.
void WriteConfig(const fs::path& file, const Args& a) {
  std::string bytes = "TORVA Configuration File";
  const int device = a.sound ? 0 : 1, port = a.sound ? 0x000 : 0xFFF;
  for (int b : {11, device, 1, port & 0xFF, port >> 8, 0xFF, 0x0F, 6, 60, a.speed_mode})
    bytes += static_cast<char>(b);
  qor::platform::WriteHostFile(
      file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The setup's question is up after its fades; J answers "use config".
constexpr const char* kSetupKeys = "2.8:J";

int RunQor(const Args& a, const fs::path& dos, const std::string& extra, const fs::path& log) {
  std::string cmd = Quoted(a.qor) + " --headless --dir " + Quoted(dos) + " " + extra + " > " +
                    Quoted(log) + " 2>&1";
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Width of a PNG from its header: 640 for the 256-colour modes, 720 for text.
int PngWidth(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  return (h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19];
}

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

std::optional<Image> ReadPng(const fs::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Image out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return std::nullopt;
  return out;
}

bool WritePng(const fs::path& file, const Image& img) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(img.width);
  image.height = static_cast<png_uint_32>(img.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, img.rgb.data(), 0, nullptr))
    return false;
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, img.rgb.data(), 0, nullptr))
    return false;
  bytes.resize(size);
  return qor::platform::WriteHostFile(file, bytes).empty();
}

struct Moment {
  std::int64_t frame;
  std::string label;
};

// Tiles of 320 x 200 (every second pixel of every second line), four in a row.
Image ContactSheet(const std::vector<Image>& shots) {
  constexpr int kTileW = 320, kTileH = 200, kGap = 6, kColumns = 4;
  const int rows = (static_cast<int>(shots.size()) + kColumns - 1) / kColumns;
  Image sheet{kColumns * (kTileW + kGap) + kGap, rows * (kTileH + kGap) + kGap, {}};
  sheet.rgb.assign(static_cast<std::size_t>(sheet.width * sheet.height * 3), 40);
  for (std::size_t n = 0; n < shots.size(); ++n) {
    const Image& s = shots[n];
    const int x0 = kGap + static_cast<int>(n % kColumns) * (kTileW + kGap);
    const int y0 = kGap + static_cast<int>(n / kColumns) * (kTileH + kGap);
    for (int y = 0; y < kTileH; ++y)
      for (int x = 0; x < kTileW; ++x) {
        const int sx = x * s.width / kTileW, sy = y * s.height / kTileH;
        for (int c = 0; c < 3; ++c)
          sheet.rgb[static_cast<std::size_t>(((y0 + y) * sheet.width + x0 + x) * 3 + c)] =
              s.rgb[static_cast<std::size_t>((sy * s.width + sx) * 3 + c)];
      }
  }
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = Parse(argc, argv);
  if (!parsed) {
    std::cerr << kUsage;
    return 2;
  }
  const Args a = *parsed;
  const fs::path dos = a.out / "dos", probe = a.out / "probe", shots_dir = a.out / "shots";
  std::error_code ec;
  for (const fs::path& folder : {dos, shots_dir}) {
    if (const std::string why = qor::platform::MakeHostFolders(folder); !why.empty()) {
      std::cerr << "qor-showcase: " << why << "\n";
      return 1;
    }
  }
  std::ifstream program(a.program, std::ios::binary);
  const std::vector<std::uint8_t> program_bytes{std::istreambuf_iterator<char>(program), {}};
  if (const std::string why = qor::platform::WriteHostFile(dos / "!QOR.EXE", program_bytes);
      !program || !why.empty()) {
    std::cerr << "qor-showcase: cannot copy " << a.program << ": " << why << "\n";
    return 1;
  }
  WriteConfig(dos / "!QOR.CFG", a);

  // 1. Where the show begins.
  fs::remove_all(probe, ec);
  RunQor(a, dos, std::string("--keys ") + kSetupKeys + " --seconds 8 --record " + Quoted(probe),
         a.out / "probe.log");
  std::optional<std::int64_t> start;
  for (std::int64_t f = 0; f < 8 * 71 && !start; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(f));
    if (fs::exists(probe / name) && PngWidth(probe / name) == 640) start = f;
  }
  fs::remove_all(probe, ec);
  WriteConfig(dos / "!QOR.CFG", a);  // as the setup found it, for the second run
  if (!start) {
    std::cerr << "qor-showcase: the show did not start; see " << a.out / "probe.log"
              << "\n";
    return 1;
  }

  // 2. The timeline from there: the title's 401 + 401 frames, the sequence's 329
  // animation frames of three display frames, the set-up, with music the silent wait of
  // 513 frames, the fade-in of 257, then the run loop; a few frames of margin each.
  const std::int64_t title = *start;
  const std::int64_t frames = title + 802 + 3;
  const std::int64_t main = frames + 987 + 6;
  const std::int64_t loop = main + (a.sound ? 513 : 0) + 257 + 4;
  const std::int64_t esc = loop + 900;
  const std::int64_t end = esc + 512 + 60;
  const std::vector<Moment> moments = {
      {title + 120, "title: fading in under the wobble"},
      {title + 401, "title: top of the fade"},
      {title + 700, "title: fading out"},
      {frames + 3 * 40, "frame sequence: fading in"},
      {frames + 3 * 64 + 300, "frame sequence: hold"},
      {loop - 128, "main part: the picture fading in"},
      {loop + 10, "main part: run loop, early in the path"},
      {loop + 160, "main part: run loop, a quarter of the path on"},
      {loop + 310, "main part: run loop, half of the path on"},
      {loop + 460, "main part: run loop, three quarters of the path on"},
      {esc + 128, "fade-out of the font colours"},
      {esc + 256 + 96, "fade-out of the picture colours"},
  };
  std::ostringstream extra;
  extra << "--keys '" << kSetupKeys << ",f" << esc << ":Esc' --seconds "
        << static_cast<double>(end) / 70.0 + 2 << " --video " << Quoted(a.out / "show.mp4");
  for (std::size_t n = 0; n < moments.size(); ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "%02zu.png", n + 1);
    extra << " --shot f" << moments[n].frame << ":" << Quoted(shots_dir / name);
  }
  const int rc = RunQor(a, dos, extra.str(), a.out / "closing_page.txt");
  if (rc != 0) {
    std::cerr << "qor-showcase: qor ended with " << rc << "; see " << a.out / "closing_page.txt"
              << "\n";
    return 1;
  }

  // 3. The contact sheet and its key.
  std::vector<Image> shots;
  std::ostringstream key;
  key << "Contact sheet of the show (tiles left to right, top to bottom)\n";
  for (std::size_t n = 0; n < moments.size(); ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "%02zu.png", n + 1);
    auto img = ReadPng(shots_dir / name);
    if (!img) {
      std::cerr << "qor-showcase: shot " << shots_dir / name << " missing\n";
      return 1;
    }
    shots.push_back(*img);
    key << n + 1 << ". frame " << moments[n].frame << ": " << moments[n].label << "\n";
  }
  const std::string key_text = key.str();
  if (!WritePng(a.out / "contact_sheet.png", ContactSheet(shots)) ||
      !qor::platform::WriteHostFile(
           a.out / "contact_sheet.txt",
           std::span(reinterpret_cast<const std::uint8_t*>(key_text.data()), key_text.size()))
           .empty()) {
    std::cerr << "qor-showcase: cannot write the contact sheet\n";
    return 1;
  }
  std::cout << "Wrote " << a.out / "contact_sheet.png"
            << ", " << a.out / "contact_sheet.txt"
            << (fs::exists(a.out / "show.mp4") ? ", " + (a.out / "show.mp4").string() : "")
            << " and " << a.out / "closing_page.txt"
            << "\n";
  return 0;
}
