// The two exports of a clip: the image writer (worker thread), the movie-writer parameters and
// the movie writer over Debian's ffmpeg (child process), each checked through the files it
// leaves and the records and signals it gives.

#include "app/models/writers/image_writer.h"
#include "app/models/writers/movie_writer.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include "app/models/clips/frame.h"
#include "app/models/clips/video_clip.h"
#include "core/movie/movie.h"
#include "core/movie/video_descriptor.h"
#include "core/utils/file_system.h"
#include "testing/exception_expectations.h"
#include "testing/indexed_movies.h"
#include "testing/signal_log.h"
#include "testing/temporary_directory.h"

namespace marquelle::app::models {
namespace {

namespace fs = std::filesystem;
using marquelle::testing::processEventsUntil;
using marquelle::testing::TemporaryDirectory;

// Bounds a fault; no speed is measured.
constexpr double kWaitSeconds = 120.0;
constexpr int kWidth = 64;
constexpr int kHeight = 64;

// Lists the names directly inside the directory, files and subdirectories alike. A missing
// directory reads as empty, so a test can compare the result without checking first. Directory
// iteration has no set order, hence the sort.
std::vector<std::string> sortedFiles(const fs::path& directory) {
  std::vector<std::string> names;
  if (!fs::exists(directory)) return names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A frame with no picture.
class EmptyFrame : public Frame {
 public:
  // The null image is what marks the frame as unreadable. The other outputs still get values, so a
  // caller that reads them before looking at the image finds nothing uninitialised.
  void getFrameData(osg::ref_ptr<osg::Image>& image, double& aspect, int& number, double& time,
                    bool& key) override {
    image = nullptr;
    aspect = 1.0;
    number = 0;
    time = 0.0;
    key = false;
  }
  osg::ref_ptr<osg::Image> getImage() override { return nullptr; }
  double getPixelAspectRatio() override { return 1.0; }
  int getFrameNumber() override { return 0; }
  double getTime() override { return 0.0; }
  bool isKeyFrame() override { return false; }
};

// A clip over a real one whose chosen rows have no picture (an unreadable file).
class UnreadableRowsClip : public VideoClipModel {
 public:
  // Takes ownership of the real clip. The rows count from 0, while the failure texts count frames
  // from 1, so row 6 is reported as frame 7.
  UnreadableRowsClip(std::unique_ptr<VideoClipModel> clip, std::set<int> rows)
      : mClip(std::move(clip)), mRows(std::move(rows)) {}
  int rowCount(const QModelIndex& = QModelIndex()) const override {
    return mClip->rowCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    return mClip->data(index, role);
  }
  int getFrameCount() override { return mClip->getFrameCount(); }
  // A chosen row gives a valid Frame whose image is null, not a null Frame. The row count stays
  // that of the real clip, so the gap is met in the middle of a run. mEmpty is shared by all
  // chosen rows and belongs to this clip, so the pointer must not outlive it.
  Frame* getFrame(int row) override {
    return mRows.count(row) != 0 ? &mEmpty : mClip->getFrame(row);
  }
  int getSourceFrameIndex(int row) override { return mClip->getSourceFrameIndex(row); }
  CameraMove* getCameraMove() override { return nullptr; }
  // Wraps a clone of the inner clip together with the same rows. Returning the inner clone alone
  // would lose the gaps for a writer that reads its frames through a clone.
  std::unique_ptr<VideoClipModel> clone() override {
    return std::make_unique<UnreadableRowsClip>(mClip->clone(), mRows);
  }
  Playable* getPlayable() override { return nullptr; }
  const core::sequence::Sequence& getFrameSequence() override {
    return mClip->getFrameSequence();
  }
  void setFrameSequence(const core::sequence::Sequence& s) override { mClip->setFrameSequence(s); }
  int getFrameWidth() override { return mClip->getFrameWidth(); }
  int getFrameHeight() override { return mClip->getFrameHeight(); }
  float getPixelAspectRatio() override { return mClip->getPixelAspectRatio(); }
  core::movie::Movie* getMovie() override { return mClip->getMovie(); }
  const core::movie::Movie* getMovie() const override {
    // The cast picks the const overload. A unique_ptr does not pass its own constness on to what
    // it points to, so a plain mClip->getMovie() would call the non-const one.
    return static_cast<const VideoClipModel&>(*mClip).getMovie();
  }
  // The expected failure texts quote this name, both in the message and as the first argument of
  // the failure signal.
  QString getName() override { return "shaky"; }
  void setName(const QString&) override {}

 private:
  std::unique_ptr<VideoClipModel> mClip;
  std::set<int> mRows;
  EmptyFrame mEmpty;
};

// What one run left behind: its progress records in order of arrival and each end signal as a line
// of text. Ends are a list and not a single value so that a test can see whether a run ended more
// than once.
template <class Progress>
struct ExportRun {
  std::vector<Progress> records;
  QStringList ends;  // "written <text>" or "failed <name>|<message>"
};

// One image export, run to its end in the test's event loop.
ExportRun<ImageWriterProgress> writeImages(VideoClipModel& clip, const ImageWriterParameters& parameters) {
  ExportRun<ImageWriterProgress> run;
  // Guards the records, since the progress callback may come from the writer's worker thread. The
  // end signals need no lock: receiver lives on this thread, so signals raised on another thread
  // are queued and their lambdas run here.
  std::mutex mutex;
  std::vector<ImageWriterProgress> records;
  {
    ImageWriter writer(&clip, parameters);
    QObject receiver;
    // Both ends are connected before start, so that a run which finishes at once cannot signal
    // before anyone listens.
    QObject::connect(&writer, &ImageWriter::imagesWritten, &receiver,
                     [&](QString directory) { run.ends << "written " + directory; });
    QObject::connect(&writer, &ImageWriter::imagesWriteFailed, &receiver,
                     [&](QString name, QString message) {
                       run.ends << "failed " + name + "|" + message;
                     });
    writer.start([&](const ImageWriterProgress& progress) {
      const std::lock_guard<std::mutex> lock(mutex);
      records.push_back(progress);
    });
    // Runs the event loop, without which queued signals would not be delivered. This is an EXPECT
    // because an ASSERT returns without a value and does not compile in a function that returns
    // one. After a timeout the run comes back without an end, and the callers' checks on ends fail
    // too.
    EXPECT_TRUE(processEventsUntil([&] { return !run.ends.isEmpty(); }, kWaitSeconds));
  }
  // A second end would have been queued by now.
  QCoreApplication::processEvents();
  run.records = records;
  return run;
}

class ImageWriterTest : public ::testing::Test {
 protected:
  // count indexed frames of the size, named frame-0001.png … by their index.
  std::unique_ptr<VideoClip> clipOf(int count, int width = kWidth, int height = kHeight) {
    // The source directory is the same for each call, so a second clip made in one test would
    // share its files with the first.
    const fs::path source = mDir.path() / "source";
    fs::create_directories(source);
    marquelle::testing::writeIndexedFrames(source.string(), count, width, height);
    return std::make_unique<VideoClip>(source.string(), "frame-%04d.png");
  }
  // Everything but the directory keeps its default. The directory is not created here, because
  // making it is the writer's task and part of what is tested.
  ImageWriterParameters into(const std::string& name) {
    ImageWriterParameters parameters;
    parameters.setDirectory(QString::fromStdString((mDir.path() / name).string()));
    return parameters;
  }

  TemporaryDirectory mDir;
};

TEST(ImageWriterParameters, TakesOnlyListedTypesAsGiven) {
  const QStringList types = ImageWriterParameters::getImageTypes();
  ASSERT_TRUE(types.contains(".tif"));
  ASSERT_TRUE(types.contains(".png"));
  // Sorting a copy and removing its repeats leaves it equal to the original only if the list was
  // already ascending and free of repeats.
  QStringList sorted = types;
  sorted.sort();
  sorted.removeDuplicates();
  EXPECT_EQ(sorted, types);
  ImageWriterParameters parameters;
  EXPECT_EQ(".tif", parameters.getExtension());
  EXPECT_EQ("frame-", parameters.getPrefix());
  EXPECT_EQ(1, parameters.getFirstNumber());
  // The first text differs from a listed type only in case and the second only in the missing dot.
  // The check after both shows that a refused call leaves the earlier extension in place.
  marquelle::testing::expectThrowsMessage([&] { parameters.setExtension(".TIF"); },
                                          "unknown image writer type");
  marquelle::testing::expectThrowsMessage([&] { parameters.setExtension("png"); },
                                          "unknown image writer type");
  EXPECT_EQ(".tif", parameters.getExtension());
  parameters.setExtension(".png");
  EXPECT_EQ(".png", parameters.getExtension());
}

TEST_F(ImageWriterTest, WritesEveryFrameNumberedAndReportsEach) {
  auto clip = clipOf(10);
  const ImageWriterParameters parameters = into("out");
  const ExportRun<ImageWriterProgress> run = writeImages(*clip, parameters);
  ASSERT_EQ(QStringList{"written " + parameters.getDirectory()}, run.ends);
  std::vector<std::string> expected;
  // The numbers are padded to the width of the largest one: with 10 frames, 1 to 9 get one leading
  // zero and 10 gets none.
  for (int i = 1; i <= 10; ++i) expected.push_back((i < 10 ? "frame-0" : "frame-") + std::to_string(i) + ".tif");
  EXPECT_EQ(expected, sortedFiles(mDir.path() / "out"));
  // Ten frames give 12 records: one with 0 done at the start, one after each frame counting 1 to
  // 10, and a closing one that repeats 10 with the complete state.
  ASSERT_EQ(12u, run.records.size());
  for (int i = 0; i <= 10; ++i) {
    EXPECT_EQ(i, run.records[i].getFramesDone());
    EXPECT_EQ(10, run.records[i].getFrameCount());
    EXPECT_EQ(WriterProgress::kWriting, run.records[i].getState());
  }
  EXPECT_EQ(WriterProgress::kComplete, run.records.back().getState());
  EXPECT_EQ(10, run.records.back().getFramesDone());
}

TEST_F(ImageWriterTest, TheWrittenPicturesAreTheFramesByteForByte) {
  constexpr int kCount = 50;
  auto clip = clipOf(kCount, 320, 240);
  // The directory name takes in the type, so the files of the first pass are not among those read
  // back in the second.
  for (const char* type : {".tif", ".png"}) {
    SCOPED_TRACE(type);
    ImageWriterParameters parameters = into(std::string("out") + type);
    parameters.setExtension(type);
    ASSERT_EQ(1, writeImages(*clip, parameters).ends.size());
    // Fifty files are numbered with two digits, so they have to be read with %02d. A different
    // padding would show as a wrong frame count before the pixels are compared.
    VideoClip written(parameters.getDirectory().toStdString(),
                      std::string("frame-%02d") + type);
    ASSERT_EQ(kCount, written.getFrameCount());
    for (int row = 0; row < kCount; ++row) {
      const osg::ref_ptr<osg::Image> image = written.getFrame(row)->getImage();
      ASSERT_TRUE(image);
      // Rows count from 0 and the drawn indices from 1, so row 0 has to hold the picture made for
      // index 1.
      const std::vector<std::uint8_t> expected =
          marquelle::testing::makeIndexedFrame(row + 1, 320, 240);
      ASSERT_EQ(320, image->s());
      ASSERT_EQ(240, image->t());
      // The size checks come first because std::equal takes as many bytes from the image as
      // expected holds, without knowing where the image ends.
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image->data())) << "row " << row;
    }
  }
}

TEST_F(ImageWriterTest, AnEmptyClipMakesTheDirectoryAndSucceeds) {
  auto clip = clipOf(3);
  // The three source files stay on disk. Only the sequence is emptied, which leaves a clip without
  // rows.
  clip->setFrameSequence(core::sequence::Sequence());
  // None of the three levels exists yet, so the writer has to create the whole chain, even though
  // no file will go into it.
  const ImageWriterParameters parameters = into("deep/er/out");
  const ExportRun<ImageWriterProgress> run = writeImages(*clip, parameters);
  EXPECT_EQ(QStringList{"written " + parameters.getDirectory()}, run.ends);
  EXPECT_TRUE(fs::is_directory(mDir.path() / "deep/er/out"));
  EXPECT_TRUE(sortedFiles(mDir.path() / "deep/er/out").empty());
  // With no frame to report, only the opening record and the complete one remain.
  ASSERT_EQ(2u, run.records.size());
  EXPECT_EQ(0, run.records.back().getFrameCount());
  EXPECT_EQ(WriterProgress::kComplete, run.records.back().getState());
}

TEST_F(ImageWriterTest, NumbersFilesAsAsked) {
  struct Case {
    const char* name;
    // Expected to matter only together with a first number of 1. The case that sets it with 5
    // wants files 5, 6 and 7, not the source numbers 10, 11 and 12.
    bool useFrameNumbers;
    int first;
    std::vector<std::string> files;
  };
  // Rows 0 … 2 show source frames 9 … 11 (frame numbers 10 … 12).
  const Case cases[] = {
      {"consecutive", false, 1, {"frame-1.tif", "frame-2.tif", "frame-3.tif"}},
      {"source numbers", true, 1, {"frame-10.tif", "frame-11.tif", "frame-12.tif"}},
      {"from five", true, 5, {"frame-5.tif", "frame-6.tif", "frame-7.tif"}},
  };
  auto clip = clipOf(12);
  clip->setFrameSequence(core::sequence::Sequence(9, 11));
  // Each case writes to a directory named after it, so files left by one cannot turn up in the
  // listing of another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageWriterParameters parameters = into(c.name);
    parameters.setUseFrameNumbers(c.useFrameNumbers);
    parameters.setFirstNumber(c.first);
    ASSERT_EQ(1, writeImages(*clip, parameters).ends.size());
    EXPECT_EQ(c.files, sortedFiles(mDir.path() / c.name));
  }
}

