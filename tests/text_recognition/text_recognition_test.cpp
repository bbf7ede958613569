#include "text_recognition/text_recognition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_scheduling.h"
#include "text_recognition/reading_scale.h"

namespace snapveil::text_recognition {
namespace {

using nlohmann::json;
using platform::CommandReply;

/** Finds lines of fixed heights and gives a fixed result at the chosen scale; can run a step mid-read. */
class FakeRecognizer : public platform::TextRecognizer {
 public:
  std::vector<double> line_heights{13, 14, 30};
  std::expected<platform::RecognizedText, std::string> result = platform::RecognizedText{};
  std::function<void()> during_read;
  std::vector<uint32_t> scales;
  std::optional<bool> cancelled_after_read;
  int prepared = 0;

  std::expected<void, std::string> prepare() override {
    ++prepared;
    return {};
  }

  std::expected<platform::RecognizedText, std::string> recognize(const platform::GreyImage&,
                                                                 const platform::ScaleChoice& choose,
                                                                 const platform::CancelCheck& cancelled) override {
    scales.push_back(choose(line_heights));
    if (during_read) during_read();
    cancelled_after_read = cancelled();
    if (result) result->scale = scales.back();
    return result;
  }
};

std::vector<uint8_t> grey_file(uint32_t width, uint32_t height) {
  std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<uint8_t> file(header.begin(), header.end());
  file.resize(file.size() + size_t{width} * height, 200);
  return file;
}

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

class TextRecognitionTest : public ::testing::Test {
 protected:
  TextRecognitionState state;
  std::shared_ptr<FakeRecognizer> recognizer = std::make_shared<FakeRecognizer>();
  testing::FakeThreadSpawner threads;
  Replies replies;
};

TEST_F(TextRecognitionTest, AnswersOnTheReadingThreadWithTrimmedTextAndBoxesInImagePixels) {
  recognizer->result =
      platform::RecognizedText{" AWS_KEY=abc \n\n",
                               {{"AWS_KEY=abc\n",
                                 91.5,
                                 {20, 40, 200, 30},
                                 {{"AWS_KEY=abc ", 91.5, {20, 40, 200, 30}}, {"  ", 10, {0, 0, 2, 2}}}},
                                {" \n", 5, {0, 0, 4, 4}, {{"x", 40, {100, 100, 10, 10}}}}}};
  state.recognize(recognizer, threads, grey_file(640, 360), replies.responder());
  EXPECT_TRUE(replies.got.empty()) << "nothing is read on the calling thread";
  ASSERT_EQ(threads.pending.size(), 1u);
  threads.run_all();

  EXPECT_EQ(recognizer->scales, std::vector<uint32_t>{2});
  json word = {
      {"text", "AWS_KEY=abc"}, {"confidence", 91.5}, {"box", {{"x", 10}, {"y", 20}, {"width", 100}, {"height", 15}}}};
  json orphan = {{"text", "x"}, {"confidence", 40}, {"box", {{"x", 50}, {"y", 50}, {"width", 5}, {"height", 5}}}};
  EXPECT_EQ(replies.only_json(),
            json({{"text", "AWS_KEY=abc"},
                  {"lines", {{{"text", "AWS_KEY=abc"}, {"confidence", 91.5}, {"box", word["box"]}, {"words", {word}}}}},
                  {"words", {word, orphan}}}));
}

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

TEST_F(TextRecognitionTest, RefusesABadImageAtOnceWithoutReading) {
  state.recognize(recognizer, threads, {'P', '6'}, replies.responder());
  EXPECT_TRUE(threads.pending.empty());
  EXPECT_EQ(replies.only_error(), "The image for text recognition is not a grey PGM image.");
}

TEST_F(TextRecognitionTest, EngineFailuresAndMissingPiecesEndWithTheirMessage) {
  recognizer->result = std::unexpected(std::string("The OCR engine could not start."));
  state.recognize(recognizer, threads, grey_file(8, 8), replies.responder());
  threads.run_all();
  EXPECT_EQ(replies.only_error(), "The OCR engine could not start.");

  Replies no_engine;
  state.recognize(nullptr, threads, grey_file(8, 8), no_engine.responder());
  EXPECT_EQ(no_engine.only_error(), "Text recognition is not available.");

  Replies no_thread;
  threads.fail = true;
  state.recognize(recognizer, threads, grey_file(8, 8), no_thread.responder());
  EXPECT_EQ(no_thread.only_error(), "Resource temporarily unavailable");
}

TEST_F(TextRecognitionTest, ACancelEndsReadsAskedForBeforeItButNotLaterOnes) {
  Replies waiting, running, later;
  state.recognize(recognizer, threads, grey_file(8, 8), running.responder());
  state.recognize(recognizer, threads, grey_file(8, 8), waiting.responder());
  auto bodies = std::move(threads.pending);
  threads.pending.clear();

  // The first read is cancelled while the engine works on it.
  recognizer->during_read = [this] { state.cancel(); };
  bodies[0].second();
  EXPECT_EQ(recognizer->cancelled_after_read, true) << "the engine sees the cancel";
  EXPECT_EQ(running.only_error(), "OCR cancelled.");

  // The second never reaches the engine.
  recognizer->during_read = nullptr;
  bodies[1].second();
  EXPECT_EQ(recognizer->scales.size(), 1u);
  EXPECT_EQ(waiting.only_error(), "OCR cancelled.");

  state.recognize(recognizer, threads, grey_file(8, 8), later.responder());
  threads.run_all();
  EXPECT_EQ(later.got.at(0).kind, CommandReply::Kind::json);
}

TEST_F(TextRecognitionTest, PreparesTheEngineOnItsOwnThreadOnce) {
  state.prepare(recognizer, threads);
  state.prepare(recognizer, threads);
  state.prepare(nullptr, threads);
  EXPECT_EQ(recognizer->prepared, 0) << "nothing is prepared on the calling thread";
  ASSERT_EQ(threads.pending.size(), 1u);
  threads.run_all();
  EXPECT_EQ(recognizer->prepared, 1);
}

/** Reads until the read is cancelled, on the real thread the state starts. */
class ReadUntilCancelled : public platform::TextRecognizer {
 public:
  std::promise<void> entered;
  std::atomic<bool> reading = false;
  std::atomic<int> prepared = 0;

