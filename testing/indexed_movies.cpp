/*
 * Makes movies whose frames carry their own index as black and white blocks, and reads that index
 * back from decoded pixels. Writing and reading share cellAt, markerAt and checkNibble, so a
 * change to the layout reaches both sides together. Frames are saved as PNG files, or piped
 * through a temporary raw file into ffmpeg by encodeIndexedMovie. The encoding, probing and
 * decoding functions run ffmpeg or ffprobe through runProgram, and throw when the exit code is not
 * 0.
 */
#include "testing/indexed_movies.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "testing/image_files.h"

// Passed to posix_spawnp so that the child gets this process's environment.
extern char** environ;

namespace marquelle::testing {
namespace {

// The code is a grid of kColumns × kRows blocks over the middle of the frame, placed in fractions
// of the frame so that a scaled frame reads too. The corners are fixed markers, chosen so that a
// frame turned upside down or mirrored fails; the other 20 blocks hold the 16 index bits (most
// significant first, row by row) and 4 check bits.
constexpr int kColumns = 6;
constexpr int kRows = 4;
constexpr double kLeft = 0.05;
constexpr double kWidth = 0.90;
constexpr double kTop = 0.20;
constexpr double kHeight = 0.60;
constexpr int kDataBits = 16;
constexpr int kCheckBits = 4;
// A block whose interior averages this close to mid-grey is neither black nor white: the frame is
// a blend, a grey picture or damaged.
constexpr double kUndecidedBand = 0.15;

struct Cell {
  int x0, y0, x1, y1;
};

// A block ends where its neighbour begins, because both edges come from the same rounding. At 64 ×
// 64 the first block covers x 3 to 12 and y 12 to 22, the end excluded.
Cell cellAt(int column, int row, int width, int height) {
  auto x = [&](int c) { return static_cast<int>(width * (kLeft + kWidth * c / kColumns)); };
  auto y = [&](int r) { return static_cast<int>(height * (kTop + kHeight * r / kRows)); };
  return Cell{x(column), y(row), x(column + 1), y(row + 1)};
}

// -1 for a data or check block, else the marker's colour (1 white, 0 black).
int markerAt(int column, int row) {
  const bool left = column == 0, right = column == kColumns - 1;
  const bool top = row == 0, bottom = row == kRows - 1;
  if (top && left) return 1;
  // This is the one black corner. Mirroring, flipping or a half turn moves it elsewhere and brings
  // a white corner here, so the marker test fails.
  if (top && right) return 0;
  if (bottom && (left || right)) return 1;
  return -1;
}

// XORs the four nibbles of the index with 5, so one wrong bit no longer matches. Index 1 gives 4
// and index 0 gives 5. The constant also rejects data blocks that are all black (check 0, expected
// 5) or all white (check 15, expected 5).
int checkNibble(int index) {
  return ((index >> 12) ^ (index >> 8) ^ (index >> 4) ^ index ^ 0x5) & 0xF;
}

// The 24 bits of the code in row-major block order.
std::array<int, kColumns * kRows> codeBits(int index) {
  std::array<int, kColumns * kRows> bits{};
  // The index sits above its check nibble: index 1 gives 1 << 4 | 4 = 20.
  const int word = (index << kCheckBits) | checkNibble(index);
  int next = kDataBits + kCheckBits - 1;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const int marker = markerAt(column, row);
      // next moves on at data and check blocks alone, so the 20 bits of the word fill exactly the
      // 20 blocks that are not markers.
      bits[row * kColumns + column] = marker >= 0 ? marker : (word >> next--) & 1;
    }
  }
  return bits;
}

void checkSize(int width, int height) {
  if (width < 64 || height < 64) {
    throw std::invalid_argument("an indexed frame needs at least 64 × 64 pixels, not " +
                                std::to_string(width) + " × " + std::to_string(height));
  }
}

