#include "tools/music/score.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "player/tables.h"

namespace qor::music {

namespace {

constexpr const char* kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};

std::string Trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

// "#" starts a comment at the start of a line or after a blank; in a note ("C#2") it does not.
std::string StripComment(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))))
      return line.substr(0, i);
  }
  return line;
}

std::string Hex(int v, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kDigits[v & 15];
  return s;
}

int HexValue(std::string_view s) {
  int v = 0;
  for (char c : s) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                  : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                                                              : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

class Reader {
 public:
  Reader(const std::string& file, Faults& faults) : file_(file), faults_(faults) {}

  void Fail(int line, int channel, const std::string& message) {
    faults_.Add(file_, line, channel, message);
  }

  // One cell: "NOTE II EFF".
  Cell ReadCell(const std::string& text, int line, int channel) {
    Cell cell;
    cell.line = line;
    std::istringstream words(text);
    std::string note, instrument, effect, extra;
    if (!(words >> note >> instrument >> effect) || (words >> extra)) {
      Fail(line, channel,
           "a cell is NOTE INSTRUMENT EFFECT, e.g. C-2 01 000; found \"" + Trim(text) + "\"");
      return cell;
    }
    if (note != "---" && note != "...") {
      const std::string letters = note.substr(0, 2);
      const auto* at = std::find(std::begin(kNoteNames), std::end(kNoteNames), letters);
      const char octave = note.size() == 3 ? note[2] : '?';
      if (note.size() != 3 || at == std::end(kNoteNames) ||
          !std::isdigit(static_cast<unsigned char>(octave))) {
        Fail(line, channel, "\"" + note + "\" is not a note (C-1, C#1 .. B-3)");
      } else if (octave < '1' || octave > '3') {
        Fail(line, channel, "note " + note + " is outside the period table (C-1 .. B-3)");
      } else {
        cell.note = static_cast<int>(at - std::begin(kNoteNames)) + 12 * (octave - '1');
      }
    }
    if (instrument != ".." && instrument != "00") {
      const int v = instrument.size() == 2 ? HexValue(instrument) : -1;
      if (v < 1 || v > MaxInstruments) {
        Fail(line, channel, "instrument " + instrument + " is not 01..1F");
      } else {
        cell.instrument = v;
      }
    }
    if (effect != "...") {
      const int v = effect.size() == 3 ? HexValue(effect) : -1;
      if (v < 0) {
        Fail(line, channel, "effect " + effect + " is not three hex digits");
      } else {
        cell.command = v >> 8;
        cell.parameter = v & 0xFF;
        CheckEffect(cell, line, channel, effect);
      }
    }
    return cell;
  }

 private:
  void CheckEffect(Cell& cell, int line, int channel, const std::string& effect) {
    const int x = cell.parameter >> 4;
    std::string why;
    switch (cell.command) {
      case 0x7:
        why = "tremolo (7xy) is not played by this player";
        break;
      case 0x8:
        why = "8xx is not played by this player";
        break;
      case 0xC:
        if (cell.parameter > 64) why = "volume above 40 (64)";
        break;
      case 0xD:
        if (cell.parameter >= Rows) why = "the break row is read in hex and must be below 40";
        break;
      case 0xE:
        if (x != 0x9 && x != 0xA && x != 0xB)
          why = "of the E commands only E9x, EAx and EBx are played";
        break;
      case 0xF:
        if (cell.parameter == 0) why = "F00 would make every row last 256 ticks";
        if (cell.parameter > 31) why = "speeds above 1F are ignored by this player";
        break;
      default:
        break;
    }
    if (!why.empty()) {
      Fail(line, channel, "effect " + effect + ": " + why);
      cell.command = cell.parameter = 0;
    }
  }

  const std::string& file_;
  Faults& faults_;
};

void CheckPattern(const Pattern& p, Reader& reader) {
  // Rows after the first break of a pattern are cleared by the loader.
  int break_row = -1;
  for (int r = 0; r < Rows && break_row < 0; ++r) {
    for (const Cell& c : p.rows[r]) {
      if (c.command == 0xD) break_row = r;
    }
  }
  for (int r = break_row + 1; break_row >= 0 && r < Rows; ++r) {
    for (int ch = 0; ch < Channels; ++ch) {
      const Cell& c = p.rows[r][ch];
      if (c.note >= 0 || c.instrument != 0 || c.command != 0 || c.parameter != 0)
        reader.Fail(c.line, ch + 1,
                    "row " + std::to_string(r) + " follows the break in row " +
                        std::to_string(break_row) + " and is cleared when the module loads");
    }
  }
  // An arpeggio needs its notes inside the table: the note itself at most G-3 (the player
  // looks among the first 32 entries) and the highest step at most B-3.
  for (int ch = 0; ch < Channels; ++ch) {
    int note = -1;
    for (int r = 0; r < Rows; ++r) {
      const Cell& c = p.rows[r][ch];
      if (c.note >= 0) note = c.note;
      if (c.command != 0 || c.parameter == 0 || note < 0) continue;
      const int top = std::max(c.parameter >> 4, c.parameter & 15);
      if (note > 31 || note + top >= NoteCount)
        reader.Fail(c.line, ch + 1,
                    "arpeggio " + Hex(c.parameter, 3) + " on " + NoteName(note) +
                        " reaches above B-3, past the period table");
    }
  }
}

}  // namespace