TEST_F(ImageWriterTest, RefusesWhatWouldNotWrite) {
  auto clip = clipOf(2);
  ImageWriterParameters parameters = into("out");
  // The output would number such files after the count of those written, so two would share.
  parameters.setFirstNumber(0);
  // Construction accepts the number and start refuses it. The exception reaches the caller
  // directly, with no failure signal to wait for. Passing nullptr starts a writer without a
  // progress callback.
  ImageWriter first(clip.get(), parameters);
  marquelle::testing::expectThrowsMessage([&] { first.start(nullptr); },
                                          "image writer first number below 1");
  // A file where the directory should be.
  std::ofstream(mDir.path() / "taken") << "x";
  // These parameters are made afresh with the default first number of 1, so the check tested above
  // passes and only the directory is left to fail.
  ImageWriter second(clip.get(), into("taken"));
  marquelle::testing::expectThrowsMessage([&] { second.start(nullptr); },
                                          "failed to create images directory");
}

TEST_F(ImageWriterTest, NonSquarePixelsAreWrittenSquareAtTheSameHeight) {
  auto clip = clipOf(2, 90, 72);
  core::movie::VideoDescriptor descriptor = clip->getMovie()->getVideoDescriptor();
  // Pixels 16/15 as wide as they are high make 90 columns cover 90 × 16 / 15 = 96 square ones,
  // while the 72 rows stay as they are. These are the sizes checked at the end.
  descriptor.mPixelAspectRatio = 16.0 / 15.0;
  ASSERT_TRUE(clip->getMovie()->setVideoDescriptor(descriptor));
  // The export runs on a clip opened after the change, so the test relies on the new ratio
  // reaching a later clip over the same files.
  auto widened = std::make_unique<VideoClip>((mDir.path() / "source").string(), "frame-%04d.png");
  ASSERT_EQ(1, writeImages(*widened, into("out")).ends.size());
  // Two files need a single digit, so the pattern has no padding.
  VideoClip written((mDir.path() / "out").string(), "frame-%d.tif");
  ASSERT_EQ(2, written.getFrameCount());
  const osg::ref_ptr<osg::Image> image = written.getFrame(0)->getImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(96, image->s());
  EXPECT_EQ(72, image->t());
  // Still the frame: the index blocks are laid out in fractions of the frame.
  EXPECT_EQ(1, marquelle::testing::readFrameIndex(image->data(), image->s(), image->t()));
}

