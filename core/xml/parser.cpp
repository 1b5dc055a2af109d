/*
 * Drives expat and turns its C callbacks into calls on an ElementHandler. Both parse methods first
 * reset the expat instance, then push bytes through feed, where expat calls onStart, onEnd and
 * onCharacters before XML_Parse returns. A handler's refusal is kept in mRefused and its reason in
 * mErrorMessage, and feed turns these or expat's own error into the caller's message. Parser
 * itself only forwards to ParserImpl, so that users of the header need not include expat.
 */
#include "core/xml/parser.h"

#include <cstring>

#include <expat.h>

namespace marquelle::core::xml {
namespace {

constexpr std::size_t kLineBuffer = 1024;

std::string rightTrimmed(const char* text, std::size_t length) {
  while (length > 0) {
    const char c = text[length - 1];
    if (c != ' ' && c != '\n' && c != '\t') break;
    --length;
  }
  return std::string(text, length);
}

std::string rightTrimmed(const char* text) { return rightTrimmed(text, std::strlen(text)); }

}  // namespace

// The state of one parser: its expat instance and what a parse has seen so far.
class ParserImpl {
 public:
  // XML_ParserCreate returns null when memory runs out. The constructor does not report this;
  // reset does, at the next parse.
  explicit ParserImpl(Parser::ElementHandler* handler)
      : mHandler(handler), mParser(XML_ParserCreate(nullptr)) {}
  ~ParserImpl() {
    if (mParser) XML_ParserFree(mParser);
  }
  ParserImpl(const ParserImpl&) = delete;
  ParserImpl& operator=(const ParserImpl&) = delete;

  void setHandler(Parser::ElementHandler* handler) { mHandler = handler; }

  std::string getPosition() const {
    if (!mParser) return "line 0 column 0";
    return "line " + std::to_string(XML_GetCurrentLineNumber(mParser)) + " column " +
           std::to_string(XML_GetCurrentColumnNumber(mParser));
  }

  bool parseText(const std::string& text, std::string& errorMessage) {
    if (!reset(errorMessage)) return false;
    return feed(text.data(), text.size(), true, errorMessage);
  }

  bool parseStream(std::istream& in, std::string& errorMessage) {
    if (!reset(errorMessage)) return false;
    // getline stores at most 1,023 characters and a terminator here, so there is room for the line
    // feed put back below.
    char line[kLineBuffer + 1];
    for (;;) {
      in.getline(line, kLineBuffer);
      // A last line without a line feed sets only the end-of-file flag and is still fed; the next
      // getline then fails. The empty final feed tells expat that the text is over, which is when
      // an element left open becomes an error.
      if (in.fail() || in.bad()) return feed("", 0, true, errorMessage);
      std::size_t length = std::strlen(line);
      // getline drops the line feed, and expat needs it to count lines and to keep words on two
      // lines apart. It overwrites the terminator, which is fine because feed goes by length.
      line[length++] = '\n';
      if (!feed(line, length, false, errorMessage)) return false;
    }
  }

 private:
  bool reset(std::string& errorMessage) {
    mErrorMessage.clear();
    mDepth = 0;
    if (!mParser || XML_ParserReset(mParser, nullptr) != XML_TRUE) {
      errorMessage = "XML Parser error : out of memory at line 0 column 0";
      return false;
    }
    // XML_ParserReset clears the user data and the callbacks, so they must be set again before
    // each parse.
    XML_SetUserData(mParser, this);
    XML_SetElementHandler(mParser, &ParserImpl::onStart, &ParserImpl::onEnd);
    XML_SetCharacterDataHandler(mParser, &ParserImpl::onCharacters);
    return true;
  }

