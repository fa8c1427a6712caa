#include "frontend/cli.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qor::frontend {

namespace {

template <typename T>
bool ParseInt(const std::string& s, T& out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && end == s.data() + s.size();
}

// "f1200:shot.png": a display frame number and a file.
bool ParseShot(const std::string& s, std::pair<std::int64_t, std::filesystem::path>& out) {
  std::size_t colon = s.find(':');
  if (s.size() < 2 || (s[0] != 'f' && s[0] != 'F') || colon == std::string::npos ||
      colon + 1 == s.size())
    return false;
  std::int64_t frame = 0;
  if (!ParseInt(s.substr(1, colon - 1), frame) || frame < 0) return false;
  out = {frame, s.substr(colon + 1)};
  return true;
}

// "1440x1080": a video's picture size, both even.
bool ParseVideoSize(const std::string& s, VideoSettings& out) {
  const std::size_t x = s.find('x');
  int w = 0, h = 0;
  if (x == std::string::npos || !ParseInt(s.substr(0, x), w) || !ParseInt(s.substr(x + 1), h))
    return false;
  if (w < 32 || w > 7680 || h < 32 || h > 4320 || w % 2 != 0 || h % 2 != 0) return false;
  out.width = w;
  out.height = h;
  return true;
}

// The key names for the help, wrapped into the option column.
std::string WrappedKeyNames() {
  const std::string indent(22, ' ');
  std::string out = indent + "Names:";
  std::size_t line = out.size();
  std::string names = KeyNames();
  std::size_t start = 0;
  while (start < names.size()) {
    std::size_t end = names.find(' ', start);
    if (end == std::string::npos) end = names.size();
    std::string word = names.substr(start, end - start);
    if (line + 1 + word.size() > 79) {
      out += "\n" + indent + word;
      line = indent.size() + word.size();
    } else {
      out += " " + word;
      line += 1 + word.size();
    }
    start = end + 1;
  }
  return out + "\n";
}

}  // namespace