TEST_F(ImageWriterTest, FramesWithoutAPictureAreNamedAndTakeNoNumber) {
  struct Case {
    const char* name;
    int count;
    // Rows from 0, as UnreadableRowsClip takes them; the messages below count from 1.
    std::set<int> unreadable;
    std::string message;
    // The clip's count less the unreadable rows, for example 20 - 10 = 10.
    std::size_t files;
  };
  // Ten separate frames, 1 to 19 in steps of 2, are more than the message lists in full: it gives
  // the first four and the last three with dots between. Neighbouring frames are folded instead,
  // so rows 0, 1 and 2 read as 1-3.
  const std::set<int> odd = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18};
  const Case cases[] = {
      {"one", 10, {6}, "Failed to read frame 7 from \"shaky\"\n9 frames were written.", 9},
      {"odd", 20, odd,
       "Failed to read frames 1, 3, 5, 7,...15, 17, 19 from \"shaky\"\n10 frames were written.",
       10},
      {"all", 3, {0, 1, 2}, "Failed to read frames 1-3 from \"shaky\"\nNo frames were written.",
       0},
      {"all but one", 2, {1}, "Failed to read frame 2 from \"shaky\"\nOne frame was written.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory for each case, because the cases differ in length: the 20 source files of one
    // would otherwise still lie beside the 3 of the next, and the written files would mix as well.
    TemporaryDirectory dir;
    const fs::path source = dir.path() / "source";
    fs::create_directories(source);
    marquelle::testing::writeIndexedFrames(source.string(), c.count, kWidth, kHeight);
    UnreadableRowsClip clip(std::make_unique<VideoClip>(source.string(), "frame-%04d.png"),
                            c.unreadable);
    ImageWriterParameters parameters;
    parameters.setDirectory(QString::fromStdString((dir.path() / "out").string()));
    const ExportRun<ImageWriterProgress> run = writeImages(clip, parameters);
    EXPECT_EQ(QStringList{"failed shaky|" + QString::fromStdString(c.message)}, run.ends);
    ASSERT_FALSE(run.records.empty());
    EXPECT_EQ(WriterProgress::kFailed, run.records.back().getState());
    EXPECT_EQ(QString::fromStdString(c.message), run.records.back().getMessage());
    // One record per written file between the first and the last.
    EXPECT_EQ(c.files + 2, run.records.size());
    const std::vector<std::string> files = sortedFiles(dir.path() / "out");
    ASSERT_EQ(c.files, files.size());
    if (!files.empty()) {
      // The padding follows the clip's frame count, not the number of files written: 10 frames
      // with one unreadable leave 9 files, yet the first is still frame-01.tif. In the case whose
      // first row is unreadable, number 01 goes to the first frame that has a picture.
      EXPECT_EQ("frame-" + std::string(c.count >= 10 ? "01" : "1") + ".tif", files.front());
    }
  }
}

// ----- Movie-writer parameters

class SettingsScope : public ::testing::Test {
 protected:
  // Sends QSettings to an ini file in the temporary directory, so that the tests neither read nor
  // change the real settings of whoever runs them. All of this has to happen before the first
  // QSettings object is made, since setPath does not affect existing ones and the default
  // constructor takes its names from the application.
  void SetUp() override {
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(mDir.path().string()));
    QCoreApplication::setOrganizationName("marquelle-tests");
    QCoreApplication::setApplicationName("writers_test");
    QSettings().clear();
  }
  // Runs before the fixture's members are destroyed, so the directory holding the settings file
  // still exists.
  void TearDown() override { QSettings().clear(); }

  TemporaryDirectory mDir;
};