  bool feed(const char* bytes, std::size_t length, bool final, std::string& errorMessage) {
    mRefused = false;
    // expat takes an int length; lines are short, and a whole text beyond 2 GiB goes in parts.
    constexpr std::size_t kChunk = 1u << 30;
    XML_Status status = XML_STATUS_OK;
    // Runs once even for length 0, because the final call must reach expat without any bytes.
    do {
      const std::size_t piece = length > kChunk ? kChunk : length;
      // Only the last piece of the last feed is final: a text of kChunk + 5 bytes goes as kChunk
      // bytes, not final, then 5 bytes, final.
      const bool last = final && piece == length;
      status = XML_Parse(mParser, bytes, static_cast<int>(piece), last ? XML_TRUE : XML_FALSE);
      bytes += piece;
      length -= piece;
    } while (status == XML_STATUS_OK && !mRefused && length > 0);
    if (status == XML_STATUS_OK && !mRefused) return true;
    errorMessage = "XML Parser error : " + reason() + " at " + getPosition();
    return false;
  }

  std::string reason() const {
    // The handler's words win over expat's, even if they were written by an earlier callback that
    // did not refuse.
    if (!mErrorMessage.empty()) return mErrorMessage;
    const XML_Error code = XML_GetErrorCode(mParser);
    // A refusal after which expat finished without an error of its own.
    if (code == XML_ERROR_NONE) return "element refused";
    const XML_LChar* text = XML_ErrorString(code);
    return text ? text : "unknown error";
  }

  // Called from inside a callback. XML_FALSE makes the stop permanent, but expat may still deliver
  // a pending end tag, so the flag records the refusal whatever status XML_Parse returns.
  void refuse() {
    mRefused = true;
    XML_StopParser(mParser, XML_FALSE);
  }

  static void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* self = static_cast<ParserImpl*>(data);
    if (self->mHandler) {
      Parser::Attributes pairs;
      // expat passes names and values in turn, closed by a null pointer.
      for (const XML_Char** a = attributes; a && a[0] && a[1]; a += 2) {
        pairs.emplace_back(rightTrimmed(a[0]), rightTrimmed(a[1]));
      }
      const std::string position = self->getPosition();
      // The handler writes into mErrorMessage, not the caller's string, so a successful parse
      // leaves the latter alone.
      if (!self->mHandler->startElement(self->mDepth, rightTrimmed(name), pairs, position,
                                        self->mErrorMessage)) {
        self->refuse();
      }
    }
    // Counted up after the start callback and down before the end callback, so both tags of an
    // element report the same depth, 0 for the root. This happens without a handler too.
    ++self->mDepth;
  }

  static void onEnd(void* data, const XML_Char* name) {
    auto* self = static_cast<ParserImpl*>(data);
    --self->mDepth;
    if (!self->mHandler) return;
    const std::string trimmed = rightTrimmed(name);
    if (trimmed.empty()) return;
    const std::string position = self->getPosition();
    if (!self->mHandler->endElement(self->mDepth, trimmed, position, self->mErrorMessage)) {
      self->refuse();
    }
  }

  static void onCharacters(void* data, const XML_Char* text, int length) {
    auto* self = static_cast<ParserImpl*>(data);
    if (!self->mHandler || length <= 0) return;
    // expat may deliver one run of text in several pieces. Each is trimmed by itself, and those
    // left empty, such as indentation, are not reported.
    const std::string trimmed = rightTrimmed(text, static_cast<std::size_t>(length));
    if (!trimmed.empty()) self->mHandler->characterData(trimmed);
  }

  Parser::ElementHandler* mHandler;
  XML_Parser mParser;
  int mDepth = 0;
  // Cleared by reset but not by feed, so it lasts across all the lines of a stream.
  std::string mErrorMessage;
  bool mRefused = false;
};

Parser::Parser(ElementHandler* handler) : mImpl(std::make_unique<ParserImpl>(handler)) {}

// Defined here, where ParserImpl is complete, because unique_ptr needs the full type to delete it.
Parser::~Parser() = default;

bool Parser::parse(const std::string& text, std::string& errorMessage) {
  return mImpl->parseText(text, errorMessage);
}

bool Parser::parse(std::istream& in, std::string& errorMessage) {
  return mImpl->parseStream(in, errorMessage);
}

std::string Parser::getPosition() const { return mImpl->getPosition(); }

void Parser::setHandler(ElementHandler* handler) { mImpl->setHandler(handler); }

std::string Parser::getAttribute(const std::string& name, const Attributes& attributes) {
  for (const auto& [key, value] : attributes) {
    if (key == name) return value;
  }
  return std::string();
}

}  // namespace marquelle::core::xml
