/*
 * Tests the text-recognition request path. A body naming a reader and carrying an image is checked
 * on the calling thread, then read on a spawned thread by a recognizer, with the answer and
 * progress sent back through callbacks. FakeThreadSpawner keeps thread bodies until run_all, so
 * tests can see what runs before a thread starts; real threads drive the shutdown and per-reader
 * cancel cases. TextRecognitionState is also checked for its cap on outstanding reads, cancels,
 * prepare and release ordering, and shutdown. reading_scale, reading_bands and read_in_bands are
 * checked on their own.
 */
#include "text_recognition/text_recognition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_event_emitter.h"
#include "fakes/fake_scheduling.h"
#include "text_recognition/banded_reading.h"
#include "text_recognition/read_request.h"
#include "text_recognition/reading_scale.h"

namespace snapveil::text_recognition {
namespace {

using nlohmann::json;
using platform::CommandReply;

/** Finds lines of fixed heights and gives a fixed result at the chosen scale; can run a step mid-read. */
class FakeRecognizer : public platform::TextRecognizer {
 public:
  // Line heights the engine claims to find, handed to the state's scale choice on each read.
  std::vector<double> line_heights{13, 14, 30};
  std::expected<platform::RecognizedText, std::string> result = platform::RecognizedText{};
  // Runs inside recognize after progress and before the cancel check, so a test can cancel while
  // the engine is working.
  std::function<void()> during_read;
  std::vector<uint32_t> scales;
  // What the cancel check returned after `during_read`; unset until a read happens.
  std::optional<bool> cancelled_after_read;
  int prepared = 0;
  std::vector<int> progress_steps;
  // Returned by decode_grey; a 4x2 image, so a decoded read shows up as height 2 in
  // `heights_read`.
  std::expected<platform::GreyImage, std::string> decoded = platform::GreyImage{4, 2, std::vector<uint8_t>(8, 9)};
  std::vector<std::vector<uint8_t>> decoded_files;
  platform::ImageLimits decode_limits;
  std::vector<uint32_t> heights_read;
  /** The engine's life: "prepare", "read" and "release" in the order they came. */
  std::vector<std::string> engine_steps;

  std::expected<void, std::string> prepare() override {
    ++prepared;
    engine_steps.emplace_back("prepare");
    return {};
  }
  void release() override { engine_steps.emplace_back("release"); }

  // Records the image height, replays the progress steps, runs the hook, then samples the cancel
  // check. A successful result is stamped with the chosen scale, which the state uses to map boxes
  // back to image pixels.
  std::expected<platform::RecognizedText, std::string> recognize(const platform::GreyImage& image,
                                                                 const platform::ScaleChoice& choose,
                                                                 const platform::CancelCheck& cancelled,
                                                                 const platform::ProgressReport& progress) override {
    heights_read.push_back(image.height);
    engine_steps.emplace_back("read");
    scales.push_back(choose(line_heights));
    for (int step : progress_steps) progress(step);
    if (during_read) during_read();
    cancelled_after_read = cancelled();
    if (result) result->scale = scales.back();
    return result;
  }

