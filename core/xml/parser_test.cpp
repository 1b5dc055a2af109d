/*
 * Runs small XML texts through Parser and compares the callbacks and error messages with what is
 * expected. Recorder, the handler in most tests, turns each callback into a line of text, so a
 * whole parse can be checked as one list, and its string members make it refuse an element or
 * leave a note. Tests that care only about syntax pass a null handler. Some wording comes from
 * expat itself, so those checks depend on its error texts.
 */
#include "core/xml/parser.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace marquelle::core::xml {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Records every callback as one line of text; can refuse the start tag of a named element.
class Recorder : public Parser::ElementHandler {
 public:
  bool startElement(int depth, const std::string& name, const Parser::Attributes& attributes,
                    const std::string& position, std::string& errorMessage) override {
    std::string line = "start " + name + " " + std::to_string(depth);
    for (const auto& [key, value] : attributes) line += " " + key + "=[" + value + "]";
    // Recorded before the refusal is decided, so a refused start tag still appears in events.
    events.push_back(line);
    positions.push_back(position);
    // refuseAt is empty by default, and since no element has an empty name, nothing is refused
    // then.
    if (name == refuseAt) {
      // With an empty refusal the message stays unwritten, which lets a test see the reason the
      // parser finds by itself.
      if (!refusal.empty()) errorMessage = refusal;
      return false;
    }
    if (!noteWithoutRefusing.empty()) errorMessage = noteWithoutRefusing;
    return true;
  }
  bool endElement(int depth, const std::string& name, const std::string&,
                  std::string&) override {
    events.push_back("end " + name + " " + std::to_string(depth));
    return true;
  }
  void characterData(const std::string& text) override { events.push_back("text [" + text + "]"); }

  // Events pile up over several parses with the same recorder until a test clears them.
  std::vector<std::string> events;
  std::vector<std::string> positions;
  std::string refuseAt;
  std::string refusal;
  std::string noteWithoutRefusing;
};

TEST(Parser, ReportsDepthsAndTrimmedAttributes) {
  Recorder recorder;
  Parser parser(&recorder);
  // A value set beforehand shows that success does not even clear the message.
  std::string error = "untouched";
  ASSERT_TRUE(parser.parse("<a><b x=\"1 \"/></a>", error));
  EXPECT_EQ("untouched", error);
  EXPECT_EQ((std::vector<std::string>{"start a 0", "start b 1 x=[1]", "end b 1", "end a 0"}),
            recorder.events);
  // Positions point at the opening bracket of the tag: "<a>" fills columns 0 to 2, so "<b" starts
  // at column 3.
  EXPECT_EQ("line 1 column 0", recorder.positions[0]);
  EXPECT_EQ("line 1 column 3", recorder.positions[1]);
}

TEST(Parser, CharacterDataIsRightTrimmedAndBlankPiecesDropped) {
  Recorder recorder;
  Parser parser(&recorder);
  std::string error;
  ASSERT_TRUE(parser.parse("<s>  Ready  </s>", error));
  // White space around the child element yields no text events. The second parse on the same
  // parser also starts again at depth 0.
  ASSERT_TRUE(parser.parse("<s>\n \t \n<t/>\t</s>", error));
  EXPECT_EQ((std::vector<std::string>{"start s 0", "text [  Ready]", "end s 0", "start s 0",
                                      "start t 1", "end t 1", "end s 0"}),
            recorder.events);
}

TEST(Parser, ErrorsNameTheReasonAndThePosition) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // The empty text covers the final call without bytes: expat must still be told that the input is
  // over to report the missing element.
  const Case cases[] = {
      {"", "no element found"},
      {"<a><b></a>", "mismatched tag"},
      {"<a>&</a>", "not well-formed (invalid token)"},
      {"<a>", "no element found"},
      {"\x01\x02\xff garbage", "not well-formed (invalid token)"},
  };
  for (const Case& c : cases) {
    Parser parser(nullptr);  // syntax errors are found without a handler too
    std::string error;
    EXPECT_FALSE(parser.parse(c.text, error)) << c.text;
    const std::string head = std::string("XML Parser error : ") + c.reason + " at ";
    EXPECT_THAT(error, StartsWith(head)) << c.text;
    // The min keeps substr from throwing when the message is shorter than the expected head; the
    // match then fails as an ordinary test failure.
    EXPECT_THAT(error.substr(std::min(head.size(), error.size())),
                MatchesRegex("line [0-9]+ column [0-9]+"))
        << c.text;
  }
}