int NotePeriod(int note) {
  return PeriodTable[static_cast<std::size_t>(note)];
}

std::string NoteName(int note) {
  return std::string(kNoteNames[note % 12]) + static_cast<char>('1' + note / 12);
}

Score ReadScore(std::string_view text, const std::string& file, Faults& faults) {
  Reader reader(file, faults);
  std::vector<Pattern> defined;
  std::map<std::string, std::size_t> by_name;
  std::vector<std::pair<std::string, int>> order_names;
  Score score;
  Pattern* current = nullptr;
  int last_row = -1;

  std::istringstream in{std::string(text)};
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    const std::string content = Trim(StripComment(raw));
    if (content.empty()) continue;
    std::istringstream words(content);
    std::string first;
    words >> first;
    if (first == "title") {
      score.title = Trim(content.substr(5));
      if (score.title.size() > 20) reader.Fail(line, 0, "the title has more than 20 characters");
    } else if (first == "pattern") {
      std::string name, extra;
      if (!(words >> name) || (words >> extra)) {
        reader.Fail(line, 0, "expected: pattern NAME");
        current = nullptr;
        continue;
      }
      if (by_name.contains(name)) {
        reader.Fail(line, 0, "pattern " + name + " is defined twice");
        current = nullptr;
        continue;
      }
      by_name[name] = defined.size();
      defined.push_back(Pattern{name, line, {}});
      current = &defined.back();
      last_row = -1;
    } else if (first == "order") {
      if (score.order_line == 0) score.order_line = line;
      std::string name;
      while (words >> name) order_names.emplace_back(name, line);
      current = nullptr;
    } else if (std::isdigit(static_cast<unsigned char>(first[0]))) {
      if (current == nullptr) {
        reader.Fail(line, 0, "a row outside a pattern");
        continue;
      }
      const bool number_ok =
          first.size() == 2 && std::isdigit(static_cast<unsigned char>(first[1]));
      const int row = number_ok ? std::stoi(first) : -1;
      if (row < 0 || row >= Rows) {
        reader.Fail(line, 0, "row number " + first + " is not 00..63");
        continue;
      }
      if (row <= last_row) {
        reader.Fail(line, 0, "row " + first + " does not follow row " + std::to_string(last_row));
        continue;
      }
      last_row = row;
      std::vector<std::string> cells;
      std::stringstream rest(content.substr(first.size()));
      std::string cell;
      while (std::getline(rest, cell, '|')) cells.push_back(cell);
      if (cells.size() != Channels) {
        reader.Fail(line, 0,
                    "a row has 4 cells separated by |, found " + std::to_string(cells.size()));
        continue;
      }
      for (int ch = 0; ch < Channels; ++ch)
        current->rows[row][ch] = reader.ReadCell(cells[ch], line, ch + 1);
    } else {
      reader.Fail(line, 0, "unknown line \"" + content + "\" (title, pattern, order or a row)");
    }
  }

  for (const Pattern& p : defined) CheckPattern(p, reader);

  // Patterns are numbered by first use, so that the stored patterns are exactly the ones
  // up to the highest number the order list names.
  std::map<std::size_t, int> number;
  for (const auto& [name, at] : order_names) {
    const auto it = by_name.find(name);
    if (it == by_name.end()) {
      reader.Fail(at, 0, "order names pattern " + name + ", which is not defined");
      continue;
    }
    if (!number.contains(it->second)) {
      number[it->second] = static_cast<int>(score.patterns.size());
      score.patterns.push_back(defined[it->second]);
    }
    score.order.push_back(number[it->second]);
  }
  for (std::size_t i = 0; i < defined.size(); ++i) {
    if (!number.contains(i)) score.unused.push_back(defined[i].name);
  }
  if (score.order.empty()) reader.Fail(line, 0, "the score has no order line");
  if (score.order.size() > 128)
    reader.Fail(score.order_line, 0, "more than 128 positions in the order list");
  if (score.patterns.size() > 64) reader.Fail(score.order_line, 0, "more than 64 patterns");

  const int positions = static_cast<int>(score.order.size());
  for (const Pattern& p : score.patterns) {
    for (const auto& row : p.rows) {
      for (int ch = 0; ch < Channels; ++ch) {
        if (row[ch].command == 0xB && row[ch].parameter >= positions)
          reader.Fail(row[ch].line, ch + 1,
                      "position jump " + Hex(row[ch].parameter, 2) + " beyond the last position " +
                          Hex(positions - 1, 2));
      }
    }
  }
  if (faults.Empty() && WalkSong(score).runs_off)
    reader.Fail(score.order_line, 0,
                "the song runs past its last position, where the player goes on with pattern "
                "0; end it with a position jump (Bxx)");
  return score;
}