// Decodes the grid from a function giving the brightness (0 … 1) of a pixel.
template <class Brightness>
int decodeIndex(const Brightness& brightness, int width, int height) {
  // Unlike checkSize this does not throw: a frame too small to hold a code is reported as
  // unreadable, like any other failed read.
  if (width < 64 || height < 64) return -1;
  int word = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      // The interior half of the block, away from the ringing of its edges.
      const Cell cell = cellAt(column, row, width, height);
      // A quarter is cut from each side. The first block of a 64 × 64 frame, 9 × 10 pixels, is
      // inset by 2 and leaves 5 × 6 pixels to average.
      const int insetX = (cell.x1 - cell.x0) / 4, insetY = (cell.y1 - cell.y0) / 4;
      double sum = 0;
      int count = 0;
      for (int y = cell.y0 + insetY; y < cell.y1 - insetY; ++y) {
        for (int x = cell.x0 + insetX; x < cell.x1 - insetX; ++x) {
          sum += brightness(x, y);
          ++count;
        }
      }
      // An empty block counts as mid-grey and is therefore rejected by the next test.
      const double mean = count > 0 ? sum / count : 0.5;
      // Means between 0.35 and 0.65 give no bit, and one such block makes the whole frame
      // unreadable rather than yielding a guessed index.
      if (std::abs(mean - 0.5) < kUndecidedBand) return -1;
      const int bit = mean > 0.5 ? 1 : 0;
      const int marker = markerAt(column, row);
      if (marker >= 0) {
        if (bit != marker) return -1;
      } else {
        // Shifts the bits in from the most significant down, the same row by row order in which
        // codeBits hands them out.
        word = (word << 1) | bit;
      }
    }
  }
  const int index = word >> kCheckBits;
  // The low nibble must be the one the index would have been written with; otherwise a block was
  // misread.
  return (word & 0xF) == checkNibble(index) ? index : -1;
}

std::string framePath(const std::string& directory, int index) {
  char name[32];
  // Pads to four digits, so names sort in index order up to 9999; a longer index simply gets more
  // digits.
  std::snprintf(name, sizeof name, "frame-%04d.png", index);
  return (std::filesystem::path(directory) / name).string();
}

std::vector<std::string> ffmpegCommand() { return {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"}; }

void runOrThrow(const std::vector<std::string>& arguments, const std::string& what) {
  const ProgramRun run = runProgram(arguments);
  if (run.exitCode != 0) {
    throw std::runtime_error(what + " failed (exit " + std::to_string(run.exitCode) +
                             "): " + run.errors);
  }
}

std::string ffprobe(const std::string& path, const std::vector<std::string>& options) {
  // Looks at the first video stream alone. The csv=p=0 added below drops the section name, so each
  // output line starts with the value that the callers parse.
  std::vector<std::string> arguments{"ffprobe", "-v", "error", "-select_streams", "v:0"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), {"-of", "csv=p=0", path});
  const ProgramRun run = runProgram(arguments);
  if (run.exitCode != 0) {
    throw std::runtime_error("ffprobe of " + path + " failed: " + run.errors);
  }
  return run.output;
}

std::string writeText(const std::string& directory, const std::string& name,
                      const std::string& text) {
  const std::string path = (std::filesystem::path(directory) / name).string();
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

const std::vector<std::string> kYuv420{"-pix_fmt", "yuv420p"};

// Takes head by value, so the caller's list stays as it was and a list may be assigned from its
// own extension.
std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// libx264 with key frames exactly every 30 frames.
std::vector<std::string> x264Arguments() {
  // The zero threshold turns off extra key frames at scene changes, and -g sets the distance
  // between the regular ones.
  return joined({"-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-sc_threshold", "0"},
                kYuv420);
}

}  // namespace

std::vector<std::uint8_t> makeIndexedFrame(int index, int width, int height) {
  checkSize(width, height);
  // The code has room for 16 bits; a larger index would spill out of the word and read back as
  // another one.
  if (index < 0 || index > 0xFFFF) {
    throw std::invalid_argument("a frame index must lie in 0 … 65535, not " +
                                std::to_string(index));
  }
  // A plaid of sines that drifts with the index: smooth enough to leave the encoder bits for the
  // blocks, moving enough that no two frames are alike.
  const double phase = index;
  // The sines depend on x or y alone, so they are computed once per column and row and merely
  // combined per pixel.
  std::vector<double> ax(width), cx(width), by(height), dy(height);
  constexpr double kTwoPi = 6.283185307179586;
  for (int x = 0; x < width; ++x) {
    ax[x] = std::sin(kTwoPi * x / 37.0 + 0.9 * phase);
    cx[x] = std::sin(kTwoPi * x / 13.0 + 0.35 * phase);
  }
  for (int y = 0; y < height; ++y) {
    by[y] = std::sin(kTwoPi * y / 29.0 - 0.6 * phase);
    dy[y] = std::sin(kTwoPi * y / 17.0 + 0.45 * phase);
  }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      // The amplitudes add up to 58, so the grey stays within 70 to 186 and fits a byte without
      // clamping.
      const double v = 128 + 36 * ax[x] * by[y] + 12 * cx[x] + 10 * dy[y];
      const auto grey = static_cast<std::uint8_t>(std::lround(v));
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
    }
  }
  // The blocks are painted last, over the plaid, in full black and white, the farthest values from
  // the undecided band.
  const auto bits = codeBits(index);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const Cell cell = cellAt(column, row, width, height);
      const std::uint8_t value = bits[row * kColumns + column] ? 255 : 0;
      for (int y = cell.y0; y < cell.y1; ++y) {
        std::uint8_t* line = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 3 * cell.x0; x < 3 * cell.x1; ++x) line[x] = value;
      }
    }
  }
  return rgb;
}

