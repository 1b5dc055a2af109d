#include "app/framework/node_clipboard.h"

#include <algorithm>
#include <sstream>
#include <string>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/extended_type_info_typeid.hpp>
#include <boost/serialization/singleton.hpp>
#include <boost/serialization/version.hpp>

#include "app/framework/serialization_base_guard.h"

namespace marquelle::app::framework {

namespace {

// The clipboard record. Written only by value as the top element, so it needs no export key.
struct NodeCopy {
  BaseNode* mNode = nullptr;
  bool mTreatAsRoot = false;

  template <class Archive>
  void serialize(Archive& archive, unsigned int version) {
    // The archive library accepts newer class versions by itself: refuse them here.
    if (version > 0)
      throw boost::archive::archive_exception(
          boost::archive::archive_exception::unsupported_class_version, "NodeCopy");
    archive& BOOST_SERIALIZATION_NVP(mTreatAsRoot);
    archive& BOOST_SERIALIZATION_NVP(mNode);
  }
};

// Appended before reading: the written text lacks it, and without it the input archive's
// destructor fails on the missing end of the text.
const char* const kClosingRoot = "\n</boost_serialization>\n";

// The deepest nesting of elements in the text: opening tags count one down, closing tags one up;
// declarations, comments and empty elements leave the depth as it is.
int elementDepth(const QString& text) {
  int depth = 0;
  int deepest = 0;
  const int size = text.size();
  for (int i = 0; i < size; ++i) {
    if (text[i] != QLatin1Char('<') || i + 1 == size) continue;
    const QChar next = text[i + 1];
    if (next == QLatin1Char('/')) {
      --depth;
    } else if (next != QLatin1Char('?') && next != QLatin1Char('!')) {
      const int end = text.indexOf(QLatin1Char('>'), i + 1);
      if (end < 0) break;
      if (text[end - 1] != QLatin1Char('/')) deepest = std::max(deepest, ++depth);
      i = end;
    }
  }
  return deepest;
}

// Whether the class identities of the text are as the archive library writes them: each new class
// takes the next number from 0 (a null pointer writes -1), and a reference names a class already
// introduced. The library's reader trusts them and dereferences a null class record for a new
// class out of sequence.
bool classIdsInSequence(const QString& text) {
  static const QRegularExpression classId(
      QStringLiteral("\\sclass_id(_reference)?=\"(-?[0-9]{1,9})\""));
  int next = 0;
  for (auto it = classId.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const int id = match.captured(2).toInt();
    if (match.capturedLength(1) > 0) {
      if (id < 0 || id >= next) return false;
    } else if (id == next) {
      ++next;
    } else if (id != -1) {
      return false;
    }
  }
  return true;
}

// Whether the object identities of the text are as the archive library writes them: each new
// object takes the next number from 0 and a reference names an object already read. The library's
// reader takes a reference to an unknown number for a new object and leaks it when reading fails.
bool objectIdsInSequence(const QString& text) {
  static const QRegularExpression objectId(
      QStringLiteral("\\sobject_id(_reference)?=\"_([0-9]{1,9})\""));
  int next = 0;
  for (auto it = objectId.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const int id = match.captured(2).toInt();
    if (match.capturedLength(1) > 0) {
      if (id >= next) return false;
    } else if (id == next) {
      ++next;
    } else {
      return false;
    }
  }
  return true;
}

// Whether every collection count could be met by the text: the reader sizes a collection by its
// count before reading the items, so a huge count would allocate memory the text never fills.
bool countsPlausible(const QString& text) {
  static const QRegularExpression count(QStringLiteral("<count>\\s*([^<]*)</count>"));
  const qlonglong limit = text.size() / 16;  // an item takes more text than this
  for (auto it = count.globalMatch(text); it.hasNext();) {
    bool ok = false;
    const qlonglong value = it.next().captured(1).trimmed().toLongLong(&ok);
    if (ok && value > limit) return false;
  }
  return true;
}

}  // namespace

}  // namespace marquelle::app::framework

BOOST_CLASS_VERSION(marquelle::app::framework::NodeCopy, 0)

namespace marquelle::app::framework {

QClipboard* nodeClipboard() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return QGuiApplication::clipboard();
}

QString writeNodeCopy(BaseNode& node) {
  const bool treatedAsRoot = node.isTreatedAsRoot();
  NodeCopy copy;
  copy.mNode = &node;
  copy.mTreatAsRoot = treatedAsRoot;
  std::ostringstream out;
  std::string text;
  node.setTreatAsRoot(true);
  try {
    const SerializationBaseGuard emptyBase;
    boost::archive::xml_oarchive archive(out);
    archive << boost::serialization::make_nvp("NodeCopy", copy);
    // Before the archive closes its root element.
    text = out.str();
  } catch (...) {
    node.setTreatAsRoot(treatedAsRoot);
    throw;
  }
  node.setTreatAsRoot(treatedAsRoot);
  return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

BaseNodePtr readNodeCopy(const QString& text) {
  if (text.size() > kMaxNodeCopySize || !text.startsWith(QLatin1String("<?xml")) ||
      !text.contains(QLatin1String("<boost_serialization")) ||
      !text.contains(QLatin1String("<NodeCopy")) || elementDepth(text) > kMaxNodeCopyDepth ||
      !classIdsInSequence(text) || !objectIdsInSequence(text) || !countsPlausible(text))
    return {};
  const QByteArray bytes = text.toLatin1() + kClosingRoot;
  std::istringstream in(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  NodeCopy copy;
  {
    const SerializationBaseGuard emptyBase;
    BaseNode::LoadScope scope;
    // Without the library's check of closing tag names: it compares a closing tag of any length
    // with the expected name and so reads past the end of that name (as far as the tag is long)
    // when the text's tag is longer. The structure is still read by position, and damaged text
    // still fails.
    boost::archive::xml_iarchive archive(in, boost::archive::no_xml_tag_checking);
    archive >> boost::serialization::make_nvp("NodeCopy", copy);
    // The archive's destructor reads the closing root tag and cannot report a failure but by
    // ending the program. Text whose record swallowed the appended tag leaves nothing to read:
    // refuse it while the archive can still skip that read (it does during an exception).
    if (!in.fail()) {
      const std::streampos position = in.tellg();
      const bool nothingLeft =
          position == std::streampos(-1) ||
          in.str().find('>', static_cast<std::size_t>(position)) == std::string::npos;
      if (nothingLeft)
        throw boost::archive::archive_exception(
            boost::archive::archive_exception::input_stream_error, "NodeCopy");
    }
    scope.commit();
  }
  BaseNodePtr node(copy.mNode);
  if (node) node->setTreatAsRoot(copy.mTreatAsRoot);
  return node;
}

void registerNodeClipboard() {
  // Touching the serializer singletons registers the record and the node pointer load.
  static const bool registered = [] {
    boost::serialization::singleton<boost::archive::detail::oserializer<
        boost::archive::xml_oarchive, NodeCopy>>::get_const_instance();
    boost::serialization::singleton<boost::archive::detail::iserializer<
        boost::archive::xml_iarchive, NodeCopy>>::get_const_instance();
    boost::serialization::singleton<
        boost::serialization::extended_type_info_typeid<BaseNode>>::get_const_instance();
    return true;
  }();
  (void)registered;
}

}  // namespace marquelle::app::framework