ParsedOptions ParseCommandLine(const std::vector<std::string>& args) {
  ParsedOptions r;
  Options& o = r.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        r.error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    auto add_shot = [&](const std::string& text, auto& shots) {
      std::pair<std::int64_t, std::filesystem::path> shot;
      if (!ParseShot(text, shot)) r.error = a + " takes fFRAME:FILE.png, not \"" + text + "\"";
      shots.push_back(shot);
    };
    std::string v;
    if (!a.empty() && a[0] == '/') {
      o.machine.params.push_back(a);
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--render-module") {
      o.render_module = true;
      o.render_module_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
      return r;
    } else if (a == "--cpu") {
      if (!value(v)) return r;
      if (const std::optional<platform::CpuConfig> c = platform::ParseCpuArg(v)) {
        o.machine.cpu = c->cls;
        o.machine.cpu_mhz = c->mhz;
      } else {
        r.error =
            "--cpu takes 8086, 286, 386 or 486, optionally with :MHZ from 1 to 200 "
            "(286:12), not \"" +
            v + "\"";
      }
    } else if (a == "--cpu-stats") {
      o.cpu_stats = true;
    } else if (a == "--memory") {
      if (!value(v)) return r;
      std::uint32_t kb = 0;
      if (!ParseInt(v, kb) || kb < 96 || kb > 640)
        r.error = "--memory takes the conventional memory in KB, 96 to 640, not \"" + v + "\"";
      o.machine.conventional_kb = kb;
    } else if (a == "--no-vga") {
      o.machine.vga = false;
    } else if (a == "--ems") {
      o.machine.ems = true;
    } else if (a == "--blaster") {
      if (!value(v)) return r;
      std::optional<platform::BlasterConfig> b = platform::ParseBlasterArg(v);
      if (!b)
        r.error = "--blaster takes none or MODEL:PORT:IRQ (sb2, pro, sb16), not \"" + v + "\"";
      else
        o.machine.blaster = *b;
    } else if (a == "--dir") {
      if (!value(v)) return r;
      o.machine.dos_dir = v;
      o.dir_given = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--keys") {
      if (!value(v)) return r;
      KeyScript s = ParseKeyScript(v);
      if (!s.error.empty()) r.error = s.error;
      o.keys_text = v;
      o.keys.insert(o.keys.end(), s.events.begin(), s.events.end());
    } else if (a == "--seconds") {
      if (!value(v)) return r;
      char* end = nullptr;
      double s = std::strtod(v.c_str(), &end);
      if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(s) || s <= 0 || s > 1e6)
        r.error = "--seconds takes a positive number of emulated seconds, not \"" + v + "\"";
      o.seconds = s;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--scale") {
      if (!value(v)) return r;
      if (!ParseInt(v, o.scale) || o.scale < 1 || o.scale > 16)
        r.error = "--scale takes a whole factor from 1 to 16, not \"" + v + "\"";
    } else if (a == "--integer-scale") {
      o.integer_scale = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--sound-output") {
      if (!value(v)) return r;
      if (const auto mode = ParseSoundOutput(v)) {
        o.sound_output = *mode;
        o.video_settings.sound_output = *mode;
      } else {
        r.error = "--sound-output takes card, clean or linear, not \"" + v + "\"";
      }
    } else if (a == "--mute") {
      o.mute = true;
    } else if (a == "--exit") {
      o.exit_at_end = true;
    } else if (a == "--window-shot") {
      if (!value(v)) return r;
      add_shot(v, o.window_shots);
    } else if (a == "--pacing-stats") {
      o.pacing_stats = true;
    } else if (a == "--record") {
      if (!value(v)) return r;
      o.record_dir = v;
    } else if (a == "--every") {
      if (!value(v)) return r;
      if (!ParseInt(v, o.every) || o.every < 1) r.error = "--every takes a whole number from 1";
    } else if (a == "--shot") {
      if (!value(v)) return r;
      add_shot(v, o.shots);
    } else if (a == "--video") {
      if (!value(v)) return r;
      o.video = v;
      // The name says what the file holds: MP4 or Matroska, the two containers written.
      std::string ext = o.video.extension().string();
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (ext != ".mp4" && ext != ".mkv")
        r.error = "--video writes .mp4 or .mkv files (lossless), not \"" + v + "\"";
    } else if (a == "--video-size") {
      if (!value(v)) return r;
      if (!ParseVideoSize(v, o.video_settings))
        r.error = "--video-size takes WIDTHxHEIGHT, even, 32x32 to 7680x4320, not \"" + v + "\"";
    } else if (a == "--video-fps") {
      if (!value(v)) return r;
      int fps = 0;
      if (!ParseInt(v, fps) || fps < 1 || fps > 70)
        r.error = "--video-fps takes a whole number from 1 to 70, not \"" + v + "\"";
      o.video_settings.fps = fps == 70 ? 0 : fps;
    } else if (a == "--wav") {
      if (!value(v)) return r;
      o.wav = v;
    } else {
      r.error = "unknown option \"" + a + "\" (see --help)";
    }
    if (!r.error.empty()) return r;
  }
  return r;
}

std::string VersionText() {
  return "qor 1.0 - TORVA QOR INTRO on an emulated PC\n";
}

