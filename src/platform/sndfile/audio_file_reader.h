// Reads a recording (WAV, FLAC, OGG, anything libsndfile opens) as the capture format:
// 11025 frames per second, two channels of signed 16-bit samples. Other rates are converted
// as the file streams; a mono recording feeds both channels; of more channels the first two
// are taken.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sparkwheel::platform::sndfile {

class AudioFileReader {
 public:
  AudioFileReader();
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  // False, with error() saying why, when the file cannot be opened as audio.
  bool open(const std::string& path);
  const std::string& error() const { return error_; }

  // Fills up to maxFrames interleaved stereo frames; returns how many. Fewer than asked only
  // at the end of the recording; 0 once it is all read. A file that cannot be read to its
  // end (a read error, cut short, damaged) ends early with error() saying why; the sound read
  // before that is still handed out, so check error() once read() gives fewer than asked.
  std::size_t read(std::int16_t* frames, std::size_t maxFrames);

  int fileRate() const;
  int fileChannels() const;
  // Length of the recording in seconds (0 when the file does not say).
  double seconds() const;
  // Frames of the capture format handed out so far.
  std::uint64_t framesRead() const { return framesRead_; }

 private:
  struct State;
  std::string endProblem() const;
  std::unique_ptr<State> state_;
  std::string error_;
  std::uint64_t framesRead_ = 0;
};

}  // namespace sparkwheel::platform::sndfile