int readFrameIndex(const std::uint8_t* rgb, int width, int height) {
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  return decodeIndex(
      [&](int x, int y) {
        // Expects tightly packed rows of 8-bit RGB; the mean of the three channels is scaled to 0
        // … 1.
        const std::uint8_t* p = rgb + y * stride + 3 * static_cast<std::size_t>(x);
        return (p[0] + p[1] + p[2]) / (3.0 * 255.0);
      },
      width, height);
}

int readFrameIndex(const float* red, const float* green, const float* blue, int width,
                   int height) {
  return decodeIndex(
      [&](int x, int y) {
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        // The planes are expected to hold 0 … 1 already, since no scaling is applied, with rows of
        // exactly width values.
        return (static_cast<double>(red[i]) + green[i] + blue[i]) / 3.0;
      },
      width, height);
}

std::vector<std::string> writeIndexedFrames(const std::string& directory, int count, int width,
                                            int height, int first) {
  std::vector<std::string> paths;
  // Frames are numbered from first up to first + count - 1. The directory must exist already, and
  // a failure leaves the frames written before it in place.
  for (int index = first; index < first + count; ++index) {
    const std::vector<std::uint8_t> rgb = makeIndexedFrame(index, width, height);
    const std::string path = framePath(directory, index);
    if (!writeImageFile(path, width, height, 3, 8,
                        std::vector<std::uint16_t>(rgb.begin(), rgb.end()))) {
      throw std::runtime_error("cannot write the indexed frame " + path);
    }
    paths.push_back(path);
  }
  return paths;
}

// In each recipe the closing number equals its -g value, so the two must be changed together. The
// huge scene change threshold keeps the MPEG encoders from adding key frames where the picture
// changes. The audio recipe adds a second input: its arguments follow the raw video input, so 0:v
// is the frames and 1:a the tone, and -shortest ends the otherwise endless tone with the picture.
std::vector<MovieFixture> standardMovieFixtures() {
  return {
      {"avi-mpeg4-bframes", "clip.avi",
       joined({"-c:v", "mpeg4", "-bf", "2", "-g", "12", "-sc_threshold", "1000000000"}, kYuv420),
       true, 12},
      {"mp4-h264", "clip.mp4", x264Arguments(), true, 30},
      {"mpg-mpeg2", "clip.mpg",
       joined({"-c:v", "mpeg2video", "-g", "12", "-sc_threshold", "1000000000"}, kYuv420), false,
       12},
      {"mp4-h264-aac", "clip-with-audio.mp4",
       joined({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-map", "0:v",
               "-map", "1:a", "-shortest", "-c:a", "aac", "-b:a", "64k"},
              x264Arguments()),
       true, 30},
  };
}

MovieFixture parMovieFixture() {
  // setsar changes the stated pixel shape and leaves the pixels alone, so the blocks keep their
  // place in the stored frame.
  return {"mp4-h264-par-1.1", "clip-par.mp4", joined({"-vf", "setsar=11/10"}, x264Arguments()),
          true, 30};
}