  // Records the file and the limits it was given, and returns `decoded` whatever they are.
  std::expected<platform::GreyImage, std::string> decode_grey(std::span<const uint8_t> file,
                                                              const platform::ImageLimits& limits) override {
    decoded_files.emplace_back(file.begin(), file.end());
    decode_limits = limits;
    return decoded;
  }
};

/** A read request of `reader` carrying `image`. */
std::vector<uint8_t> request(const std::string& reader, const std::vector<uint8_t>& image) {
  // A request is the line "reader <name>" and a newline, followed directly by the image bytes.
  std::string line = "reader " + reader + "\n";
  std::vector<uint8_t> body(line.begin(), line.end());
  body.insert(body.end(), image.begin(), image.end());
  return body;
}

std::vector<uint8_t> grey_copy(uint32_t width, uint32_t height) {
  std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<uint8_t> file(header.begin(), header.end());
  // The size_t widening keeps width times height from wrapping at 32 bits; every pixel is 200.
  file.resize(file.size() + size_t{width} * height, 200);
  return file;
}

std::vector<uint8_t> grey_file(uint32_t width, uint32_t height, const std::string& reader = "reader-1") {
  return request(reader, grey_copy(width, height));
}

// Collects every reply given to its responder. only_json and only_error expect exactly one reply
// of that kind, and an error reply carries its message as a JSON string.
struct Replies {
  std::vector<CommandReply> got;
  platform::CommandResponder responder() {
    return [this](CommandReply reply) { got.push_back(std::move(reply)); };
  }
  json only_json() const {
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(got.at(0).kind, CommandReply::Kind::json) << got.at(0).json;
    return json::parse(got.at(0).json);
  }
  std::string only_error() const {
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(got.at(0).kind, CommandReply::Kind::error);
    return json::parse(got.at(0).json).get<std::string>();
  }
};

// One state and one fake recognizer per test, a spawner whose bodies wait in `pending` until
// run_all, and a sink recording each reader and percent.
class TextRecognitionTest : public ::testing::Test {
 protected:
  TextRecognitionState state;
  std::shared_ptr<FakeRecognizer> recognizer = std::make_shared<FakeRecognizer>();
  testing::FakeThreadSpawner threads;
  Replies replies;
  std::vector<std::pair<std::string, int>> progress;
  ReadProgress progress_sink() {
    return [this](const std::string& reader, int percent) { progress.emplace_back(reader, percent); };
  }
};

// The fake reports lines of 13, 14 and 30 pixels on a 640x360 image, so scale 2 is chosen and each
// engine box is halved: {20, 40, 200, 30} becomes {10, 20, 100, 15}. Text is trimmed, and the
// blank line and the whitespace-only word are dropped. The dropped line's word "x" is still listed
// among all words, its box halved to {50, 50, 5, 5}.
TEST_F(TextRecognitionTest, AnswersOnTheReadingThreadWithTrimmedTextAndBoxesInImagePixels) {
  recognizer->result =
      platform::RecognizedText{" AWS_KEY=abc \n\n",
                               {{"AWS_KEY=abc\n",
                                 91.5,
                                 {20, 40, 200, 30},
                                 {{"AWS_KEY=abc ", 91.5, {20, 40, 200, 30}}, {"  ", 10, {0, 0, 2, 2}}}},
                                {" \n", 5, {0, 0, 4, 4}, {{"x", 40, {100, 100, 10, 10}}}}}};
  recognizer->progress_steps = {10, 60};
  state.recognize(recognizer, threads, grey_file(640, 360), replies.responder(), progress_sink());
  EXPECT_TRUE(replies.got.empty()) << "nothing is read on the calling thread";
  ASSERT_EQ(threads.pending.size(), 1u);
  threads.run_all();
  // Engine percents arrive as the engine gave them, tagged with the reader's name.
  EXPECT_EQ(progress, (std::vector<std::pair<std::string, int>>{{"reader-1", 10}, {"reader-1", 60}}));

  EXPECT_EQ(recognizer->scales, std::vector<uint32_t>{2});
  json word = {
      {"text", "AWS_KEY=abc"}, {"confidence", 91.5}, {"box", {{"x", 10}, {"y", 20}, {"width", 100}, {"height", 15}}}};
  json orphan = {{"text", "x"}, {"confidence", 40}, {"box", {{"x", 50}, {"y", 50}, {"width", 5}, {"height", 5}}}};
  EXPECT_EQ(replies.only_json(),
            json({{"text", "AWS_KEY=abc"},
                  {"lines", {{{"text", "AWS_KEY=abc"}, {"confidence", 91.5}, {"box", word["box"]}, {"words", {word}}}}},
                  {"words", {word, orphan}}}));
}

// Scale 2 is chosen when the median line height is under 20 and the doubled image fits the pixel
// budget. {13, 14, 30} has median 14 and doubles, while {24, 26, 12} has median 24 and stays at 1.
// At 2560x1440 the doubled 5120x2880 still fits, but one more column does not. With no lines
// found, the scale is 1.
TEST(ReadingScale, EnlargesSmallTextWithinThePixelBudget) {
  const struct {
    uint32_t width, height;
    std::vector<double> line_heights;
    uint32_t scale;
  } cases[] = {
      {1920, 1080, {13, 14, 30}, 2},                                              // the median line is small
      {1920, 1080, {24, 26, 12}, 1},                                              // the median line is large enough
      {1920, 1080, {19.9}, 2},       {1920, 1080, {20}, 1}, {1920, 1080, {}, 1},  // no text found
      {2560, 1440, {13}, 2},         {2561, 1440, {13}, 1},                       // twice its size is past the budget
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reading_scale(c.width, c.height, c.line_heights), c.scale)
        << c.width << "x" << c.height << " first line " << (c.line_heights.empty() ? 0 : c.line_heights[0]);
  }
}

// Each refusal comes before any thread is spawned. The cases are a malformed PGM, a body without a
// reader line, an empty name, a name with a space, a name one byte over kMaxReaderNameLength, and
// a reader line with no newline.
TEST_F(TextRecognitionTest, RefusesABadRequestAtOnceWithoutReading) {
  constexpr const char* kNoReader = "The request for text recognition names no reader.";
  const std::string long_name(kMaxReaderNameLength + 1, 'a');
  const struct {
    std::vector<uint8_t> body;
    const char* error;
  } cases[] = {
      {request("reader-1", {'P', '5', 'x'}), "The image for text recognition is not a grey PGM image."},
      {grey_copy(8, 8), kNoReader},
      {request("", grey_copy(8, 8)), kNoReader},
      {request("bad name", grey_copy(8, 8)), kNoReader},
      {request(long_name, grey_copy(8, 8)), kNoReader},
      {{'r', 'e', 'a', 'd', 'e', 'r', ' ', 'x'}, kNoReader},  // no end of line
  };
  for (const auto& c : cases) {
    Replies answer;
    state.recognize(recognizer, threads, c.body, answer.responder(), nullptr);
    EXPECT_TRUE(threads.pending.empty());
    EXPECT_EQ(answer.only_error(), c.error) << std::string(c.body.begin(), c.body.end()).substr(0, 30);
  }
}

// Bytes that are not a PGM go unparsed to decode_grey on the reading thread, with side and pixel
// limits, and the decoded image is what gets read. A decode error becomes the reply and the engine
// is not called, so `heights_read` keeps its single entry.
TEST_F(TextRecognitionTest, DecodesAnImageFileOnTheReadingThreadWithinTheWorkspaceLimits) {
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
  state.recognize(recognizer, threads, request("reader-1", png), replies.responder(), nullptr);
  EXPECT_TRUE(recognizer->decoded_files.empty()) << "nothing is decoded on the calling thread";
  threads.run_all();
  EXPECT_EQ(recognizer->decoded_files, std::vector<std::vector<uint8_t>>{png});
  EXPECT_EQ(recognizer->decode_limits.max_side, 32767u);
  EXPECT_EQ(recognizer->decode_limits.max_pixels, 67108864u);
  EXPECT_EQ(recognizer->heights_read, std::vector<uint32_t>{2}) << "the decoded image is read";
  EXPECT_EQ(replies.got.at(0).kind, CommandReply::Kind::json);

  Replies refused;
  recognizer->decoded = std::unexpected(std::string("The image for text recognition is too large."));
  state.recognize(recognizer, threads, request("reader-1", png), refused.responder(), nullptr);
  threads.run_all();
  EXPECT_EQ(refused.only_error(), "The image for text recognition is too large.");
  EXPECT_EQ(recognizer->heights_read.size(), 1u);
}

// At most kMaxReads reads may be outstanding. The extra request is refused at once, and once the
// queued ones have answered, a new one is accepted.
TEST_F(TextRecognitionTest, OnlyAFewReadsMayWait) {
  std::vector<Replies> answers(kMaxReads + 1);
  for (auto& answer : answers) state.recognize(recognizer, threads, grey_file(8, 8), answer.responder(), nullptr);
  EXPECT_EQ(threads.pending.size(), kMaxReads);
  EXPECT_EQ(answers.back().only_error(), "Text recognition is busy. Please try again.");
  threads.run_all();
  Replies next;
  state.recognize(recognizer, threads, grey_file(8, 8), next.responder(), nullptr);
  threads.run_all();
  EXPECT_EQ(next.got.at(0).kind, CommandReply::Kind::json) << "answered reads make room";
}

// Each progress call becomes one event to the named window, with the percent turned into a
// fraction: 42 becomes 0.42.
TEST(TextRecognitionProgress, ReachesTheCallingWindowAsTheEngineRecordsDo) {
  auto events = std::make_shared<testing::FakeEventEmitter>();
  progress_events(events, "main")("reader-7", 42);
  ASSERT_EQ(events->sent.size(), 1u);
  EXPECT_EQ(events->sent[0].target, "main");
  EXPECT_EQ(events->sent[0].event, "snapveil:text-recognition-progress");
  EXPECT_EQ(json::parse(events->sent[0].payload_json),
            json({{"reader", "reader-7"}, {"status", "recognizing text"}, {"progress", 0.42}}));
}

// An engine error is relayed as the reply. A null recognizer and a failing spawner are answered at
// once on the calling thread, the latter with the spawner's own error text.
TEST_F(TextRecognitionTest, EngineFailuresAndMissingPiecesEndWithTheirMessage) {
  recognizer->result = std::unexpected(std::string("The OCR engine could not start."));
  state.recognize(recognizer, threads, grey_file(8, 8), replies.responder(), nullptr);
  threads.run_all();
  EXPECT_EQ(replies.only_error(), "The OCR engine could not start.");

  Replies no_engine;
  state.recognize(nullptr, threads, grey_file(8, 8), no_engine.responder(), nullptr);
  EXPECT_EQ(no_engine.only_error(), "Text recognition is not available.");

  Replies no_thread;
  threads.fail = true;
  state.recognize(recognizer, threads, grey_file(8, 8), no_thread.responder(), nullptr);
  EXPECT_EQ(no_thread.only_error(), "Resource temporarily unavailable");
}

TEST_F(TextRecognitionTest, ACancelEndsReadsAskedForBeforeItButNotLaterOnes) {
  Replies waiting, running, later;
  state.recognize(recognizer, threads, grey_file(8, 8), running.responder(), nullptr);
  state.recognize(recognizer, threads, grey_file(8, 8), waiting.responder(), nullptr);
  // Both bodies are taken out of `pending` so each can be run alone; `clear` makes the moved-from
  // vector empty for later spawns.
  auto bodies = std::move(threads.pending);
  threads.pending.clear();

  // The first read is cancelled while the engine works on it.
  recognizer->during_read = [this] { state.cancel(std::nullopt); };
  bodies[0].second();
  EXPECT_EQ(recognizer->cancelled_after_read, true) << "the engine sees the cancel";
  // A cancelled read answers cancelled even though the fake's result was a success.
  EXPECT_EQ(running.only_error(), "OCR cancelled.");

  // The second never reaches the engine.
  recognizer->during_read = nullptr;
  bodies[1].second();
  EXPECT_EQ(recognizer->scales.size(), 1u);
  EXPECT_EQ(waiting.only_error(), "OCR cancelled.");

  state.recognize(recognizer, threads, grey_file(8, 8), later.responder(), nullptr);
  threads.run_all();
  EXPECT_EQ(later.got.at(0).kind, CommandReply::Kind::json);
}

// Only the first prepare spawns a thread; repeating it, or passing a null recognizer, spawns
// nothing more.
TEST_F(TextRecognitionTest, PreparesTheEngineOnItsOwnThreadOnce) {
  state.prepare(recognizer, threads);
  state.prepare(recognizer, threads);
  state.prepare(nullptr, threads);
  EXPECT_EQ(recognizer->prepared, 0) << "nothing is prepared on the calling thread";
  ASSERT_EQ(threads.pending.size(), 1u);
  threads.run_all();
  EXPECT_EQ(recognizer->prepared, 1);
}

// Prepare, read and release each run on a spawned thread in the order asked. The engine is let go
// after a read only when a release has come and no prepare followed it.
TEST_F(TextRecognitionTest, LetsTheEngineGoOnceNoImageIsOpenAfterTheReadsAskedFor) {
  using Steps = std::vector<std::string>;
  auto read = [&] { state.recognize(recognizer, threads, grey_file(8, 8), replies.responder(), nullptr); };
  auto steps_run = [&] {
    threads.run_all();
    // std::exchange returns the steps so far and empties the log for the next round.
    return std::exchange(recognizer->engine_steps, {});
  };
  state.prepare(recognizer, threads);
  read();
  state.release(recognizer, threads);
  EXPECT_EQ(steps_run(), (Steps{"prepare", "read", "release"})) << "the read asked for first ends first";
  read();
  EXPECT_EQ(steps_run(), (Steps{"read", "release"})) << "a read after the image closed leaves no engine";
  state.prepare(recognizer, threads);
  read();
  read();
  EXPECT_EQ(steps_run(), (Steps{"prepare", "read", "read"})) << "an opened image keeps it";
  state.release(recognizer, threads);
  EXPECT_EQ(recognizer->engine_steps, Steps{}) << "nothing is let go on the calling thread";
  EXPECT_EQ(steps_run(), (Steps{"release"}));
  state.release(nullptr, threads);
  EXPECT_TRUE(threads.pending.empty());
}

/** Reads until the read is cancelled, on the real thread the state starts. */
class ReadUntilCancelled : public platform::TextRecognizer {
 public:
  // Set when recognize starts, so the test knows a read is inside the engine. A promise can be
  // fulfilled only once, so this engine expects a single read to reach it.
  std::promise<void> entered;
  std::atomic<bool> reading = false;
  std::atomic<int> prepared = 0;

