/*
 * Checks the colour names against the table they are loaded from, the marker for unknown names,
 * adding colours, and the gradient. The map is shared by the whole process, so added names outlive
 * their test, and the case that depends on the first lookup runs in a child process.
 */
#include "app/osggui/named_colours.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/osggui/colour_table.h"

namespace marquelle::app::osggui {
namespace {

// Written out again because the implementation keeps its own constant in an unnamed namespace.
const osg::Vec4 kMarker(0.9f, 0.1f, 0.9f, 0.2f);

void expectColour(const osg::Vec4& expected, const osg::Vec4& actual) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(expected[i], actual[i], 1e-6) << "component " << i;
}

TEST(NamedColours, AreTheX11NamesInLowerCaseSingleWords) {
  std::vector<std::string> names;
  for (const ColourRow* row = kColourTable; std::strcmp(row->name, "_last") != 0; ++row) {
    names.push_back(row->name);
    const osg::Vec4 colour = getNamedColour(row->name);
    EXPECT_NEAR(row->red, colour.r(), 1e-6) << row->name;
    EXPECT_NEAR(row->green, colour.g(), 1e-6) << row->name;
    EXPECT_NEAR(row->blue, colour.b(), 1e-6) << row->name;
    EXPECT_EQ(1.0f, colour.a()) << row->name;
    // The last entry of names is the row just pushed, so each name is searched for a space or a
    // capital.
    EXPECT_EQ(std::string::npos, names.back().find_first_of(" ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  }
  // Asserted, since the ranges below take three names from the front and seven from the back.
  ASSERT_EQ(657u, names.size());
  EXPECT_EQ((std::vector<std::string>{"snow", "ghostwhite", "whitesmoke"}),
            std::vector<std::string>(names.begin(), names.begin() + 3));
  EXPECT_EQ((std::vector<std::string>{"darkgrey", "darkgray", "darkblue", "darkcyan",
                                      "darkmagenta", "darkred", "lightgreen"}),
            std::vector<std::string>(names.end() - 7, names.end()));
  expectColour(osg::Vec4(0.745098f, 0.745098f, 0.745098f, 1), getNamedColour("gray"));
  expectColour(getNamedColour("gray"), getNamedColour(std::string("grey")));
  expectColour(osg::Vec4(1, 0.647059f, 0, 1), getNamedColour("orange"));
  expectColour(osg::Vec4(1, 0, 0, 1), getNamedColour("red"));
  expectColour(osg::Vec4(0, 0, 0, 1), getNamedColour("gray0"));
  expectColour(osg::Vec4(1, 1, 1, 1), getNamedColour("grey100"));
}

TEST(NamedColours, AnUnknownNameGivesTranslucentMagenta) {
  // These miss by case, by being the table's end mark, by a space, or by not being in the table.
  for (const char* name : {"Red", "_last", "", "light green", "debianred"}) {
    SCOPED_TRACE(name);
    expectColour(kMarker, getNamedColour(name));
  }
  expectColour(kMarker, getNamedColour(static_cast<const char*>(nullptr)));
}

TEST(NamedColours, AddedNamesAreKnownFromThenOn) {
  const osg::Vec4 teal(0, 0.5f, 0.5f, 0.75f);
  EXPECT_TRUE(addNamedColour("marquelle teal", teal));
  // False means the name was known, not that the call was refused: the halved colour, alpha
  // included, is what the next lookup returns.
  EXPECT_FALSE(addNamedColour(std::string("marquelle teal"), teal * 0.5f));
  expectColour(teal * 0.5f, getNamedColour("marquelle teal"));
  EXPECT_FALSE(addNamedColour(static_cast<const char*>(nullptr), teal));
}

TEST(NamedColours, TheTableWinsOverANameAddedBeforeTheFirstLookup) {
  // In a process of its own: the table loads at the first lookup of the process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only if the add reported a new name and the lookup then gave the
  // table's red instead of the added blue.
  EXPECT_EXIT(
      {
        const bool added = addNamedColour("red", osg::Vec4(0, 0, 1, 1));
        const osg::Vec4 red = getNamedColour("red");
        std::exit(added && red == osg::Vec4(1, 0, 0, 1) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(InterpolateColour, RunsLinearlyFromTheFirstToTheLastColour) {
  const osg::Vec4 black(0, 0, 0, 1);
  const osg::Vec4 white(1, 1, 1, 1);
  expectColour(black, interpolateColour(black, white, 0, 3));
  expectColour(osg::Vec4(0.5f, 0.5f, 0.5f, 1), interpolateColour(black, white, 1, 3));
  expectColour(white, interpolateColour(black, white, 2, 3));
  // Index 1 of 5 weighs the first colour 3/4 and the last 1/4: blue 0.75, red 0.25, and alpha 0.25
  // from 0 and 1.
  expectColour(osg::Vec4(0.25f, 0, 0.75f, 0.25f),
               interpolateColour(osg::Vec4(0, 0, 1, 0), osg::Vec4(1, 0, 0, 1), 1, 5));
  // One colour cannot be a gradient: it is the first.
  expectColour(white, interpolateColour(white, black, 0, 1));
}

}  // namespace
}  // namespace marquelle::app::osggui