TEST_F(SettingsScope, MovieParametersStartFromTheLastChoices) {
  // SetUp has emptied the settings, so the values checked here are the constructor's fallbacks.
  const MovieWriterParameters fresh;
  EXPECT_EQ("AVI", fresh.getVideoFormat(true));
  EXPECT_EQ("Motion JPEG", fresh.getVideoCodec(true));
  EXPECT_EQ(25.0, fresh.getFrameRate());
  EXPECT_TRUE(fresh.getSameQuality());
  EXPECT_EQ(1800, fresh.getBitRate());
  EXPECT_TRUE(fresh.getMovieFile().isEmpty());
  EXPECT_FALSE(fresh.getImportAfterWrite());

  MovieWriterParameters changed;
  changed.setBitRate(900);
  changed.setFrameRate(29.97);
  changed.setSameQuality(false);
  changed.setVideoFormat("Adobe Flash Video FLV");
  changed.setVideoCodec("mjpeg");
  changed.setMovieFile("/somewhere/else.avi");
  changed.setImportAfterWrite(true);
  // A separate object made after the changes, so whatever it shares with the changed one can only
  // have come through the settings.
  const MovieWriterParameters next;
  EXPECT_EQ(900, next.getBitRate());
  EXPECT_EQ(29.97, next.getFrameRate());
  EXPECT_FALSE(next.getSameQuality());
  EXPECT_EQ("Adobe Flash Video FLV", next.getVideoFormat(true));
  EXPECT_EQ("flv", next.getVideoFormat(false));
  // An encoder name reaches the encoder unchanged.
  EXPECT_EQ("mjpeg", next.getVideoCodec(false));
  // Neither the movie file nor the import switch is remembered.
  EXPECT_TRUE(next.getMovieFile().isEmpty());
  EXPECT_FALSE(next.getImportAfterWrite());

  MovieWriterParameters codecs;
  // The texts an earlier version showed are still remembered in users' settings.
  const std::pair<const char*, const char*> mapped[] = {
      {"Motion JPEG", "mjpeg"},         {"Microsoft MPEG4 V2", "msmpeg4v2"},
      {"MPEG-4 part 2, V2", "msmpeg4v2"}, {"Adobe Flash Video FLV", "flv"},
      {"FLV video", "flv"},             {"H.264", "libx264"},
      {"mjpeg -vf hflip", "mjpeg -vf hflip"}};
  // Current display texts, older ones and an encoder name with options all go through the same
  // lookup. A text that it does not know, such as the last, has to come back unchanged.
  for (const auto& [display, encoder] : mapped) {
    codecs.setVideoCodec(display);
    EXPECT_EQ(encoder, codecs.getVideoCodec(false));
  }
  codecs.setVideoFormat("FLV video");
  EXPECT_EQ("flv", codecs.getVideoFormat(false));
  // Starts at -1 so that the 0 expected below proves that the call set it.
  int defaultIndex = -1;
  EXPECT_EQ((QStringList{"AVI", "MP4", "Adobe Flash Video FLV"}),
            MovieWriter::getVideoFormats(true, defaultIndex));
  EXPECT_EQ(0, defaultIndex);
  EXPECT_EQ((QStringList{"avi", "mp4", "flv"}), MovieWriter::getVideoFormats(false, defaultIndex));
  EXPECT_EQ((QStringList{"mjpeg", "msmpeg4v2", "flv", "libx264"}),
            MovieWriter::getVideoCodecs(false, defaultIndex));
  // The codecs offered with each format, by any of its names; none with a format of one's own.
  const std::pair<const char*, QStringList> offered[] = {
      {"AVI", {"Motion JPEG", "Microsoft MPEG4 V2", "Adobe Flash Video FLV"}},
      {"mp4", {"H.264", "Motion JPEG"}},
      {"FLV video", {"Adobe Flash Video FLV"}},
      {"mov", {}}};
  for (const auto& [format, names] : offered) {
    EXPECT_EQ(names, MovieWriter::getVideoCodecNames(format)) << format;
  }
}

TEST_F(SettingsScope, AStoredFrameRateThatMakesNoMovieReadsAsTwentyFive) {
  // The values go straight to the key that the constructor reads, as a damaged settings file would
  // supply them.
  for (const double rate : {0.0, -5.0}) {
    QSettings().setValue("MovieWriterParams/FrameRate", rate);
    EXPECT_EQ(25.0, MovieWriterParameters().getFrameRate());
  }
  // A text that is no number converts to 0.0 and so takes the same way out as the zero above.
  QSettings().setValue("MovieWriterParams/FrameRate", "not a number");
  EXPECT_EQ(25.0, MovieWriterParameters().getFrameRate());
}

// ----- Movie writer

TEST_F(SettingsScope, TheEncoderGetsOneArgumentPerValue) {
  // The second command line below is for Segment{10, 5, 2}. Its first frame, 10 counted from 0,
  // becomes -start_number 11 because the files count from 1, and its 5 frames become -frames:v 5.
  // The 2 threads appear three times: for the filters, before -i for reading the input and after
  // it for the encoder.
  MovieWriterParameters parameters;
  // The rate is expected as 23.976, so digits beyond that are dropped. Further down, 29.97 and 25
  // come out without trailing zeros.
  parameters.setFrameRate(23.976023976);
  // Each list element reaches the encoder as one argument with no shell between, so the quotes,
  // the spaces and the " -y" in the output name stay part of that name. The % of the directory is
  // doubled because the encoder reads its input as a number pattern, in which %% stands for a
  // plain %; the %04d of the file name has to stay as it is.
  EXPECT_EQ((QStringList{"-nostdin", "-y", "-f", "image2", "-framerate", "23.976",
                         "-start_number", "1", "-i", "file:/shots/100%% cut/frame-%04d.tif", "-s",
                         "720x576", "-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p",
                         "-huffman", "default",
                         "-f", "avi",
                         "file:/out/a \"b\" -y x.avi"}),
            MovieWriter::buildArguments(parameters, "/shots/100% cut", "frame-%04d.tif", 720,
                                        576, "/out/a \"b\" -y x.avi"));
  // A segment's encoder reads its frames only, on its threads.
  EXPECT_EQ((QStringList{"-nostdin", "-y", "-filter_threads", "2", "-threads", "2", "-f",
                         "image2", "-framerate", "23.976", "-start_number", "11", "-i",
                         "file:/s/f%d.png", "-frames:v", "5", "-threads", "2", "-s", "16x8",
                         "-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p", "-huffman",
                         "default", "-f", "avi",
                         "file:/m/segment-2.avi"}),
            MovieWriter::buildArguments(parameters, "/s", "f%d.png", 16, 8, "/m/segment-2.avi",
                                        MovieWriter::Segment{10, 5, 2}));
  parameters.setSameQuality(false);
  parameters.setBitRate(1800);
  parameters.setFrameRate(29.97);
  const QStringList arguments =
      MovieWriter::buildArguments(parameters, "/s", "a%b-%03d.png", 16, 8, "-rel.avi");
  // In a command without a segment, position 5 is the value of -framerate and 9 that of -i, while
  // 14 and 15 are the pair after the codec. An option added earlier in the list shifts all of
  // them.
  EXPECT_EQ("29.97", arguments.at(5));
  // A % inside the file name is doubled too if it starts no number field, while %03d is kept.
  EXPECT_EQ("file:/s/a%%b-%03d.png", arguments.at(9));
  // The bit rate takes the place of the fixed quality: -b:v 1800k stands where -q:v 2 stood.
  EXPECT_EQ((QStringList{"-b:v", "1800k"}), arguments.mid(14, 2));
  // A name starting with "-" is a file, made absolute.
  EXPECT_EQ("file:" + QDir::current().absoluteFilePath("-rel.avi"), arguments.last());
  parameters.setFrameRate(25.0);
  EXPECT_EQ("25", MovieWriter::buildArguments(parameters, "/s", "f%d.png", 16, 8, "m.avi").at(5));

  // H.264 keeps the quality by its own measure, and 4:2:0 where the frame size allows it.
  parameters.setVideoFormat("MP4");
  parameters.setVideoCodec("H.264");
  parameters.setSameQuality(true);
  // mid(12) leaves out the input options and the frame size and begins at the codec.
  EXPECT_EQ((QStringList{"-c:v", "libx264", "-crf", "18", "-pix_fmt", "yuv420p", "-f", "mp4",
                         "file:/m.mp4"}),
            MovieWriter::buildArguments(parameters, "/s", "f%d.png", 16, 8, "/m.mp4").mid(12));
  // 4:2:0 stores colour at half the width and half the height, so it needs even sides. At a width
  // of 15 the -pix_fmt pair is expected to be missing.
  EXPECT_EQ((QStringList{"-c:v", "libx264", "-crf", "18", "-f", "mp4", "file:/m.mp4"}),
            MovieWriter::buildArguments(parameters, "/s", "f%d.png", 15, 8, "/m.mp4").mid(12));
}