void CheckInstruments(const Score& score, const InstrumentSet& instruments, const std::string& file,
                      Faults& faults) {
  for (const Pattern& p : score.patterns) {
    for (int ch = 0; ch < Channels; ++ch) {
      const Instrument* playing = nullptr;
      for (const auto& row : p.rows) {
        const Cell& c = row[ch];
        if (c.instrument != 0) {
          playing = instruments.Find(c.instrument);
          if (playing == nullptr)
            faults.Add(file, c.line, ch + 1,
                       "instrument " + Hex(c.instrument, 2) + " is not in the instrument list");
        }
        if (c.command == 9 && playing != nullptr &&
            c.parameter * 256u >= playing->sample.bytes.size())
          faults.Add(
              file, c.line, ch + 1,
              "sample offset " + Hex(c.parameter, 2) + "00 is past the end of " + playing->name);
      }
    }
  }
}

SongWalk WalkSong(const Score& score) {
  SongWalk walk;
  std::set<std::tuple<int, int, int>> seen;
  int position = 0, row = 0, speed = 6;
  long ticks = 0;
  const int positions = static_cast<int>(score.order.size());
  bool entering = true;
  while (true) {
    if (position >= positions || position >= 128) {
      walk.runs_off = true;
      break;
    }
    const auto& cells = score.patterns[static_cast<std::size_t>(score.order[position])].rows[row];
    int next_position = position + 1, next_row = -1;
    for (const Cell& c : cells) {
      if (c.command == 0xF && c.parameter <= 31) speed = c.parameter;
      if (c.command == 0xB) next_position = c.parameter, next_row = 0;
      if (c.command == 0xD) next_row = c.parameter;
    }
    // A row sets its speed before it plays, so the speed it plays at names the state.
    if (!seen.insert({position, row, speed}).second) {
      walk.loop_position = position;
      walk.loop_row = row;
      break;
    }
    if (entering) walk.entered.push_back({position, static_cast<double>(ticks) / 50.0});
    entering = next_row >= 0 || row == Rows - 1;
    ticks += speed == 0 ? 256 : speed;
    if (next_row >= 0) {
      position = next_position;
      row = next_row;
    } else if (row < Rows - 1) {
      ++row;
    } else {
      ++position;
      row = 0;
    }
  }
  walk.seconds = static_cast<double>(ticks) / 50.0;
  return walk;
}

}  // namespace qor::music