  std::expected<void, std::string> prepare() override {
    ++prepared;
    return {};
  }
  std::expected<platform::RecognizedText, std::string> recognize(const platform::GreyImage&,
                                                                 const platform::ScaleChoice&,
                                                                 const platform::CancelCheck& cancelled,
                                                                 const platform::ProgressReport&) override {
    reading = true;
    entered.set_value();
    while (!cancelled()) std::this_thread::yield();
    reading = false;
    return std::unexpected(std::string("stopped"));
  }
  std::expected<platform::GreyImage, std::string> decode_grey(std::span<const uint8_t>,
                                                              const platform::ImageLimits&) override {
    return std::unexpected(std::string("not used"));
  }
};

// One read spins in the engine and one waits. shut_down must cancel both, deliver both replies and
// drop every responder before it returns.
TEST(TextRecognitionShutdown, EndsRunningAndWaitingReadsBeforeItReturns) {
  TextRecognitionState state;
  SystemThreadSpawner threads;
  auto recognizer = std::make_shared<ReadUntilCancelled>();
  std::mutex mutex;
  std::vector<std::string> answers;
  // Stands for the page's reply object: it must be let go before shutdown returns.
  auto page_side = std::make_shared<int>(0);
  auto responder = [&] {
    // Each responder holds a copy of `page_side`, so its use count shows how many responders are
    // still alive.
    return [&, page_side](CommandReply reply) {
      std::lock_guard lock(mutex);
      answers.push_back(json::parse(reply.json).get<std::string>());
    };
  };
  state.recognize(recognizer, threads, grey_file(8, 8), responder(), nullptr);
  state.recognize(recognizer, threads, grey_file(8, 8), responder(), nullptr);
  // Waits until the first read is inside the engine, so shutdown has a running read to end.
  recognizer->entered.get_future().wait();

  state.shut_down();
  EXPECT_FALSE(recognizer->reading) << "the engine is let go";
  EXPECT_EQ(answers, (std::vector<std::string>{"OCR cancelled.", "OCR cancelled."}));
  EXPECT_EQ(page_side.use_count(), 1) << "no thread still holds a reply";

  // Nothing starts any more.
  state.prepare(recognizer, threads);
  Replies late;
  state.recognize(recognizer, threads, grey_file(8, 8), late.responder(), nullptr);
  EXPECT_EQ(late.only_error(), "OCR cancelled.");
  // A second shutdown is accepted, and the prepare asked for after the first never ran.
  state.shut_down();
  EXPECT_EQ(recognizer->prepared, 0);
}

/** Reads while `hold` is set until the read is cancelled; counts the reads begun. */
class HeldRead : public platform::TextRecognizer {
 public:
  // While set, each read spins until cancelled; once cleared, reads return an empty result at
  // once.
  std::atomic<bool> hold = true;
  std::atomic<int> begun = 0;