class MovieWriterTest : public SettingsScope {
 protected:
  // count indexed frames 1 … count in dir/name as frame-0001.png …
  fs::path frames(const std::string& name, int count, int width = kWidth, int height = kHeight,
                  int first = 1) {
    // first is the number of the first file and also the index drawn into it: with 0 the files
    // start at frame-0000.png, and that picture carries index 0.
    const fs::path directory = mDir.path() / name;
    fs::create_directories(directory);
    marquelle::testing::writeIndexedFrames(directory.string(), count, width, height, first);
    return directory;
  }
  // The remembered fields come from the settings, which are empty at the start of each test and so
  // give AVI, Motion JPEG, 25.0 and same quality. A setter called on one record is remembered, so
  // the next record made in the same test starts from that choice and not from the fallback.
  MovieWriterParameters movieTo(const std::string& name) {
    MovieWriterParameters parameters;
    parameters.setMovieFile(QString::fromStdString((mDir.path() / name).string()));
    return parameters;
  }
};

// One movie export, run to its end in the test's event loop; the directories seen while the
// encoder ran are recorded at the first record.
struct MovieRun : ExportRun<MovieWriterProgress> {
  std::vector<std::string> duringRun;
};

MovieRun writeMovie(VideoClipModel& clip, const MovieWriterParameters& parameters,
                    const fs::path& imageDirectory, const MovieWriter::Options& options = {}) {
  MovieRun run;
  MovieWriter writer(&clip, parameters, options);
  QObject::connect(&writer, &MovieWriter::movieWritten, &writer,
                   [&](QString file) { run.ends << "written " + file; });
  QObject::connect(&writer, &MovieWriter::movieWriteFailed, &writer,
                   [&](QString file, QString message) { run.ends << "failed " + file + "|" + message; });
  // Records are appended without a lock, unlike in writeImages. That holds only as long as the
  // writer makes its callbacks on this thread.
  writer.start([&](const MovieWriterProgress& progress) {
    // Listed at the first record because renumbered copies and segments exist only while the
    // encoder runs. The caller names the directory to watch, which may be the output folder and
    // not that of the images.
    if (run.records.empty()) run.duringRun = sortedFiles(imageDirectory);
    run.records.push_back(progress);
  });
  EXPECT_TRUE(processEventsUntil([&] { return !run.ends.isEmpty(); }, kWaitSeconds));
  // Gives a repeated end that is still queued the chance to arrive while the writer and its
  // connections exist. Without it, the callers' checks for a single end could pass too early.
  QCoreApplication::processEvents();
  return run;
}

// Opens the finished movie as a clip and reads the index drawn into each picture, so a lost,
// doubled or swapped frame shows as a different list. A frame that is missing or has the wrong
// size gives -1 and does not end the loop, which keeps the later entries at their own positions.
std::vector<int> carriedIndices(const std::string& movieFile, int width, int height) {
  VideoClip movie(movieFile);
  std::vector<int> indices;
  for (int row = 0; row < movie.getFrameCount(); ++row) {
    Frame* frame = movie.getFrame(row);
    const osg::ref_ptr<osg::Image> image = frame ? frame->getImage() : nullptr;
    indices.push_back(image && image->s() == width && image->t() == height
                          ? marquelle::testing::readFrameIndex(image->data(), width, height)
                          : -1);
  }
  return indices;
}

// Looks along PATH at each call. Tests that need the real encoder skip themselves when it is
// absent, while the StandInEncoder tests replace PATH and run without it.
bool haveEncoder() { return !QStandardPaths::findExecutable("ffmpeg").isEmpty(); }

TEST_F(MovieWriterTest, RefusesClipsItCannotEncode) {
  const fs::path directory = frames("frames", 4);
  VideoClip sub(directory.string(), "frame-%04d.png");
  // Leaves two of the four files in the clip's sequence, so sequence and files no longer agree.
  sub.setFrameSequence(core::sequence::Sequence(1, 2));
  // The constructor itself throws, so no writer comes into being that could be started.
  marquelle::testing::expectThrowsMessage([&] { MovieWriter(&sub, movieTo("a.avi")); },
                                          "movie writer video clip sequence and files mismatch");
  // The skip stands here and not at the top, so that the first half, which runs no encoder, is
  // checked on machines without one as well.
  if (!haveEncoder()) GTEST_SKIP() << "ffmpeg is not on the path";
  const std::string movieFile = marquelle::testing::encodeIndexedMovie(
      mDir.path().string(), marquelle::testing::standardMovieFixtures().at(2), 5, 64, 64);
  // The frames of this clip lie inside one movie file and not in an image file each, which is
  // refused with the same text.
  VideoClip movie(movieFile);
  marquelle::testing::expectThrowsMessage([&] { MovieWriter(&movie, movieTo("b.avi")); },
                                          "movie writer video clip sequence and files mismatch");
}

TEST_F(MovieWriterTest, ParsesTheFirstFrameCountOfAChunk) {
  EXPECT_EQ(123, MovieWriter::parseProgress("frame=  123 fps= 25 q=2.0 size=   1kB"));
  // Two reports in one chunk: the first, 11, is taken, although 20 is the newer one.
  EXPECT_EQ(11, MovieWriter::parseProgress("frame=   11 fps=0.0  frame=   20 fps=0.0 "));
  // A text without a count gives 0, and so does a report cut off right after the equals sign. A
  // result of 0 therefore does not tell "no report" from "no frame yet".
  EXPECT_EQ(0, MovieWriter::parseProgress("Input #0, image2, from 'x':"));
  EXPECT_EQ(0, MovieWriter::parseProgress(""));
  EXPECT_EQ(0, MovieWriter::parseProgress("frame="));
}

TEST_F(MovieWriterTest, EncodesTheClipInClipOrder) {
  if (!haveEncoder()) GTEST_SKIP() << "ffmpeg is not on the path";
  constexpr int kCount = 50;
  const fs::path directory = frames("frames", kCount, 320, 240);
  // The frames carry indices 1 to 50 in clip order, so the movie read back has to give exactly
  // this list.
  std::vector<int> expected;
  for (int i = 1; i <= kCount; ++i) expected.push_back(i);
  struct Case {
    const char* file;
    const char* format;
    const char* codec;
  };
  const Case cases[] = {{"m.avi", "AVI", "Motion JPEG"},
                        {"m.mp4", "MP4", "Motion JPEG"},
                        {"m.flv", "FLV video", "FLV video"}};
  VideoClip clip(directory.string(), "frame-%04d.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MovieWriterParameters parameters = movieTo(c.file);
    parameters.setVideoFormat(c.format);
    parameters.setVideoCodec(c.codec);
    // The image directory itself is watched. It holds 50 files, so a renumbered copy made during
    // the run would show as a 51st entry.
    const MovieRun run = writeMovie(clip, parameters, directory);
    ASSERT_EQ(QStringList{"written " + parameters.getMovieFile()}, run.ends);
    // The opening and the closing record are certain. How many come between depends on how often
    // the encoder reports, so the number is not fixed.
    ASSERT_GE(run.records.size(), 2u);
    EXPECT_EQ(MovieWriterProgress(0, kCount, 2).getState(), run.records.front().getState());
    EXPECT_EQ(0, run.records.front().getFramesDone());
    EXPECT_EQ(kCount, run.records.back().getFramesDone());
    EXPECT_EQ(WriterProgress::kComplete, run.records.back().getState());
    // In place: nothing was copied.
    EXPECT_EQ(static_cast<std::size_t>(kCount), run.duringRun.size());
    EXPECT_EQ(expected, carriedIndices(parameters.getMovieFile().toStdString(), 320, 240));
  }
}

