/*
 * Checks the reader on short definitions: how names are numbered, which transitions reach which
 * row, and what remains after a failed read. The helper read() runs one reader over one definition
 * and returns tokens, table, message and result together, so a test can look at partial results as
 * well. The last test goes through a whole machine to its printout.
 */
#include "core/fsm/xml_definition_reader.h"

#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace marquelle::core::fsm {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Owns the containers, since the reader only refers to them.
struct Read {
  std::vector<std::string> tokens;
  TransitionTable table;
  std::string error;
  bool ok = false;
};

Read read(const std::string& definition) {
  Read r;
  XmlDefinitionReader reader(r.tokens, r.table);
  r.ok = reader.read(definition, r.error);
  return r;
}

// The first pass numbers A 0 and B 1; the second adds e1 2, act 3, e2 4 and C 5. C has a token but
// no row, as no state element bears its name.
TEST(XmlDefinitionReader, StatesComeFirstThenNamesWhereTheyFirstAppear) {
  const Read r = read(
      "<machine>M <state>A <transition event=\"e1\" next=\"B\">act</transition> "
      "<transition event=\"e2\" next=\"C\"/></state> <state>B <transition event=\"e1\" "
      "next=\"A\">act</transition></state></machine>");
  ASSERT_TRUE(r.ok) << r.error;
  // The root's name does not matter; C is named only as a next state.
  EXPECT_THAT(r.tokens, ElementsAre("A", "B", "e1", "act", "e2", "C"));
  ASSERT_EQ(2u, r.table.size());
  EXPECT_EQ((std::vector<Transition>{{2, 1, 3}, {4, 5, -1}}), r.table[0]);
  EXPECT_EQ((std::vector<Transition>{{2, 0, 3}}), r.table[1]);
}

// Leading spaces stay, while the line break before the name and the blanks and line break after it
// are not part of the expected token.
TEST(XmlDefinitionReader, LeadingBlanksBelongToTheName) {
  const Read r = read("<fsm><state> Spaced</state><state>\n    Indented\n  </state></fsm>");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_THAT(r.tokens, ElementsAre(" Spaced", "    Indented"));
  EXPECT_EQ(2u, r.table.size());
}

// The reader does not look for duplicates; both entries stay in the order of the definition.
TEST(XmlDefinitionReader, TwoTransitionsForOneEventBothEnterTheRow) {
  const Read r = read(
      "<fsm><state>A<transition event=\"e\" next=\"A\">first</transition>"
      "<transition event=\"e\" next=\"A\">second</transition></state></fsm>");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(1u, r.table.size());
  EXPECT_EQ(2u, r.table[0].size());
}

// A missing attribute and an empty one end alike: the name gets number -1 and the handler stops
// the parser.
TEST(XmlDefinitionReader, ATransitionWithoutEventOrNextStopsTheRead) {
  for (const char* transition :
       {"<transition event=\"e\"/>", "<transition next=\"A\"/>",
           "<transition event=\"\" next=\"A\"/>"}) {
    const Read r = read(std::string("<fsm><state>A") + transition + "</state></fsm>");
    EXPECT_FALSE(r.ok) << transition;
    EXPECT_THAT(r.error, StartsWith("XML Parser error : parsing aborted at line 1 column "));
  }
  // The first pass adds A, the second adds "e" and then finds no next state.
  const Read r = read("<fsm><state>A<transition event=\"e\"/></state></fsm>");
  EXPECT_THAT(r.tokens, ElementsAre("A", "e")) << "the valid name was added before the stop";
}

// The end tag of A comes before the mismatch, that of B is never reached, so only A is a token.
// The table is filled in the second pass, which does not run.
TEST(XmlDefinitionReader, MalformedTextFailsInTheFirstPass) {
  const Read r = read("<fsm><state>A</state><state>B<transition event=\"e\" next=\"A\"></fsm>");
  EXPECT_FALSE(r.ok);
  EXPECT_THAT(r.error, StartsWith("XML Parser error : mismatched tag at "));
  EXPECT_THAT(r.tokens, ElementsAre("A"));
  EXPECT_TRUE(r.table.empty());
}

// The start of A clears the early transition, and the late one comes after A's row was stored,
// with no later state to take it.
TEST(XmlDefinitionReader, TransitionsOutsideStatesAreDropped) {
  const Read r = read(
      "<fsm><transition event=\"early\" next=\"A\"/><state>A</state>"
      "<transition event=\"late\" next=\"A\"/></fsm>");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(1u, r.table.size());
  EXPECT_TRUE(r.table[0].empty());
}

// Starts from a filled list to show that existing names are found and not appended again.
TEST(XmlDefinitionReader, AddTokenNumbersNames) {
  std::vector<std::string> tokens{"A"};
  TransitionTable table;
  XmlDefinitionReader reader(tokens, table);
  EXPECT_EQ(-1, reader.addToken(""));
  EXPECT_EQ(0, reader.addToken("A"));
  EXPECT_EQ(1, reader.addToken("B"));
  EXPECT_EQ(1, reader.addToken("B"));
}

// Quiet keeps its empty row, so Loud is still state 1 although only Loud has a line under the
// transitions.
TEST(XmlDefinitionReader, AStateWithoutTransitionsIsLeftOutOfThePrintout) {
  auto fsm = createFsm(nullptr);
  ASSERT_TRUE(fsm->loadFromXml(
      "<fsm><state>Quiet</state>"
      "<state>Loud<transition event=\"e\" next=\"Quiet\"/></state></fsm>"));
  std::ostringstream out;
  fsm->print(out);
  EXPECT_EQ(
      "Defined tokens :\n\"Quiet\"[0]\n\"Loud\"[1]\n\"e\"[2]\n{\nQuiet,\nLoud,\ne,\n}\n"
      "Transitions :\nLoud , e[2] , Quiet[0] , no action defined\n",
      out.str());
}

}  // namespace
}  // namespace marquelle::core::fsm
