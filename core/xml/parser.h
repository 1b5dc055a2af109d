#pragma once

// Parser: runs an XML text, given as a string or read from a stream, through expat and reports
// each start tag, end tag and piece of character data to an ElementHandler, with the element's
// nesting depth and its position in the text. Every failure, a syntax error found by expat or a
// refusal by the handler, becomes one message that names the position. It builds no document
// tree: what the elements mean is the handler's business.
//
// Thread safety: none inside. Each parser owns its own expat instance, so different parsers may
// run on different threads; one parser must not be used by two threads at once.

#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace marquelle::core::xml {

class ParserImpl;

class Parser {
 public:
  // Attribute (name, value) pairs in the order of the text.
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  // Receives the callbacks of a parse, only from inside parse(). Names, attribute values and
  // character data arrive right-trimmed of spaces, newlines and tabs, as UTF-8. position is the
  // place where expat reports the callback; a handler that refuses the text (returns false)
  // should write its reason into errorMessage.
  class ElementHandler {
   public:
    virtual ~ElementHandler() = default;
    virtual bool startElement(int depth, const std::string& name, const Attributes& attributes,
                              const std::string& position, std::string& errorMessage) = 0;
    virtual bool endElement(int depth, const std::string& name, const std::string& position,
                            std::string& errorMessage) = 0;
    virtual void characterData(const std::string& text) = 0;
  };

  // The handler is not owned and may be null: the parser then only checks the syntax.
  explicit Parser(ElementHandler* handler);
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Parses a whole text. On failure assigns "XML Parser error : <reason> at line L column C" to
  // errorMessage and returns false; on success leaves errorMessage untouched.
  bool parse(const std::string& text, std::string& errorMessage);

  // The same, reading the stream line by line through a buffer of 1,024 characters: a line of
  // 1,024 characters or more ends the reading, as does the end of the stream or a read error.
  bool parse(std::istream& in, std::string& errorMessage);

  // "line L column C" of the current point of the text (lines from 1, columns from 0).
  std::string getPosition() const;

  // Replaces the handler for the following parses.
  void setHandler(ElementHandler* handler);

  // The value of the first attribute with exactly this name; empty when there is none.
  static std::string getAttribute(const std::string& name, const Attributes& attributes);

 private:
  std::unique_ptr<ParserImpl> mImpl;
};

}  // namespace marquelle::core::xml