TEST_F(MovieWriterTest, EveryOfferedFormatAndCodecWritesAMovieThatReadsBack) {
  if (!haveEncoder()) GTEST_SKIP() << "ffmpeg is not on the path";
  constexpr int kCount = 3;
  // Large enough that the lossy codecs keep each frame's index readable.
  constexpr int kPairWidth = 160;
  constexpr int kPairHeight = 120;
  const fs::path directory = frames("frames", kCount, kPairWidth, kPairHeight);
  VideoClip clip(directory.string(), "frame-%04d.png");
  int written = 0;
  for (const QString& format : MovieWriter::getVideoFormatNames()) {
    for (const QString& codec : MovieWriter::getVideoCodecNames(format)) {
      SCOPED_TRACE((format + " / " + codec).toStdString());
      // The names have no extension, so the container can come only from the format argument and
      // not from the file name.
      MovieWriterParameters parameters = movieTo("movie" + std::to_string(++written));
      parameters.setVideoFormat(format);
      parameters.setVideoCodec(codec);
      const MovieRun run = writeMovie(clip, parameters, directory);
      ASSERT_EQ(QStringList{"written " + parameters.getMovieFile()}, run.ends);
      EXPECT_EQ((std::vector<int>{1, 2, 3}),
                carriedIndices(parameters.getMovieFile().toStdString(), kPairWidth, kPairHeight));
    }
  }
}

TEST_F(SettingsScope, OnlyAnAviOfMotionJpegAtTheSameQualityIsMadeInSegments) {
  struct Case {
    const char* name;
    const char* format;
    const char* codec;
    // The case that sets this to false expects one segment for 1500 frames. Rate control carries
    // its state from frame to frame, which encoders working separately could not share.
    bool sameQuality;
    int frames;
    // A number asked for sets aside the minimum length that applies with 0: 9 frames are split in
    // three here. It is still capped by the frame count, so 3 encoders asked for 2 frames give two
    // segments.
    int encoders;    // asked for (0: as the processors allow)
    int processors;
    std::vector<int> firsts;  // each segment's first frame; a single one of every frame else
    int threads;              // each segment's
  };
  // With the count left at 0, 1500 frames on 8 processors make 8 segments, and segment i starts at
  // i × 1500 / 8 rounded down: 187, 375, 562 and so on. Sixty frames make two segments of 30,
  // while 49 are too few for two and stay whole. The processors are shared out among the segments,
  // also rounded down: 8 / 2 gives 4 threads each, 4 / 3 gives 1.
  const Case cases[] = {
      {"one per processor", "AVI", "Motion JPEG", true, 1500, 0, 8,
       {0, 187, 375, 562, 750, 937, 1125, 1312}, 1},
      {"one per kSegmentFrames", "AVI", "Motion JPEG", true, 60, 0, 8, {0, 30}, 4},
      {"too short to share", "AVI", "Motion JPEG", true, 49, 0, 8, {0}, 8},
      {"as many as asked", "AVI", "Motion JPEG", true, 9, 3, 4, {0, 3, 6}, 1},
      {"at most one a frame", "AVI", "Motion JPEG", true, 2, 3, 4, {0, 1}, 2},
      {"rate control carries over", "AVI", "Motion JPEG", false, 1500, 0, 8, {0}, 8},
      {"an inter codec", "AVI", "Microsoft MPEG4 V2", true, 1500, 0, 8, {0}, 8},
      {"MP4's time base", "MP4", "Motion JPEG", true, 1500, 0, 8, {0}, 8},
      {"a codec of the user's", "avi", "mjpeg -vf hflip", true, 1500, 0, 8, {0}, 8},
      {"no frames", "AVI", "Motion JPEG", true, 0, 3, 8, {0}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieWriterParameters parameters;
    parameters.setVideoFormat(c.format);
    parameters.setVideoCodec(c.codec);
    parameters.setSameQuality(c.sameQuality);
    const std::vector<MovieWriter::Segment> segments =
        MovieWriter::planSegments(parameters, c.frames, c.encoders, c.processors);
    // An ASSERT, because the loop below indexes firsts by the segment's position and would run
    // past its end if there were more segments.
    ASSERT_EQ(c.firsts.size(), segments.size());
    // Where the next segment has to begin. Checking it at each step, and against the frame count
    // at the end, proves that the segments cover each frame once, with no gap or overlap.
    int next = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      EXPECT_EQ(c.firsts[i], segments[i].first);
      EXPECT_EQ(next, segments[i].first) << "in clip order, none left out";
      next = segments[i].first + segments[i].count;
      EXPECT_EQ(c.threads, segments[i].threads);
    }
    EXPECT_EQ(c.frames, next);
  }
}

// A frame rate that no whole time base holds, and a folder whose name a URL would cut.
TEST_F(MovieWriterTest, SegmentedMotionJpegIsTheSingleEncodersMovieByteForByte) {
  if (!haveEncoder()) GTEST_SKIP() << "ffmpeg is not on the path";
  constexpr int kCount = 7;
  const fs::path directory = frames("frames", kCount);
  VideoClip clip(directory.string(), "frame-%04d.png");
  // The apostrophe, the %, the # and the ? each have a meaning in quoted text, in a number pattern
  // or in a URL. The folder's name has to come through encoding and joining without being read as
  // any of these.
  const std::string folder = "it's 100% #1?";
  fs::create_directories(mDir.path() / folder);
  std::string single;
  // The single encoder has to run first, because its file is the reference that the joined movie
  // is compared with.
  for (const int encoders : {1, 3}) {
    SCOPED_TRACE(encoders);
    const std::string name = folder + "/m" + std::to_string(encoders) + ".avi";
    MovieWriterParameters parameters = movieTo(name);
    parameters.setVideoFormat("AVI");
    parameters.setVideoCodec("Motion JPEG");
    parameters.setSameQuality(true);
    parameters.setFrameRate(29.97);
    // The output folder is watched here and not the image folder, since the segments are made
    // beside the movie.
    const MovieRun run =
        writeMovie(clip, parameters, mDir.path() / folder, {.encoders = encoders});
    ASSERT_EQ(QStringList{"written " + parameters.getMovieFile()}, run.ends);
    // Looks for the segments by a part of their name. They have to be there with three encoders
    // and must not be there with one.
    const bool segmentsSeen =
        std::any_of(run.duringRun.begin(), run.duringRun.end(), [](const std::string& entry) {
          return entry.find(".segments") != std::string::npos;
        });
    EXPECT_EQ(encoders > 1, segmentsSeen);
    int done = 0;
    for (const MovieWriterProgress& record : run.records) {
      // The encoders advance independently, but the records give one combined count. It may repeat
      // from one record to the next but must not fall back.
      EXPECT_LE(done, record.getFramesDone()) << "progress only grows";
      done = record.getFramesDone();
      EXPECT_EQ(kCount, record.getFrameCount());
    }
    EXPECT_EQ(WriterProgress::kComplete, run.records.back().getState());
    EXPECT_EQ(kCount, done);
    std::string contents;
    ASSERT_TRUE(core::utils::readFile((mDir.path() / name).string(), contents));
    if (encoders == 1) {
      single = contents;
    } else {
      // Compared inside EXPECT_TRUE so that a mismatch prints the short text and not the contents
      // of two movie files.
      EXPECT_TRUE(contents == single) << "the joined movie differs from one encoder's";
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7}),
              carriedIndices((mDir.path() / name).string(), kWidth, kHeight));
  }
  EXPECT_EQ((std::vector<std::string>{"m1.avi", "m3.avi"}), sortedFiles(mDir.path() / folder))
      << "the segments are removed";
}

