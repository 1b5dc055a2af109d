#pragma once

// Movies made by the tests of the movie layer whose every frame carries its own index in its
// pixels, so that a read proves which frame it got, even after lossy compression; and the facts
// Debian's ffprobe tells about a movie, for checks of written movies. Every file is written inside
// a directory the caller gives (a TemporaryDirectory); ffmpeg and ffprobe run without a shell and
// without stdin, and are killed when they run too long.

#include <cstdint>
#include <string>
#include <vector>

namespace marquelle::testing {

// The frame rate of every movie made here.
constexpr int kIndexedMovieFrameRate = 25;

// A frame of width × height packed 8-bit RGB (top row first, rows of width*3 bytes) that carries
// the index (0 … 65535) as a grid of large black/white blocks in the middle of the picture: 16
// data bits, 4 check bits and 4 fixed corner markers, laid out in fractions of the frame size, so
// a scaled copy still reads. Around and behind it a mid-grey textured background moves from frame
// to frame, so encoders really code P/B pictures. Any width, height ≥ 64; the blocks are at least
// 12 px from 80 × 80 on (160 × 120: 24 × 18 px).
std::vector<std::uint8_t> makeIndexedFrame(int index, int width, int height);

// Reads the index back; -1 when the frame carries no readable index (a grey or red frame, a frame
// upside down or mirrored, a blend of two frames, a block flipped by damage).
int readFrameIndex(const std::uint8_t* rgb, int width, int height);  // packed RGB rows of width*3
int readFrameIndex(const float* red, const float* green, const float* blue,  // planes, values 0…1,
                   int width, int height);                                   // rows of width floats

// Writes frames first … first+count-1 as PNG files "<directory>/frame-0001.png"… (4 digits, named
// by index) and returns their paths.
std::vector<std::string> writeIndexedFrames(const std::string& directory, int count, int width,
                                            int height, int first = 1);

// One recipe for an encoded fixture.
struct MovieFixture {
  std::string name;                          // e.g. "avi-mpeg4-bframes"
  std::string fileName;                      // e.g. "clip.avi"
  std::vector<std::string> outputArguments;  // ffmpeg arguments between the input and the file name
  bool hasBFrames;                           // the stream has bidirectional pictures
  int keyFrameInterval = 0;                  // a key frame every this many frames; 0: unknown
};

// The standard set, each 25 fps, 4:2:0:
//   "avi-mpeg4-bframes"  avi, mpeg4 part 2 with B-frames (-bf 2), GOP 12 (decode delay 1);
//   "mp4-h264"           mp4, libx264 GOP 30, x264's default B-frames (decode delay up to 2);
//   "mpg-mpeg2"          mpeg program stream, mpeg2video (GOP 12, no B-frames);
//   "mp4-h264-aac"       as "mp4-h264" plus an AAC track (a 440 Hz sine from lavfi).
// The key frames of all of them fall exactly every GOP (no scene-cut key frames).
std::vector<MovieFixture> standardMovieFixtures();

// A movie whose pixels are 1.1 times as wide as high: mp4/H.264 with -vf setsar=11/10.
MovieFixture parMovieFixture();

// Encodes count index-carrying frames (indices 1 … count, width × height, 25 fps) with the recipe
// into directory and returns the movie's path; throws std::runtime_error with ffmpeg's complaint
// when encoding fails.
std::string encodeIndexedMovie(const std::string& directory, const MovieFixture& fixture,
                               int count = 120, int width = 320, int height = 240);

// Extras the reader's tests need, each written inside directory, each returning the path.
// A 2 s 440 Hz sine as AAC in "audio.m4a": a movie with no video stream.
std::string writeAudioOnlyMovie(const std::string& directory);
// The first keptFraction of the file's bytes as "<stem>-truncated<extension>" beside it.
std::string writeTruncatedCopy(const std::string& path, double keptFraction);
// An elementary stream "stream<extension>" of 120 indexed frames at 320 × 240: ".h264" (libx264),
// ".m4v" (mpeg4 part 2) or ".m2v" (mpeg2video); std::invalid_argument for any other extension.
std::string writeRawStream(const std::string& directory, const std::string& extension);
// A small HLS playlist "playlist.m3u8" naming the entries as they are given (names relative to
// directory, or paths), 4 s per entry. ffmpeg's HLS demuxer plays only segments of its allowed
// kinds (MPEG-TS ".ts", mp4, ...; not the ".mpg" program stream).
std::string writePlaylist(const std::string& directory, const std::vector<std::string>& entries);
// An ffconcat list ("ffconcat version 1.0", one file line per entry, quoted) as "list.txt".
std::string writeConcatList(const std::string& directory, const std::vector<std::string>& entries);

// ffprobe facts about the first video stream. Throw std::runtime_error when ffprobe fails.
// Per video frame in display order: is it a key frame?
std::vector<bool> probeKeyFrames(const std::string& path);
// The decoded video frames (ffprobe -count_frames); 0 when the file has no video stream.
int probeFrameCount(const std::string& path);
// The picture types ('I', 'P', 'B', ...) of the video frames in display order, e.g. "IBBPBBP".
std::string probePictureTypes(const std::string& path);

// Decodes the first video stream with the ffmpeg program to packed RGB frames of width × height
// (scaled when the movie's size differs), in display order, none dropped or repeated.
std::vector<std::vector<std::uint8_t>> decodeRgbFrames(const std::string& path, int width,
                                                       int height);

// What a program run by runProgram did.
struct ProgramRun {
  int exitCode = -1;   // -1 when it was killed or could not start
  std::string output;  // its stdout
  std::string errors;  // its stderr
};
// Runs the program (arguments[0], looked up in PATH) without a shell, with stdin on /dev/null,
// killing it after timeoutSeconds.
ProgramRun runProgram(const std::vector<std::string>& arguments, int timeoutSeconds = 120);

}  // namespace marquelle::testing
