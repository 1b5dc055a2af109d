#pragma once

// The reader of state-machine definitions. A definition is XML: any root element (by convention
// "fsm", whose text names the machine), "state" elements whose own text is the state's name, and
// inside each state its "transition" elements, with the attributes "event" and "next" and, as
// optional text, the name of an action. Only "state" and "transition" elements are looked at, at
// any depth.
//
// The text is parsed twice: the first pass collects the state names, so that states take the
// first token numbers in the order of the definition; the second builds the transition table and
// adds the names of events, next states and actions to the tokens where they first appear.
//
// A reader lives for one read, on the thread that calls it; it fills the machine's token list and
// table, which it does not own.

#include <stack>
#include <string>
#include <utility>
#include <vector>

#include <boost/core/noncopyable.hpp>

#include "core/fsm/fsm_impl.h"
#include "core/xml/parser.h"

namespace marquelle::core::fsm {

class XmlDefinitionReader {
 public:
  XmlDefinitionReader(std::vector<std::string>& tokens, TransitionTable& transitions);

  // Empties the tokens and the table and reads the definition into them. On failure returns
  // false with the parser's message in errorMessage; what was read before the failure stays.
  bool read(const std::string& definition, std::string& errorMessage);

  // The token number of a name, appending a new name: -1 for an empty one.
  int addToken(const std::string& name);

 private:
  friend class XmlHandlerPass;
  friend class XmlHandlerPass1;
  friend class XmlHandlerPass2;

  struct OpenElement {
    std::string mName;
    std::string mText;
  };

  std::vector<std::string>& mTokens;
  TransitionTable& mTransitions;
  std::vector<Transition> mCurrentTransitions;
  Transition mCurrentTransition;
  std::stack<OpenElement> mElements;
};

// What both passes share: the reader whose state they work on, and the character data, which
// both append to the text of the innermost open element.
class XmlHandlerPass : public xml::Parser::ElementHandler, private boost::noncopyable {
 public:
  explicit XmlHandlerPass(XmlDefinitionReader* reader) : mReader(reader) {}
  void characterData(const std::string& text) override;

 protected:
  XmlDefinitionReader* mReader;
};

// Collects the state names.
class XmlHandlerPass1 : public XmlHandlerPass {
 public:
  using XmlHandlerPass::XmlHandlerPass;
  bool startElement(int depth, const std::string& name, const xml::Parser::Attributes& attributes,
                    const std::string& position, std::string& errorMessage) override;
  bool endElement(int depth, const std::string& name, const std::string& position,
                  std::string& errorMessage) override;
};

// Builds the transition table.
class XmlHandlerPass2 : public XmlHandlerPass {
 public:
  using XmlHandlerPass::XmlHandlerPass;
  bool startElement(int depth, const std::string& name, const xml::Parser::Attributes& attributes,
                    const std::string& position, std::string& errorMessage) override;
  bool endElement(int depth, const std::string& name, const std::string& position,
                  std::string& errorMessage) override;
};

}  // namespace marquelle::core::fsm
