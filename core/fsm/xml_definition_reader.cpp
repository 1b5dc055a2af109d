/*
 * Fills the token list and the transition table from an XML definition by running the parser twice
 * over the same text. Both handlers keep the open elements on the reader's stack: a start tag
 * pushes one, character data is appended to the top, and the end tag uses the gathered text and
 * pops it. The first pass must succeed before the second begins, since rows and references rely on
 * the state numbers it hands out.
 */
#include "core/fsm/xml_definition_reader.h"

#include <algorithm>

namespace marquelle::core::fsm {
XmlDefinitionReader::XmlDefinitionReader(std::vector<std::string>& tokens,
                                         TransitionTable& transitions)
    : mTokens(tokens), mTransitions(transitions) {}

bool XmlDefinitionReader::read(const std::string& definition, std::string& errorMessage) {
  mTokens.clear();
  mTransitions.clear();
  {
    XmlHandlerPass1 pass1(this);
    xml::Parser parser(&pass1);
    if (!parser.parse(definition, errorMessage)) return false;
  }
  // The second pass starts from an empty stack, whatever the first one did with it.
  mElements = std::stack<OpenElement>();
  XmlHandlerPass2 pass2(this);
  xml::Parser parser(&pass2);
  return parser.parse(definition, errorMessage);
}

// A linear search, so a name keeps the number of its first appearance: with Idle and Busy present,
// "Busy" gives 1 and a new name gives 2.
int XmlDefinitionReader::addToken(const std::string& name) {
  if (name.empty()) return -1;
  const auto found = std::find(mTokens.begin(), mTokens.end(), name);
  if (found != mTokens.end()) return static_cast<int>(found - mTokens.begin());
  mTokens.push_back(name);
  return static_cast<int>(mTokens.size()) - 1;
}

void XmlHandlerPass::characterData(const std::string& text) {
  // Appended, because a state's text arrives in pieces around its transitions. Text outside any
  // element is dropped.
  if (!mReader->mElements.empty()) mReader->mElements.top().mText += text;
}

bool XmlHandlerPass1::startElement(int, const std::string& name, const xml::Parser::Attributes&,
                                   const std::string&, std::string&) {
  mReader->mElements.push({name, std::string()});
  return true;
}

bool XmlHandlerPass1::endElement(int, const std::string&, const std::string&, std::string&) {
  auto& elements = mReader->mElements;
  if (elements.empty()) return true;
  // The name is taken at the end tag, as the text is complete only then.
  if (elements.top().mName == "state") {
    mReader->addToken(elements.top().mText);
  }
  elements.pop();
  return true;
}

bool XmlHandlerPass2::startElement(int, const std::string& name,
                                   const xml::Parser::Attributes& attributes, const std::string&,
                                   std::string&) {
  mReader->mElements.push({name, std::string()});
  if (name == "state") {
    // Also discards transitions that were read outside a state.
    mReader->mCurrentTransitions.clear();
  } else if (name == "transition") {
    Transition& t = mReader->mCurrentTransition;
    t.mEvent = mReader->addToken(xml::Parser::getAttribute("event", attributes));
    t.mNext = mReader->addToken(xml::Parser::getAttribute("next", attributes));
    // Both names are added before this check, so a valid event stays in the tokens even when a
    // missing next state stops the parse.
    return t.mEvent >= 0 && t.mNext >= 0;
  }
  return true;
}

bool XmlHandlerPass2::endElement(int, const std::string&, const std::string&, std::string&) {
  auto& elements = mReader->mElements;
  if (elements.empty()) return true;
  const auto& top = elements.top();
  if (top.mName == "state") {
    // One row per state element, in the order in which the first pass numbered them. Row and token
    // numbers agree as long as the state names are distinct and not empty.
    mReader->mTransitions.push_back(mReader->mCurrentTransitions);
  } else if (top.mName == "transition") {
    // Without text this is -1, meaning no action.
    mReader->mCurrentTransition.mAction = mReader->addToken(top.mText);
    mReader->mCurrentTransitions.push_back(mReader->mCurrentTransition);
  }
  elements.pop();
  return true;
}

}  // namespace marquelle::core::fsm