std::string encodeIndexedMovie(const std::string& directory, const MovieFixture& fixture,
                               int count, int width, int height) {
  checkSize(width, height);
  const std::filesystem::path raw = std::filesystem::path(directory) / (fixture.name + ".rgb");
  {
    // The inner scope closes the file, and so flushes it, before ffmpeg opens it.
    std::ofstream out(raw, std::ios::binary);
    // Movie frames count from 1: the first frame shown carries index 1, not 0.
    for (int index = 1; index <= count; ++index) {
      const std::vector<std::uint8_t> rgb = makeIndexedFrame(index, width, height);
      out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
    if (!out) throw std::runtime_error("cannot write the frames of " + fixture.name);
  }
  const std::string path = (std::filesystem::path(directory) / fixture.fileName).string();
  // Raw video has no header, so pixel format, size and rate must be told to ffmpeg before the -i
  // they describe.
  std::vector<std::string> arguments = joined(
      ffmpegCommand(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                        std::to_string(width) + "x" + std::to_string(height), "-framerate",
                        std::to_string(kIndexedMovieFrameRate), "-i", raw.string()});
  arguments = joined(arguments, fixture.outputArguments);
  arguments.push_back(path);
  const ProgramRun run = runProgram(arguments);
  // Removed before the exit code is looked at, so that a failed encoding does not leave the large
  // raw file behind.
  std::filesystem::remove(raw);
  if (run.exitCode != 0) {
    throw std::runtime_error("ffmpeg could not encode " + fixture.name + ": " + run.errors);
  }
  return path;
}

std::string writeAudioOnlyMovie(const std::string& directory) {
  const std::string path = (std::filesystem::path(directory) / "audio.m4a").string();
  // The tone is limited to 2 seconds, as nothing else would end the encoding.
  runOrThrow(joined(ffmpegCommand(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                                      "-c:a", "aac", path}),
             "encoding " + path);
  return path;
}

std::string writeTruncatedCopy(const std::string& path, double keptFraction) {
  // Written as a negated range test so that NaN is refused as well.
  if (!(keptFraction >= 0.0 && keptFraction <= 1.0)) {
    throw std::invalid_argument("the kept fraction must lie in 0 … 1");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::filesystem::path source(path);
  // The copy lies beside the original and keeps its extension: clip.mp4 becomes
  // clip-truncated.mp4.
  const std::filesystem::path target =
      source.parent_path() /
      (source.stem().string() + "-truncated" + source.extension().string());
  // Rounds down to whole bytes: 0.5 of 1001 bytes keeps 500. A fraction of 0 gives an empty file
  // and 1 a full copy.
  return writeText(target.parent_path().string(), target.filename().string(),
                   bytes.substr(0, static_cast<std::size_t>(bytes.size() * keptFraction)));
}

std::string writeRawStream(const std::string& directory, const std::string& extension) {
  std::vector<std::string> arguments;
  if (extension == ".h264") {
    arguments = x264Arguments();
  } else if (extension == ".m4v") {
    arguments = joined({"-c:v", "mpeg4", "-bf", "2", "-g", "12"}, kYuv420);
  } else if (extension == ".m2v") {
    arguments = joined({"-c:v", "mpeg2video", "-g", "12"}, kYuv420);
  } else {
    throw std::invalid_argument("no elementary stream recipe for \"" + extension + "\"");
  }
  // The file name's extension makes ffmpeg write a bare stream without a container. The closing
  // number again follows -g: 30 for the x264 recipe, 12 for the other two.
  return encodeIndexedMovie(directory, {"raw" + extension, "stream" + extension, arguments,
                                        extension != ".m2v", extension == ".h264" ? 30 : 12});
}

std::string writePlaylist(const std::string& directory, const std::vector<std::string>& entries) {
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n";
  // Entries go in as given, each declared as 4 seconds whatever its real length, which stays
  // within the target duration above. The end tag marks the list as complete, so a reader does not
  // wait for further segments.
  for (const auto& entry : entries) text += "#EXTINF:4.0,\n" + entry + "\n";
  text += "#EXT-X-ENDLIST\n";
  return writeText(directory, "playlist.m3u8", text);
}

std::string writeConcatList(const std::string& directory, const std::vector<std::string>& entries) {
  std::string text = "ffconcat version 1.0\n";
  for (const auto& entry : entries) {
    text += "file '";
    // The list format quotes as the shell does: it's.mp4 is written as 'it'\''s.mp4'.
    for (char c : entry) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += "'\n";
  }
  return writeText(directory, "list.txt", text);
}

std::vector<bool> probeKeyFrames(const std::string& path) {
  // The decoder hands its frames out in display order.
  std::istringstream lines(ffprobe(path, {"-show_entries", "frame=key_frame"}));
  std::vector<bool> keys;
  for (std::string line; std::getline(lines, line);) {
    // Just the first character decides, so anything printed after the flag on the line does no
    // harm.
    if (!line.empty()) keys.push_back(line[0] == '1');
  }
  return keys;
}

std::string probePictureTypes(const std::string& path) {
  std::istringstream lines(ffprobe(path, {"-show_entries", "frame=pict_type"}));
  std::string types;
  for (std::string line; std::getline(lines, line);) {
    // Gathers one letter per frame: lines I, B, P give "IBP".
    if (!line.empty()) types += line[0];
  }
  return types;
}

int probeFrameCount(const std::string& path) {
  // Counts by decoding the stream instead of relying on a number stored in the container; output
  // without a digit counts as 0 frames.
  const std::string text = ffprobe(path, {"-count_frames", "-show_entries", "stream=nb_read_frames"});
  return text.find_first_of("0123456789") == std::string::npos ? 0 : std::stoi(text);
}

std::vector<std::vector<std::uint8_t>> decodeRgbFrames(const std::string& path, int width,
                                                       int height) {
  const ProgramRun run = runProgram(joined(
      ffmpegCommand(), {"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-s",
                        std::to_string(width) + "x" + std::to_string(height), "-f", "rawvideo",
                        "-pix_fmt", "rgb24", "pipe:1"}));
  if (run.exitCode != 0) {
    throw std::runtime_error("ffmpeg could not decode " + path + ": " + run.errors);
  }
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3;
  // A 320 × 240 frame takes 230400 bytes, and the output must be a whole multiple of that. Empty
  // output passes and gives an empty list.
  if (run.output.size() % frameBytes != 0) {
    throw std::runtime_error("ffmpeg gave a partial frame decoding " + path);
  }
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t at = 0; at < run.output.size(); at += frameBytes) {
    frames.emplace_back(run.output.begin() + at, run.output.begin() + at + frameBytes);
  }
  return frames;
}

// Starts the program without a shell, so arguments need no quoting, and collects its standard
// output and error until both pipes close or the deadline passes. It does not throw for a program
// that fails: callers must look at exitCode, which is set after a normal exit alone.
ProgramRun runProgram(const std::vector<std::string>& arguments, int timeoutSeconds) {
  ProgramRun run;
  if (arguments.empty()) return run;
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the pipe ends out of programs started meanwhile by other threads, which
  // would hold the pipes open. The copies made by dup2 below do not carry the flag, so the child
  // keeps its outputs.
  if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With an empty standard input, a program that tries to read gets end of file instead of
  // waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends: while it held them, the reads below would never reach end
  // of file.
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    run.errors = "cannot start " + arguments[0];
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  // Both pipes are watched together. Draining one first could block the child on the other once
  // that is full, and neither side would go on.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.output, &run.errors};
  int open = 2;
  bool killed = false;
  char buffer[65536];
  while (open > 0) {
    // Worked out afresh each round, so a program that keeps printing cannot stretch the time
    // limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read as well: data may still be waiting in the pipe, and the read that
      // returns 0 is what closes it.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished pipe is left out while the other goes
        // on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Closes what is still open after the loop was left early, by the deadline or a failed poll.
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  // Reaps the child, a killed one too, so that no zombie remains; a signal that interrupts the
  // wait just repeats it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (killed) {
    run.errors += "\n" + arguments[0] + " was killed after " + std::to_string(timeoutSeconds) + " s";
  } else if (WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
  }
  return run;
}

}  // namespace marquelle::testing
