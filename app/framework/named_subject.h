#pragma once

// A subject with what the user sees: a type name ("Project", "Root"), a name, and a rename
// command first among its prototypes. Every node of a project tree is one. GUI thread only.
//
// Archived in project files (class version 1, no export key) as "mTypeName", "mName" and
// "mNameIncludesTypeName"; another class version is refused with "incorrect serialization class
// version NamedSubject". The archiving functions are instantiated in node_serialization.cpp.

#include <QString>

#include <boost/serialization/version.hpp>

#include "app/framework/base_subject.h"

namespace boost::serialization {
class access;
}

namespace marquelle::app::framework {

class NamedSubject : public BaseSubject {
 public:
  NamedSubject(const QString& typeName, const QString& name);
  // The name is the type name.
  explicit NamedSubject(const QString& typeName);
  ~NamedSubject() override;

  // With the type name shown, every "<type name>:" is removed from the text first, wherever it
  // stands. Announces nothing: the rename command's completion does.
  virtual void setName(const QString& name);
  // The name, or "<type name>:<name>" when the type name is shown.
  virtual QString name() const;
  virtual QString typeName() const;

  void setNameIncludesTypeName(bool includes) { mNameIncludesTypeName = includes; }
  QString getPlainName() const { return mName; }

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& archive, unsigned int version);

  QString mTypeName;
  QString mName;
  bool mNameIncludesTypeName = false;
};

}  // namespace marquelle::app::framework

BOOST_CLASS_VERSION(marquelle::app::framework::NamedSubject, 1)
