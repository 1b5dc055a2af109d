/*
 * Checks how a subject keeps its command prototypes and announces changes, and what a named
 * subject adds to that. The list tests start from a Subject, whose constructor stores a, b and c,
 * change the list and compare the joined names that are left, so both content and order are
 * checked. Extended puts a fourth prototype behind the stored ones through the virtual access
 * methods. Several tests are tables of cases with a trace that tells which row failed. The signal
 * tests write what a subject emits into a log and compare the whole text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "app/framework/base_subject.h"
#include "app/framework/named_subject.h"
#include "app/framework/rename_cmd.h"
#include "testing/scripted_command.h"
#include "testing/signal_log.h"

namespace {

using marquelle::app::framework::BaseSubject;
using marquelle::app::framework::Command;
using marquelle::app::framework::NamedSubject;
using marquelle::app::framework::RenameCmd;
using marquelle::testing::ScriptedCommand;

// A subject with three prototypes a, b, c.
struct Subject : BaseSubject {
  // The list keeps clones, so temporaries are enough here; a pointer to one of these objects would
  // never be found in the list.
  Subject() {
    for (const char* n : {"a", "b", "c"}) addCommand(ScriptedCommand(n, this, {}));
  }
  // Goes through the virtual count and access, so on an Extended it would give "a,b,c,extra".
  QString names() const {
    QStringList list;
    for (int i = 0; i < commandCount(); ++i) list << command(i).name();
    return list.join(",");
  }
};

// Adds a prototype of its own by overriding the count and the access.
struct Extended : Subject {
  int commandCount() const override { return Subject::commandCount() + 1; }
  // With three stored prototypes, index 3 is the extra one. Any other index goes to the base,
  // which throws for -1 and 4 as it would without the extra entry.
  Command& command(int index) const override {
    // The access is const but hands out a mutable command, as the base's signature demands.
    if (index == Subject::commandCount()) return const_cast<ScriptedCommand&>(extra);
    return Subject::command(index);
  }
  ScriptedCommand extra{"extra", nullptr, {}};
};

// Turns the outcome into text, so that throwing and passing indexes fit in one table. An exception
// that is not a std::logic_error escapes and fails the test.
std::string indexFailure(const BaseSubject& subject, int index) {
  try {
    subject.command(index);
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "nothing thrown";
}

TEST(BaseSubject, CommandIndexOutsideTheListThrows) {
  Subject subject;
  Extended extended;
  // Index 3 tells the two apart: it is one past the end of Subject, whose last is 2, and the last
  // of Extended.
  struct Case {
    const BaseSubject* subject;
    int index;
    const char* result;
  } cases[] = {
      {&subject, -1, "BaseSubject invalid command index"},
      {&subject, 3, "BaseSubject invalid command index"},
      {&subject, 2, "nothing thrown"},
      {&extended, 4, "BaseSubject invalid command index"},
      {&extended, 3, "nothing thrown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(c.result, indexFailure(*c.subject, c.index));
  }
  EXPECT_EQ(QString("extra"), extended.command(3).name());
}

TEST(BaseSubject, AddCommandStoresIndependentClones) {
  BaseSubject subject;
  ScriptedCommand prototype("p", nullptr, {});
  subject.addCommand(prototype);
  subject.addCommand(prototype);
  ASSERT_EQ(2, subject.commandCount());
  EXPECT_NE(&prototype, &subject.command(0));
  EXPECT_NE(&subject.command(0), &subject.command(1));
  // A state set on one clone must reach neither the other clone nor the object they were copied
  // from.
  subject.command(0).setState(Command::Executed);
  EXPECT_EQ(Command::Ready, subject.command(1).getState());
  EXPECT_EQ(Command::Ready, prototype.getState());
}

TEST(BaseSubject, RemoveCommandFindsOnlyTheStoredObject) {
  Subject subject;
  // Has the same name as a stored prototype, so a search by name instead of by address would
  // wrongly remove b.
  ScriptedCommand outsider("b", nullptr, {});
  EXPECT_FALSE(subject.removeCommand(&outsider));
  EXPECT_FALSE(subject.removeCommand(nullptr));
  EXPECT_EQ(QString("a,b,c"), subject.names());
  EXPECT_TRUE(subject.removeCommand(&subject.command(1)));
  EXPECT_EQ(QString("a,c"), subject.names());
}

TEST(BaseSubject, RemoveCommandsKeepsTheOrderOfTheRest) {
  struct Case {
    const char* what;
    std::function<bool(const Command&)> predicate;
    const char* left;
  } cases[] = {
      {"none match", [](const Command&) { return false; }, "a,b,c"},
      {"middle", [](const Command& c) { return c.name() == "b"; }, "a,c"},
      {"ends", [](const Command& c) { return c.name() != "b"; }, "b"},
      {"all", [](const Command&) { return true; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each row, since a removal would otherwise shorten the list the next row
    // starts from.
    Subject subject;
    subject.removeCommands(c.predicate);
    EXPECT_EQ(QString(c.left), subject.names());
  }
}

// Calling an empty std::function throws, so nothing happens while the list is empty and the
// predicate is not called.
TEST(BaseSubject, EmptyPredicateThrowsOnceThereIsAnEntry) {
  BaseSubject empty;
  EXPECT_NO_THROW(empty.removeCommands({}));
  EXPECT_EQ(nullptr, empty.findCommand({}));
  Subject subject;
  EXPECT_THROW(subject.removeCommands({}), std::bad_function_call);
  EXPECT_THROW(subject.findCommand({}), std::bad_function_call);
  // The failed removal must leave the list whole.
  EXPECT_EQ(3, subject.commandCount());
}

TEST(BaseSubject, FindCommandGivesTheFirstMatch) {
  Subject subject;
  // Both b and c satisfy the condition; the address of entry 1 shows that the search stops at the
  // first.
  EXPECT_EQ(&subject.command(1), subject.findCommand([](const Command& c) { return c.name() >= "b"; }));
  EXPECT_EQ(nullptr, subject.findCommand([](const Command& c) { return c.name() == "z"; }));
  subject.clearCommands();
  EXPECT_EQ(0, subject.commandCount());
}

TEST(BaseSubject, NotificationsAndEnablement) {
  BaseSubject subject;
  BaseSubject chained;
  // The check asked of one subject is passed on by the other, so the log at the far end proves the
  // whole chain.
  QObject::connect(&subject, &BaseSubject::checkEnablement, &chained,
                   &BaseSubject::propagateEnablementCheck);
  marquelle::testing::SignalLog log;
  const BaseSubject* seen = nullptr;
  log.watch(&subject, &BaseSubject::subjectChanged, "changed", [&](const BaseSubject& s, bool undone) {
    seen = &s;
    return marquelle::testing::describeArgument(undone);
  });
  log.watch(&chained, &BaseSubject::checkEnablement, "chained.checkEnablement");
  subject.notifyChanged();
  subject.notifyUndone();
  subject.propagateEnablementCheck();
  EXPECT_EQ("changed(false) changed(true) chained.checkEnablement()", log.text());
  EXPECT_EQ(&subject, seen);
  EXPECT_FALSE(subject.isBusy());
}

TEST(NamedSubject, RenamePrototypeComesFirst) {
  NamedSubject subject("Project", "a");
  ASSERT_EQ(1, subject.commandCount());
  auto* rename = dynamic_cast<RenameCmd*>(&subject.command(0));
  // Asserted, not just expected, because the lines below use the pointer.
  ASSERT_NE(nullptr, rename);
  EXPECT_EQ(QString("Rename Project"), rename->name());
  EXPECT_EQ(QString("a"), rename->getSubjectName());
  EXPECT_EQ(Command::Ready, rename->getState());
}

TEST(NamedSubject, NamesWithAndWithoutTheTypeName) {
  // With the type name included, "Project:" is taken out wherever it stands and put once in front
  // for display: "x Project:y" has the plain name "x y" and shows as "Project:x y". The match is
  // case-sensitive, so "project:d" stays whole. Without it the text passes through unchanged.
  struct Case {
    bool includesTypeName;
    const char* set;
    const char* plain;
    const char* shown;
  } cases[] = {
      {true, "a", "a", "Project:a"},
      {true, "Project:b", "b", "Project:b"},
      {true, "x Project:y", "x y", "Project:x y"},
      {true, "Project:Project:c", "c", "Project:c"},
      {true, "project:d", "project:d", "Project:project:d"},
      {false, "Project:b", "Project:b", "Project:b"},
      {false, "a:b:c", "a:b:c", "a:b:c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    NamedSubject subject("Project", "first");
    subject.setNameIncludesTypeName(c.includesTypeName);
    subject.setName(c.set);
    EXPECT_EQ(QString(c.plain), subject.getPlainName());
    EXPECT_EQ(QString(c.shown), subject.name());
    EXPECT_EQ(QString("Project"), subject.typeName());
  }
}

TEST(NamedSubject, TypeNameAloneNamesTheSubject) {
  NamedSubject subject("Root");
  EXPECT_EQ(QString("Root"), subject.name());
  marquelle::testing::SignalLog log;
  // Only whether the signal fires matters, so its arguments are left out of the log.
  log.watch(&subject, &BaseSubject::subjectChanged, "changed",
            [](const BaseSubject&, bool) { return QString(); });
  subject.setName("other");
  EXPECT_EQ("", log.text()) << "setName announces nothing by itself";
}

}  // namespace