std::string HelpText() {
  return "Usage: qor [OPTIONS] [/DOS-PARAMETERS...]\n"
         "Runs TORVA QOR INTRO (!QOR.EXE) on an emulated PC with VGA and Sound Blaster.\n"
         "When it ends, the final text screen is printed and qor ends with the intro's\n"
         "exit code.\n"
         "\n"
         "DOS parameters (anything starting with '/') go to the intro, e.g.\n"
         "  qor /DIR            list the resource archive and end, before any check\n"
         "  qor /FVGA           skip the VGA test (only as the first parameter)\n"
         "\n"
         "Machine:\n"
         "  --cpu CLASS[:MHZ]   processor: 8086, 286, 386 or 486, at a clock of 1 to 200\n"
         "                      MHz (default 386:33; alone, a class runs at its usual\n"
         "                      clock: 8086 at 5, 286 at 12, 386 at 33, 486 at 66)\n"
         "  --memory KB         conventional memory, 96 to 640 KB (default 640)\n"
         "  --no-vga            a display card that is not a VGA\n"
         "  --ems               an expanded memory manager is installed (on a 386 or\n"
         "                      486 it runs the processor in virtual-8086 mode)\n"
         "  --blaster CARD      none, sb2:220:5, pro:220:7 (default), sb16:240:10 -\n"
         "                      model:port(hex):interrupt line\n"
         "  --dir DIR           the DOS current directory (default: the folder that holds\n"
         "                      qor, where the build puts !QOR.EXE)\n"
         "\n"
         "Running:\n"
         "  --headless          no window; run as fast as the host allows\n"
         "  --keys SCRIPT       keys at emulated times, e.g.\n"
         "                      \"2.5:Enter,10:Space,f1200:Delete\": TIME is seconds or\n"
         "                      fFRAME (a display frame number); NAME presses the key and\n"
         "                      lets it go 0.1 s later, NAME+ holds it, NAME- lets it go.\n" +
         WrappedKeyNames() +
         "  --seconds N         stop after N emulated seconds (exit code 124)\n"
         "  --cpu-stats         at the end, print for each stage of the show the share of\n"
         "                      the processor's time the intro's work took (mean, worst\n"
         "                      frame), and the frame in which the watchdog fired, if it\n"
         "                      did\n"
         "  --quiet             no status line: on a terminal, a headless run with\n"
         "                      --seconds or a recording, and --render-module, show\n"
         "                      where they stand on one line of standard error\n"
         "\n"
         "Window:\n"
         "  --scale N           draw each display pixel N times as large\n"
         "  --integer-scale     keep to whole scale factors when the window is resized\n"
         "  --fullscreen        start in full screen (Alt+Enter or F11 switches)\n"
         "  --mute              no sound\n"
         "  --sound-output card|clean|linear\n"
         "                      the sound as the card put it out (card, the default: its\n"
         "                      model's output filter, then a band-limited resampler),\n"
         "                      band-limited alone (clean), or by straight lines between\n"
         "                      the card's samples (linear); also the video's sound\n"
         "  --exit              close the window when the intro ends, without waiting\n"
         "  --window-shot fFRAME:FILE\n"
         "                      save display frame FRAME as the window shows it\n"
         "  --pacing-stats      at the end, print the window's frame timing and sound\n"
         "                      latency\n"
         "                      Keys: F11 or Alt+Enter full screen; F12 saves the frame\n"
         "                      on the screen as a PNG file in the current folder;\n"
         "                      Shift+F12 starts and stops a video of the window there\n"
         "\n"
         "Recording:\n"
         "  --record DIR        write display frames as PNG files into DIR\n"
         "  --every N           record every Nth frame only (default 1)\n"
         "  --shot fFRAME:FILE  save display frame FRAME as a PNG file (repeatable)\n"
         "  --video FILE.mp4    encode the display into a video (needs ffmpeg); a .mkv\n"
         "                      file is lossless\n"
         "  --video-size WxH    the video's picture size, even, 32x32 to 7680x4320\n"
         "                      (default 1440x1080); the picture keeps 4:3, with black\n"
         "                      bars at other shapes\n"
         "  --video-fps N       video frames per second: 70 (default) is every frame at\n"
         "                      the machine's 70.09; fewer, what an N Hz display shows\n"
         "  --wav FILE          record the sound card's output as a WAV file (silence\n"
         "                      of the run's length when the card plays nothing)\n"
         "  --render-module FILE --rate HZ [--stereo] [--loops N | --seconds N]\n"
         "                [--base OFFSET] [--sound-output MODE [--output-rate 44100|48000]]\n"
         "                -o OUT.wav\n"
         "                      play a music module through the intro's player into a WAV\n"
         "                      file, without running the intro: the song once through\n"
         "                      (it ends where the order leads back to a row already\n"
         "                      played), N times with --loops, or N seconds; the mixer's\n"
         "                      bytes, or with --sound-output 16-bit sound at 48000 Hz\n"
         "                      (or 44100)\n"
         "\n"
         "Other:\n"
         "  --help              this text\n"
         "  --version           the version\n"
         "\n"
         "Exit codes: the intro's own (0, or 1 when the music does not fit in memory),\n"
         "2 for a bad command line, 3 when the host failed (a recording could not be\n"
         "written, or would write over a file the machine reads), 124 when --seconds\n"
         "ran out, 125 when Ctrl+Alt+Del reached the BIOS (the intro itself takes it\n"
         "as Delete and ends with 0), 130 when stopped from the host.\n";
}

}  // namespace qor::frontend
