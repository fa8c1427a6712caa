// Writes the sound card's output to a WAV file (wav_file.h): 8-bit unsigned PCM, mono or
// stereo and at the rate of the first chunk the card delivers, exactly the bytes played,
// silence included. Should the card's format change later (another time constant, stereo
// switched), later chunks are converted to the first format by nearest sample, so the
// file keeps its length in time.
//
// Until the card plays, the run's silence goes to the file as the machine's time passes
// (Pass), at 22050 Hz mono: a run that ends, or is killed, before any music still leaves
// a file as long as the run. The card's first chunk, which starts at power-on, then
// takes the file over in its own format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "frontend/record/wav_file.h"
#include "platform/sinks.h"

namespace qor {

class WavRecorder : public platform::AudioSink {
 public:
  // Creates the file; throws std::runtime_error with the reason when it cannot. The data
  // stops at `max_data_bytes` (the format's limit), with a message.
  explicit WavRecorder(std::filesystem::path path, std::uint64_t max_data_bytes = kWavMaxDataBytes);
  ~WavRecorder() override;
  WavRecorder(const WavRecorder&) = delete;
  WavRecorder& operator=(const WavRecorder&) = delete;

  void OnAudio(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples) override;
  // The machine's time has reached `now`: while the card has played nothing, the silence
  // up to there goes to the file.
  void Pass(platform::Time now);
  // Writes what is gathered, completes the header and closes the file; throws
  // std::runtime_error when a write failed, now or earlier.
  void Finish();

  std::uint64_t FramesWritten() const { return played_ ? file_.Frames() : 0; }
  bool PlayedNothing() const { return !played_; }
  // The file's bytes so far: the header and the sound that has gone out.
  std::uint64_t BytesOnDisk() const;

 private:
  void Take(std::span<const std::uint8_t> samples);
  void Convert(platform::Time start, platform::AudioFormat format,
               std::span<const std::uint8_t> samples);

  std::filesystem::path path_;
  WavFile file_;
  bool played_ = false;  // the card's first chunk came
  bool finished_ = false;
  bool said_full_ = false;
  platform::Time first_start_ = 0;
};

}  // namespace qor