  std::expected<void, std::string> prepare() override {
    ++prepared;
    return {};
  }
  std::expected<platform::RecognizedText, std::string> recognize(const platform::GreyImage&,
                                                                 const platform::ScaleChoice&,
                                                                 const platform::CancelCheck& cancelled) override {
    reading = true;
    entered.set_value();
    while (!cancelled()) std::this_thread::yield();
    reading = false;
    return std::unexpected(std::string("stopped"));
  }
};

TEST(TextRecognitionShutdown, EndsRunningAndWaitingReadsBeforeItReturns) {
  TextRecognitionState state;
  SystemThreadSpawner threads;
  auto recognizer = std::make_shared<ReadUntilCancelled>();
  std::mutex mutex;
  std::vector<std::string> answers;
  // Stands for the page's reply object: it must be let go before shutdown returns.
  auto page_side = std::make_shared<int>(0);
  auto responder = [&] {
    return [&, page_side](CommandReply reply) {
      std::lock_guard lock(mutex);
      answers.push_back(json::parse(reply.json).get<std::string>());
    };
  };
  state.recognize(recognizer, threads, grey_file(8, 8), responder());
  state.recognize(recognizer, threads, grey_file(8, 8), responder());
  recognizer->entered.get_future().wait();

  state.shut_down();
  EXPECT_FALSE(recognizer->reading) << "the engine is let go";
  EXPECT_EQ(answers, (std::vector<std::string>{"OCR cancelled.", "OCR cancelled."}));
  EXPECT_EQ(page_side.use_count(), 1) << "no thread still holds a reply";

  // Nothing starts any more.
  state.prepare(recognizer, threads);
  Replies late;
  state.recognize(recognizer, threads, grey_file(8, 8), late.responder());
  EXPECT_EQ(late.only_error(), "OCR cancelled.");
  state.shut_down();
  EXPECT_EQ(recognizer->prepared, 0);
}

}  // namespace
}  // namespace snapveil::text_recognition