TEST(Parser, RefusalByTheHandler) {
  const std::string text = "<fsm><state>Ready<transition event=\"e\" next=\"n\"/></state></fsm>";
  {
    Recorder recorder;
    recorder.refuseAt = "transition";
    Parser parser(&recorder);
    std::string error;
    EXPECT_FALSE(parser.parse(text, error));
    // No reason was given, so expat's own text for a stopped parse is used.
    EXPECT_THAT(error, StartsWith("XML Parser error : parsing aborted at line 1 column "));
    // expat reads no further than the refused tag (an empty tag still reports its end).
    EXPECT_THAT(recorder.events, ::testing::Not(::testing::Contains("end state 1")));
  }
  {
    Recorder recorder;
    recorder.refuseAt = "transition";
    recorder.refusal = "transition refused";
    Parser parser(&recorder);
    std::string error;
    EXPECT_FALSE(parser.parse(text, error));
    EXPECT_THAT(error, StartsWith("XML Parser error : transition refused at line 1 column "));
  }
  {
    // A note written without refusing stands as the reason of a later syntax error.
    Recorder recorder;
    recorder.noteWithoutRefusing = "noted";
    Parser parser(&recorder);
    std::string error;
    // expat alone would say "mismatched tag" here, but the stored note takes its place.
    EXPECT_FALSE(parser.parse("<a><b></a>", error));
    EXPECT_THAT(error, StartsWith("XML Parser error : noted at "));
  }
  {
    // A refusal that expat finishes without an error of its own still fails the parse.
    Recorder recorder;
    recorder.refuseAt = "a";
    Parser parser(&recorder);
    std::string error;
    EXPECT_FALSE(parser.parse("<a/>", error));
    // Checks only the common head, so the test holds whether or not expat reports the stop as an
    // error.
    EXPECT_THAT(error, StartsWith("XML Parser error : "));
  }
}

TEST(Parser, StreamGivesTheSameCallbacksAsTheString) {
  // Covers what line-by-line feeding could disturb: a declaration, indented text, nested tags, a
  // comment and a last line without a line feed.
  const std::string text =
      "<?xml version=\"1.0\"?>\n<fsm>Machine\n  <state>\n    Ready\n"
      "    <transition event=\"start\" next=\"Starting\">create_thread</transition>\n"
      "  </state>\n<!-- a comment -->\n</fsm>";
  Recorder fromString, fromStream;
  std::string error;
  ASSERT_TRUE(Parser(&fromString).parse(text, error)) << error;
  std::istringstream in(text);
  ASSERT_TRUE(Parser(&fromStream).parse(in, error)) << error;
  EXPECT_EQ(fromString.events, fromStream.events);
  // The line feed before the word is not part of this event, while the indentation stays because
  // only the right side is trimmed.
  EXPECT_THAT(fromString.events, ::testing::Contains("text [    Ready]"));
}

TEST(Parser, StreamLinesOfTheBufferSize) {
  // The longest line that getline accepts with a limit of 1,024, which includes the terminator: 3
  // + 1,016 + 4 = 1,023.
  const std::string fits(1023 - 7, 'x');  // "<a>" + text + "</a>" is 1023 characters
  {
    std::istringstream in("<a>" + fits + "</a>\n");
    Recorder recorder;
    std::string error;
    EXPECT_TRUE(Parser(&recorder).parse(in, error)) << error;
    // Event 0 is the start tag, so the text comes second, in one piece and uncut.
    EXPECT_EQ("text [" + fits + "]", recorder.events[1]);
  }
  {
    // A line of 1,024 characters ends the reading with the root element still open.
    std::istringstream in("<a>\n" + std::string(1024, 'y') + "\n</a>\n");
    std::string error;
    EXPECT_FALSE(Parser(nullptr).parse(in, error));
    EXPECT_THAT(error, HasSubstr("no element found"));
  }
  {
    // ... and is harmless once the root element is closed.
    std::istringstream in("<a/>\n" + std::string(2000, ' ') + "\n");
    std::string error;
    EXPECT_TRUE(Parser(nullptr).parse(in, error)) << error;
  }
}

TEST(Parser, EveryParseStartsAfresh) {
  Recorder recorder;
  recorder.refuseAt = "bad";
  Parser parser(&recorder);
  std::string error;
  // Leaves the parser stopped in the middle of a text, with a depth above 0; the next parse fails
  // with elements still open. Neither may leak into the third.
  EXPECT_FALSE(parser.parse("<a><bad/>", error));
  EXPECT_FALSE(parser.parse("<a><b>", error));
  recorder.events.clear();
  // Needed because a successful parse would leave the message of the failed one in place.
  error.clear();
  EXPECT_TRUE(parser.parse("<root><child/></root>", error));
  EXPECT_EQ("", error);
  EXPECT_EQ("start root 0", recorder.events.front());
  EXPECT_EQ("end root 0", recorder.events.back());
}

TEST(Parser, SetHandlerRedirectsTheCallbacks) {
  Recorder first, second;
  Parser parser(&first);
  std::string error;
  parser.setHandler(&second);
  ASSERT_TRUE(parser.parse("<a/>", error));
  // The handler given to the constructor gets nothing once it is replaced before the parse.
  EXPECT_TRUE(first.events.empty());
  // An empty tag still makes two events, its start and its end.
  EXPECT_EQ(2u, second.events.size());
}

TEST(Parser, GetAttributeTakesTheFirstExactMatch) {
  const Parser::Attributes attributes = {{"event", "start"}, {"Next", "x"}, {"event", "other"}};
  EXPECT_EQ("start", Parser::getAttribute("event", attributes));
  // Names are compared with their case, so "Next" does not answer for "next". A missing name gives
  // an empty string, just as an attribute with an empty value would.
  EXPECT_EQ("", Parser::getAttribute("next", attributes));
  EXPECT_EQ("", Parser::getAttribute("event", {}));
}

}  // namespace
}  // namespace marquelle::core::xml
