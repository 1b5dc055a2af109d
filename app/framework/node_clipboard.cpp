/*
 * Turns a node and its subtree into XML text and back, and keeps the last reading of the clipboard
 * for repeated questions. Both directions go through the NodeCopy record with a
 * SerializationBaseGuard in force. clipboardNodeCopy parses the text at the first question and
 * keeps the answer until the clipboard signals a change. Putting text on the clipboard is left to
 * the callers.
 */
#include "app/framework/node_clipboard.h"

#include <sstream>
#include <string>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/extended_type_info_typeid.hpp>
#include <boost/serialization/singleton.hpp>
#include <boost/serialization/version.hpp>

#include "app/framework/serialization_base_guard.h"
#include "core/archive/archive_text.h"
#include "core/archive/xml_input_archive.h"

namespace marquelle::app::framework {

namespace {

// The clipboard record. Written only by value as the top element, so it needs no export key.
struct NodeCopy {
  // Not owned by the record: writing borrows the caller's node, and reading leaves a new one for
  // readNodeCopy to take over.
  BaseNode* mNode = nullptr;
  bool mTreatAsRoot = false;

  // The reader refuses a newer class version before this runs.
  template <class Archive>
  void serialize(Archive& archive, unsigned int /*version*/) {
    // The order is part of the text format, so the flag must stay ahead of the node for writing
    // and reading alike.
    archive& BOOST_SERIALIZATION_NVP(mTreatAsRoot);
    archive& BOOST_SERIALIZATION_NVP(mNode);
  }
};

// The answer of clipboardNodeCopy for the clipboard's current text, dropped when the text
// changes.
struct CopyCache {
  // Becomes null when the clipboard is destroyed, so a later one counts as new even at the same
  // address.
  QPointer<QClipboard> clipboard;
  // True also after a failed read: valid with a null node means "no copy there", not "not read
  // yet".
  bool valid = false;
  BaseNodePtr node;
};

CopyCache& copyCache() {
  static CopyCache cache;
  return cache;
}

}  // namespace

}  // namespace marquelle::app::framework

// The macro opens namespace boost::serialization, so it must stand at global scope, which is why
// the surrounding namespace is closed and reopened.
BOOST_CLASS_VERSION(marquelle::app::framework::NodeCopy, 0)

namespace marquelle::app::framework {

QClipboard* nodeClipboard() {
  // The cast accepts null, so having no application object at all also gives null.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return QGuiApplication::clipboard();
}

QString writeNodeCopy(BaseNode& node) {
  const bool treatedAsRoot = node.isTreatedAsRoot();
  NodeCopy copy;
  copy.mNode = &node;
  copy.mTreatAsRoot = treatedAsRoot;
  std::string text;
  node.setTreatAsRoot(true);
  try {
    const SerializationBaseGuard emptyBase;
    (void)core::archive::writeArchiveText([&copy, &text](std::ostringstream& out) {
      boost::archive::xml_oarchive archive(out);
      archive << boost::serialization::make_nvp("NodeCopy", copy);
      // Before the archive closes its root element.
      text = out.str();
    });
  } catch (...) {
    node.setTreatAsRoot(treatedAsRoot);
    throw;
  }
  node.setTreatAsRoot(treatedAsRoot);
  // Latin-1 maps each byte to one character, and readNodeCopy's toLatin1 reverses that exactly.
  return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

BaseNodePtr readNodeCopy(const QString& text) {
  if (text.isEmpty() || text.size() > kMaxNodeCopySize) return {};
  const QByteArray bytes = text.toLatin1();
  std::istringstream in(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  NodeCopy copy;
  {
    const SerializationBaseGuard emptyBase;
    BaseNode::LoadScope scope;
    core::archive::XmlInputArchive archive(in);
    archive >> boost::serialization::make_nvp("NodeCopy", copy);
    scope.commit(copy.mNode);
  }
  // Reached only after commit, so the raw pointer gets its owner here and a read that threw never
  // does.
  BaseNodePtr node(copy.mNode);
  // The node was archived while treated as root, so its own flag reads back as true. For a copied
  // ordinary child the record holds false, and this line restores that.
  if (node) node->setTreatAsRoot(copy.mTreatAsRoot);
  return node;
}

BaseNodePtr clipboardNodeCopy() {
  QClipboard* clipboard = nodeClipboard();
  if (clipboard == nullptr) return {};
  CopyCache& cache = copyCache();
  // True at the first call and after a change of clipboard object, so the signals are connected
  // once for each clipboard.
  if (cache.clipboard != clipboard) {
    cache = CopyCache();
    cache.clipboard = clipboard;
    const auto drop = [] {
      copyCache().valid = false;
      copyCache().node.reset();
    };
    QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, drop);
    // The node goes with the application, not after it.
    QObject::connect(clipboard, &QObject::destroyed, drop);
  }
  if (!cache.valid) {
    try {
      cache.node = readNodeCopy(clipboard->text());
    } catch (...) {
      // The failure is kept as an answer, so damaged text is not parsed again at every question.
      cache.node.reset();
    }
    cache.valid = true;
  }
  return cache.node;
}

void registerNodeClipboard() {
  // Touching the serializer singletons registers the record and the node pointer load.
  static const bool registered = [] {
    boost::serialization::singleton<boost::archive::detail::oserializer<
        boost::archive::xml_oarchive, NodeCopy>>::get_const_instance();
    boost::serialization::singleton<boost::archive::detail::iserializer<
        core::archive::XmlInputArchive, NodeCopy>>::get_const_instance();
    boost::serialization::singleton<
        boost::serialization::extended_type_info_typeid<BaseNode>>::get_const_instance();
    return true;
  }();
  (void)registered;
}

}  // namespace marquelle::app::framework