  std::expected<platform::RecognizedText, std::string> recognize(const platform::GreyImage&,
                                                                 const platform::ScaleChoice&,
                                                                 const platform::CancelCheck& cancelled,
                                                                 const platform::ProgressReport&) override {
    ++begun;
    while (hold && !cancelled()) std::this_thread::yield();
    return platform::RecognizedText{};
  }
  std::expected<platform::GreyImage, std::string> decode_grey(std::span<const uint8_t>,
                                                              const platform::ImageLimits&) override {
    return std::unexpected(std::string("not used"));
  }
};

/** Answers per reader, from any thread, with a wait for a number of them. */
class ReaderAnswers {
 public:
  // Error replies are stored as their message and successful ones as "read", under the reader they
  // were asked for.
  platform::CommandResponder to(const std::string& reader) {
    return [this, reader](CommandReply reply) {
      std::lock_guard lock(mutex_);
      got_[reader].push_back(reply.kind == CommandReply::Kind::error ? json::parse(reply.json).get<std::string>()
                                                                     : std::string("read"));
      changed_.notify_all();
    };
  }
  std::vector<std::string> wait_for(const std::string& reader, size_t count) {
    std::unique_lock lock(mutex_);
    // operator[] creates an empty list for a reader not yet answered, so waiting can begin before
    // any reply.
    changed_.wait(lock, [&] { return got_[reader].size() >= count; });
    return got_[reader];
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::vector<std::string>> got_;
};

TEST(TextRecognitionCancel, EndsAReadersReadsWhicheverReachesTheProgramFirst) {
  TextRecognitionState state;
  SystemThreadSpawner threads;
  auto recognizer = std::make_shared<HeldRead>();
  ReaderAnswers answers;

  // One scan's read runs and another waits behind it.
  state.recognize(recognizer, threads, grey_file(8, 8, "scan-1"), answers.to("scan-1"), nullptr);
  state.recognize(recognizer, threads, grey_file(8, 8, "scan-1"), answers.to("scan-1"), nullptr);
  while (recognizer->begun == 0) std::this_thread::yield();

  // The next scan's cancel comes before its read, which was still being uploaded.
  state.cancel("scan-2");
  // The state remembers a cancel for a reader with no read yet and ends that read when it arrives,
  // without touching scan-1's reads.
  state.recognize(recognizer, threads, grey_file(8, 8, "scan-2"), answers.to("scan-2"), nullptr);
  EXPECT_EQ(answers.wait_for("scan-2", 1), std::vector<std::string>{"OCR cancelled."});

  // Cancelling scan-1 ends both its running read and the one queued behind it.
  state.cancel("scan-1");
  EXPECT_EQ(answers.wait_for("scan-1", 2), (std::vector<std::string>{"OCR cancelled.", "OCR cancelled."}));
  EXPECT_EQ(recognizer->begun, 1) << "the waiting read never reached the engine";

  // A scan nobody cancelled is read.
  recognizer->hold = false;
  state.recognize(recognizer, threads, grey_file(8, 8, "scan-3"), answers.to("scan-3"), nullptr);
  EXPECT_EQ(answers.wait_for("scan-3", 1), std::vector<std::string>{"read"});
  state.shut_down();
}

// In these cases 1920x1080 and 2560x1440 are read whole, while larger images are cut into bands
// whose height shrinks as the width grows, down to 384 rows. Each band starts kBandOverlap rows
// before the previous one ends, and the last ends at the bottom row. Shares run from halfway
// across one overlap to halfway across the next, starting at 0 and ending at infinity, so each row
// falls in one share.
TEST(ReadingBands, CoverTallImagesWithOverlapsAndShareEveryRowOnce) {
  const struct {
    uint32_t width, height;
    size_t bands;
    uint32_t rows;
  } cases[] = {
      {1920, 1080, 1, 1080},   {2560, 1440, 1, 1440},  // read whole
      {1920, 20000, 12, 1920},                         // a scrolled page
      {8000, 6000, 18, 460},                           // a large photo
      {32767, 2048, 8, 384},                           // so wide that the bands keep their fewest rows
      {32767, 300, 1, 300},                            // wide but lower than a band
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto bands = reading_bands(c.width, c.height);
    ASSERT_EQ(bands.size(), c.bands);
    EXPECT_EQ(bands.front().rows, c.rows);
    EXPECT_EQ(bands.front().top, 0u);
    EXPECT_EQ(bands.front().keep_from, 0);
    EXPECT_EQ(bands.back().top + bands.back().rows, c.height);
    EXPECT_TRUE(std::isinf(bands.back().keep_to));
    for (size_t i = 1; i < bands.size(); ++i) {
      EXPECT_EQ(bands[i].top, bands[i - 1].top + bands[i - 1].rows - kBandOverlap) << "band " << i;
      EXPECT_EQ(bands[i].keep_from, bands[i - 1].keep_to) << "shares meet";
      EXPECT_EQ(bands[i].keep_from, bands[i].top + kBandOverlap / 2.0) << "halfway across the overlap";
    }
  }
}

/** Finds one line per band at a fixed place of the band, as a band's engine would. */
class LinePerBand : public platform::TextRecognizer {
 public:
  // Top of the reported line within the band's own rows; the line and its word are 20 rows tall.
  double line_top = 0;
  /** What the engine reports of each band: nothing where it finds no line to read. */
  std::vector<int> progress_steps{50, 100};
  std::vector<uint32_t> heights;
  std::expected<platform::RecognizedText, std::string> recognize(const platform::GreyImage& image,
                                                                 const platform::ScaleChoice&,
                                                                 const platform::CancelCheck&,
                                                                 const platform::ProgressReport& progress) override {
    heights.push_back(image.height);
    for (int step : progress_steps) progress(step);
    const auto band = std::to_string(heights.size());
    return platform::RecognizedText{
        "", {{"band " + band + "\n", 90, {5, line_top, 100, 20}, {{"band" + band, 90, {5, line_top, 40, 20}}}}}};
  }
  std::expected<platform::GreyImage, std::string> decode_grey(std::span<const uint8_t>,
                                                              const platform::ImageLimits&) override {
    return std::unexpected(std::string("not used"));
  }
};

// The 1920x4000 image needs three bands, the first two of 1920 rows. With the line at 10, its
// middle is row 20 of each band. In the first band that is past keep_from 0, so the line is kept.
// In the later bands it lies before their keep_from, so those copies are dropped and the joined
// text holds only band 1's line.
TEST(ReadingBands, KeepEachLineFromTheBandWhoseShareHoldsItsMiddleInImagePixels) {
  const platform::GreyImage tall{1920, 4000, std::vector<uint8_t>(size_t{1920} * 4000, 255)};
  const auto bands = reading_bands(tall.width, tall.height);
  ASSERT_EQ(bands.size(), 3u);
  std::vector<int> percents;
  // Near the top of each band: the first band keeps its line, the later ones find it in their overlap.
  LinePerBand recognizer;
  recognizer.line_top = 10;
  auto top = read_in_bands(
      recognizer, tall, [] { return false; }, [&](int p) { percents.push_back(p); });
  ASSERT_TRUE(top);
  EXPECT_EQ(recognizer.heights, (std::vector<uint32_t>{1920, 1920, bands[2].rows}));
  ASSERT_EQ(top->lines.size(), 1u);
  EXPECT_EQ(top->lines[0].text, "band 1\n");
  EXPECT_EQ(top->text, "band 1\n");
  // Each band's 50 and 100 are spread over a third of the range and truncated. After a leading 0,
  // band 1 gives 16 and 33, band 2 gives 50 and 66, and band 3 gives 83 and 100.
  EXPECT_EQ(percents, (std::vector<int>{0, 16, 33, 50, 66, 83, 100}));

  // Past the overlap each band keeps its own, moved down to the image's rows.
  LinePerBand lower;
  // A line middle at row 210 lies inside each band's share, so every band keeps its line, shifted
  // down by the band's top.
  lower.line_top = 200;
  auto kept = read_in_bands(
      lower, tall, [] { return false; }, nullptr);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->lines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(kept->lines[i].box.y, bands[i].top + 200.0);
    EXPECT_EQ(kept->lines[i].words.at(0).box.y, bands[i].top + 200.0);
  }
  EXPECT_EQ(kept->text, "band 1\nband 2\nband 3\n");
}

// With no engine reports, progress moves at each band's end: 0, then 33, 66 and 100 for three
// bands.
TEST(ReadingBands, ReportProgressAsEachBandIsReadWhenTheEngineReportsNothing) {
  const platform::GreyImage tall{1920, 4000, std::vector<uint8_t>(size_t{1920} * 4000, 255)};
  LinePerBand blank;
  blank.progress_steps = {};
  std::vector<int> percents;
  ASSERT_TRUE(read_in_bands(
      blank, tall, [] { return false; }, [&](int p) { percents.push_back(p); }));
  EXPECT_EQ(percents, (std::vector<int>{0, 33, 66, 100}));
}

}  // namespace
}  // namespace snapveil::text_recognition
