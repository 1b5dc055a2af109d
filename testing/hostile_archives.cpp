/*
 * Builds small node trees and strings, writes them as archives, and feeds arbitrary bytes to three
 * readers to see how each takes them. Each read runs inside attempt, which turns a return value or
 * an exception into a ReadOutcome. unsoundness drives the three reads and compares the count of
 * live ProbeNode instances before and after, which works because the outcomes hold text and no
 * nodes.
 */
#include "testing/hostile_archives.h"

#include <exception>
#include <memory>
#include <sstream>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>

#include "app/framework/node.h"
#include "app/framework/node_clipboard.h"
#include "app/framework/node_serialization.h"
#include "app/framework/qstring_serialization.h"
#include "core/archive/xml_input_archive.h"

namespace marquelle::testing {

// A node kind that counts its live instances, so that a failed read can be seen to leave none.
class ProbeNode : public app::framework::Node {
 public:
  ProbeNode() : Node("Probe") { ++sAlive; }
  explicit ProbeNode(const QString& name) : Node("Probe", name) { ++sAlive; }
  ~ProbeNode() override { --sAlive; }

  // A plain counter without a lock, so nodes must be made and destroyed on one thread.
  static inline int sAlive = 0;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int /*version*/) {
    // XML archives need a name for what they store, hence make_nvp. base_object also registers the
    // link between ProbeNode and Node, which saving and loading through a base pointer relies on.
    archive& boost::serialization::make_nvp("Node", boost::serialization::base_object<Node>(*this));
  }
};

}  // namespace marquelle::testing

// Ties the type to the name written into archives, so that a ProbeNode stored through a pointer to
// its base is created as a ProbeNode when read back. The macro has to stand outside the
// namespaces.
BOOST_CLASS_EXPORT_GUID(marquelle::testing::ProbeNode, "ProbeNode")

namespace marquelle::testing {

namespace {

using app::framework::BaseNode;
using app::framework::BaseNodePtr;
using boost::serialization::make_nvp;

std::shared_ptr<ProbeNode> probe(const QString& name) { return std::make_shared<ProbeNode>(name); }

template <class T>
std::string writeWhole(const char* element, const T& value) {
  std::ostringstream out;
  {
    // The archive writes its closing tags when it is destroyed, so its scope must end before the
    // text is taken from the stream.
    boost::archive::xml_oarchive archive(out);
    archive << make_nvp(element, value);
  }
  return out.str();
}

// Runs the read and tells how it went; an exception of no kind the program throws is reported
// as such, so that the check can tell it from a refusal.
template <class Read>
ReadOutcome attempt(Read read) {
  ReadOutcome outcome;
  try {
    outcome.message = read();
    outcome.read = true;
  } catch (const boost::archive::archive_exception& e) {
    outcome.message = e.what();
  } catch (const std::exception& e) {
    outcome.message = e.what();
  } catch (...) {
    outcome.message = "<an exception of no known kind>";
  }
  return outcome;
}

}  // namespace

BaseNodePtr makeProbeTree() {
  auto top = probe(QString::fromUtf8("Hafen \u2013 Morgen"));
  auto a = probe("a");
  a->addChild(probe("c"));
  top->addChild(a);
  top->addChild(probe("b"));
  return top;
}

int liveProbeNodes() { return ProbeNode::sAlive; }

// Depth first, with brackets only where there are children: the probe tree gives "Hafen –
// Morgen(a(c),b)".
std::string describeTree(const BaseNode& node) {
  std::string text = node.name().toStdString();
  if (node.childCount() == 0) return text;
  text += "(";
  for (int i = 0; i < node.childCount(); ++i) {
    if (i > 0) text += ",";
    text += describeTree(*node.child(i));
  }
  return text + ")";
}

std::string realNodeCopy() {
  app::framework::registerNodeClipboard();
  const BaseNodePtr tree = makeProbeTree();
  const QByteArray text = app::framework::writeNodeCopy(*tree).toLatin1();
  return std::string(text.constData(), static_cast<std::size_t>(text.size()));
}

std::string realProjectFile() {
  const BaseNodePtr tree = makeProbeTree();
  // A project's top is written as the root of what is read: without a parent link.
  tree->setTreatAsRoot(true);
  // Stored through a pointer to the base, so that the archive records the node's real type along
  // with its contents.
  const BaseNode* top = tree.get();
  return writeWhole("Project", top);
}

QString realString() { return QString::fromUtf8("Hafen \u2013 M\u00f6we \U0001F41F"); }

std::string realStringArchive() { return writeWhole("String", realString()); }

ReadOutcomes readEverywhere(const std::string& bytes) {
  ReadOutcomes outcomes;
  outcomes.copy = attempt([&] {
    // Latin-1 maps each byte to one character, so any input, valid UTF-8 or not, reaches the
    // reader unchanged.
    const BaseNodePtr node = app::framework::readNodeCopy(
        QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // A null result is turned into an exception so that it counts as a refusal with a message; the
    // project reader below instead reports null as a successful read of "null".
    if (!node) throw std::runtime_error("no node copy");
    return describeTree(*node);
  });
  outcomes.project = attempt([&] {
    std::istringstream in(bytes);
    core::archive::XmlInputArchive archive(in);
    const BaseNodePtr node = app::framework::readNode(archive, "Project");
    return node ? describeTree(*node) : std::string("null");
  });
  outcomes.string = attempt([&] {
    std::istringstream in(bytes);
    core::archive::XmlInputArchive archive(in);
    QString text;
    archive >> make_nvp("String", text);
    return text.toStdString();
  });
  return outcomes;
}

std::string unsoundness(const std::string& bytes, ReadOutcomes* read) {
  // Taken before the reads, so trees the caller still holds do not count as left over.
  const int before = liveProbeNodes();
  const ReadOutcomes outcomes = readEverywhere(bytes);
  if (read != nullptr) *read = outcomes;
  std::string problems;
  const struct {
    const char* reader;
    const ReadOutcome& outcome;
  } readers[] = {
      {"copy", outcomes.copy}, {"project", outcomes.project}, {"string", outcomes.string}};
  for (const auto& r : readers) {
    if (!r.outcome.read && r.outcome.message.empty())
      problems += std::string(r.reader) + ": refused without a message; ";
    if (!r.outcome.read && r.outcome.message == "<an exception of no known kind>")
      problems += std::string(r.reader) + ": " + r.outcome.message + "; ";
  }
  // The trees that were read died inside their attempts, so any difference here comes from the
  // reads themselves.
  if (liveProbeNodes() != before)
    problems += std::to_string(liveProbeNodes() - before) + " probe nodes left alive; ";
  return problems;
}

}  // namespace marquelle::testing