TEST_F(MovieWriterTest, RenumbersACopyWhenTheFilesAreNotOneToN) {
  if (!haveEncoder()) GTEST_SKIP() << "ffmpeg is not on the path";
  struct Case {
    const char* name;
    int first;             // the first file's number
    int count;             // files written
    std::vector<int> gap;  // files removed
    // The copy normally goes to "renumbered". The last case creates that directory beforehand, so
    // there the copy has to take the next name.
    const char* renumbered;  // the copy's directory
    std::vector<int> indices;
  };
  const Case cases[] = {
      {"from zero", 0, 5, {}, "renumbered", {0, 1, 2, 3, 4}},
      {"a gap", 1, 6, {3}, "renumbered", {1, 2, 4, 5, 6}},
      {"stray n + 1", 1, 6, {}, "renumbered1", {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path directory = frames(c.name, c.count, kWidth, kHeight, c.first);
    // The name is built with three fixed zeros, so a number to be removed has to have a single
    // digit.
    for (const int number : c.gap) fs::remove(directory / ("frame-000" + std::to_string(number) + ".png"));
    if (std::string(c.renumbered) == "renumbered1") fs::create_directory(directory / "renumbered");
    std::vector<std::string> files;
    // The directory made just above may be listed too, so only names that start with "frame-" go
    // into the clip.
    for (const std::string& name : sortedFiles(directory))
      if (name.rfind("frame-", 0) == 0) files.push_back((directory / name).string());
    // The stray file is beside the clip, not in it.
    if (std::string(c.name) == "stray n + 1") files.pop_back();
    VideoClip clip(files);
    // Each case comes down to five frames: five files written, six with one removed, or six with
    // the last left out of the clip.
    ASSERT_EQ(5, clip.getFrameCount());
    const MovieWriterParameters parameters = movieTo(std::string(c.name) + ".avi");
    const MovieRun run = writeMovie(clip, parameters, directory);
    ASSERT_EQ(QStringList{"written " + parameters.getMovieFile()}, run.ends);
    // The copy can be seen only in the listing taken during the run, because it is gone once the
    // run has ended.
    EXPECT_NE(run.duringRun.end(),
              std::find(run.duringRun.begin(), run.duringRun.end(), std::string(c.renumbered)));
    EXPECT_FALSE(fs::exists(directory / c.renumbered)) << "the copy is removed at the end";
    // The indices are read from the pictures, not from the new file numbers: with a gap at 3 the
    // movie carries 1, 2, 4, 5, 6, which shows that the right files were copied in the right
    // order.
    EXPECT_EQ(c.indices, carriedIndices(parameters.getMovieFile().toStdString(), kWidth, kHeight));
  }
}

TEST_F(MovieWriterTest, AFailingEncoderEndsWithItsLastLineAndLeavesTheOldMovie) {
  if (!haveEncoder()) GTEST_SKIP() << "ffmpeg is not on the path";
  const fs::path directory = frames("frames", 3);
  VideoClip clip(directory.string(), "frame-%04d.png");
  fs::create_directories(mDir.path() / "out");
  // A movie already stands at the target, so the test can tell whether a failing run touches it.
  std::ofstream(mDir.path() / "out/m.mp4") << "the old movie";
  MovieWriterParameters parameters = movieTo("out/m.mp4");
  // A pair of the user's own that the encoder cannot write.
  parameters.setVideoFormat("mp4");
  parameters.setVideoCodec("msmpeg4v2");
  const MovieRun run = writeMovie(clip, parameters, directory);
  ASSERT_EQ(1, run.ends.size());
  // Only the start and the end of the message are fixed. What the encoder may print before its
  // last line is left open.
  EXPECT_TRUE(run.ends.front().startsWith("failed " + parameters.getMovieFile() + "|"));
  EXPECT_TRUE(run.ends.front().endsWith("Conversion failed!")) << run.ends.front().toStdString();
  EXPECT_EQ(WriterProgress::kFailed, run.records.back().getState());
  // The failed record carries the full 3 frames, so a count that equals the frame count does not
  // mean success; only the state tells.
  EXPECT_EQ(3, run.records.back().getFramesDone());
  // Whatever the run wrote beside the old movie has to be gone as well.
  EXPECT_EQ(std::vector<std::string>{"m.mp4"}, sortedFiles(mDir.path() / "out"));
  std::string contents;
  ASSERT_TRUE(core::utils::readFile((mDir.path() / "out/m.mp4").string(), contents));
  EXPECT_EQ("the old movie", contents);
}

// A stand-in encoder on the PATH, for the failures of the run itself.
class StandInEncoder : public MovieWriterTest {
 protected:
  // PATH is replaced, not extended, by a directory that stays empty until install is called, so a
  // real encoder elsewhere on the machine cannot be picked up. For the same reason the scripts
  // name /bin/sh and /bin/sleep by their full paths. The base class runs first and sets up the
  // settings.
  void SetUp() override {
    MovieWriterTest::SetUp();
    mPath = qgetenv("PATH");
    fs::create_directories(mDir.path() / "bin");
    qputenv("PATH", QByteArray::fromStdString((mDir.path() / "bin").string()));
  }
  // The environment belongs to the whole process, so without this the later tests would no longer
  // find the real encoder.
  void TearDown() override {
    qputenv("PATH", mPath);
    MovieWriterTest::TearDown();
  }
  void install(const std::string& script) {
    const fs::path program = mDir.path() / "bin" / "ffmpeg";
    // The stream is a temporary and closes at the end of the statement, so the script is
    // completely written before it is made executable and run.
    std::ofstream(program) << script;
    fs::permissions(program, fs::perms::owner_all);
  }
  QByteArray mPath;
};

TEST_F(StandInEncoder, NoEncoderEndsOnceWithTheRunnersText) {
  const fs::path directory = frames("frames", 2);
  VideoClip clip(directory.string(), "frame-%04d.png");
  // Nothing has been installed, so there is no program to start. The failure still has to arrive
  // as one ordinary end signal and a failed record, not as an exception out of start.
  const MovieRun run = writeMovie(clip, movieTo("m.avi"), directory);
  ASSERT_EQ(1, run.ends.size());
  EXPECT_TRUE(run.ends.front().endsWith("failed to start")) << run.ends.front().toStdString();
  EXPECT_EQ(WriterProgress::kFailed, run.records.back().getState());
}

// An encoder that has begun its movie file (its last argument) and then hangs.
constexpr const char* kHangingEncoder =
    "#!/bin/sh\nfor last; do :; done\nprintf 'part of a movie' > \"${last#file:}\"\n"
    "exec /bin/sleep 60\n";

TEST_F(StandInEncoder, ASilentEncoderIsKilledAndItsCopyAndPartialMovieRemoved) {
  // The script's empty loop leaves the last argument in a variable, and ${last#file:} takes off
  // the prefix that buildArguments puts before the movie's path. The exec then turns the shell
  // itself into the sleep, so killing the child process leaves no sleeping process behind.
  install(kHangingEncoder);
  // From zero: the run works on a renumbered copy, which must go with the hung encoder.
  const fs::path directory = frames("frames", 2, kWidth, kHeight, 0);
  VideoClip clip(std::vector<std::string>{(directory / "frame-0000.png").string(),
                                          (directory / "frame-0001.png").string()});
  fs::create_directories(mDir.path() / "out");
  std::ofstream(mDir.path() / "out/m.avi") << "the old movie";
  // The fallback settings (AVI, Motion JPEG, same quality) allow segments, so the second pass
  // gives each of the two frames its own encoder and has two unfinished files to clear away.
  for (const int encoders : {1, 2}) {
    SCOPED_TRACE(encoders);
    // The silence limit has to stay well below the script's sleep of 60 seconds. Otherwise the
    // encoder would exit by itself and the run would not end with a timeout.
    const MovieRun run = writeMovie(clip, movieTo("out/m.avi"), directory,
                                    {.silenceTimeout = 1000, .encoders = encoders});
    ASSERT_EQ(1, run.ends.size());
    EXPECT_TRUE(run.ends.front().endsWith("timed out")) << run.ends.front().toStdString();
    EXPECT_EQ(WriterProgress::kFailed, run.records.back().getState());
    EXPECT_FALSE(fs::exists(directory / "renumbered"));
    EXPECT_EQ(std::vector<std::string>{"m.avi"}, sortedFiles(mDir.path() / "out"));
    std::string contents;
    ASSERT_TRUE(core::utils::readFile((mDir.path() / "out/m.avi").string(), contents));
    // The script overwrites its last argument at once, so an encoder that was handed the old
    // movie's own path would have destroyed this text.
    EXPECT_EQ("the old movie", contents);
  }
}

// The first segment fails at once; the others hang past the test's wait unless they are killed.
TEST_F(StandInEncoder, ASegmentThatFailsEndsTheRunAndItsSegmentsGo) {
  // Three frames and three encoders give start numbers 1, 2 and 3, and the script fails only for
  // 1. The blanks around the number in the pattern make it match as a whole word, so 10 or 11
  // would not count as 1. The failing script prints two lines to the error output, so that the
  // test can tell which of them is reported.
  install(
      "#!/bin/sh\nfor last; do :; done\nprintf 'part of a movie' > \"${last#file:}\"\n"
      "case \" $* \" in *' -start_number 1 '*) echo 'the first segment broke' >&2; "
      "echo 'Conversion failed!' >&2; exit 1;; esac\nexec /bin/sleep 600\n");
  const fs::path directory = frames("frames", 3);
  VideoClip clip(directory.string(), "frame-%04d.png");
  fs::create_directories(mDir.path() / "out");
  std::ofstream(mDir.path() / "out/m.avi") << "the old movie";
  const MovieRun run = writeMovie(clip, movieTo("out/m.avi"), directory, {.encoders = 3});
  ASSERT_EQ(1, run.ends.size());
  // The bar stands directly before the text, so the message is the last line alone, without the
  // one about the first segment.
  EXPECT_TRUE(run.ends.front().endsWith("|Conversion failed!")) << run.ends.front().toStdString();
  EXPECT_EQ(WriterProgress::kFailed, run.records.back().getState());
  EXPECT_EQ(std::vector<std::string>{"m.avi"}, sortedFiles(mDir.path() / "out"));
  std::string contents;
  ASSERT_TRUE(core::utils::readFile((mDir.path() / "out/m.avi").string(), contents));
  EXPECT_EQ("the old movie", contents);
}

// Closing the node (or quitting) deletes a running writer: what its encoder began goes with it.
TEST_F(StandInEncoder, AWriterDeletedWhileEncodingLeavesNoPartialMovie) {
  install(kHangingEncoder);
  const fs::path directory = frames("frames", 2);
  VideoClip clip(directory.string(), "frame-%04d.png");
  const fs::path out = mDir.path() / "out";
  fs::create_directories(out);
  struct Case {
    const char* name;
    bool oldMovie;
    int encoders;
  };
  // The two cases without an old movie come first, because all cases share one directory and the
  // m.avi that a later case writes stays in it.
  for (const Case c : {Case{"new", false, 1}, Case{"in segments", false, 2},
                       Case{"over an old one", true, 1},
                       Case{"in segments over an old one", true, 2}}) {
    SCOPED_TRACE(c.name);
    if (c.oldMovie) std::ofstream(out / "m.avi") << "the old movie";
    // Every encoder of the run has begun its file.
    const auto begun = [&] {
      int files = 0;
      // Searches subdirectories too, since segments may lie below the output folder. A file counts
      // only once it holds the whole text, so neither the old movie nor a file just created and
      // still empty is taken for a started encoder.
      for (const auto& entry : fs::recursive_directory_iterator(out)) {
        std::string contents;
        if (entry.is_regular_file() && core::utils::readFile(entry.path().string(), contents) &&
            contents == "part of a movie")
          ++files;
      }
      return files == c.encoders;
    };
    {
      // The block ends while the encoders are still in their 60-second sleep, so the writer's
      // destructor alone has to stop them and remove what they began. No end signal is awaited.
      MovieWriter writer(&clip, movieTo("out/m.avi"), {.encoders = c.encoders});
      writer.start(nullptr);
      // Without this wait the writer might be deleted before any file existed, and the check for
      // leftovers would prove nothing.
      ASSERT_TRUE(processEventsUntil(begun, kWaitSeconds));
    }
    const std::vector<std::string> expected =
        c.oldMovie ? std::vector<std::string>{"m.avi"} : std::vector<std::string>{};
    EXPECT_EQ(expected, sortedFiles(out));
    std::string contents;
    if (c.oldMovie) {
      ASSERT_TRUE(core::utils::readFile((out / "m.avi").string(), contents));
      EXPECT_EQ("the old movie", contents);
    }
  }
}

TEST_F(StandInEncoder, AFailedCopyLeavesNoHalfMadeDirectory) {
  // This encoder succeeds at once without writing anything, so the failure expected below can only
  // come from the copy.
  install("#!/bin/sh\nexit 0\n");
  // Numbering from 0 is what makes the writer take a renumbered copy; files numbered from 1 would
  // be read in place.
  const fs::path directory = frames("frames", 2, kWidth, kHeight, 0);
  std::vector<std::string> files{(directory / "frame-0000.png").string(),
                                 (directory / "frame-0001.png").string()};
  VideoClip clip(files);
  // The second file vanishes before the copy.
  fs::remove(files[1]);
  MovieWriter writer(&clip, movieTo("m.avi"));
  // The copy is made within start, so its error leaves start as the file system's own exception
  // and not as a failure signal. By then the first file may already have been copied, which is why
  // the directory is checked next.
  EXPECT_THROW(writer.start(nullptr), std::filesystem::filesystem_error);
  EXPECT_FALSE(fs::exists(directory / "renumbered"));
  // A start that threw must not leave the writer looking busy.
  EXPECT_FALSE(writer.isRunning());
}

}  // namespace
}  // namespace marquelle::app::models
