/*
 * Keeps a type name and a plain name, joins them on reading when the flag asks for it, and
 * registers a rename command at construction.
 */
#include "app/framework/named_subject.h"

#include "app/framework/rename_cmd.h"

namespace marquelle::app::framework {

NamedSubject::NamedSubject(const QString& typeName, const QString& name)
    : mTypeName(typeName), mName(name) {
  addCommand(RenameCmd(*this));
}

NamedSubject::NamedSubject(const QString& typeName) : NamedSubject(typeName, typeName) {}

NamedSubject::~NamedSubject() = default;

void NamedSubject::setName(const QString& name) {
  QString plain = name;
  // Undoes the prefix that name() adds: with type "Kind", "Kind:a" is stored as "a" and read back
  // as "Kind:a", not "Kind:Kind:a".
  if (mNameIncludesTypeName) plain.remove(mTypeName + ":", Qt::CaseSensitive);
  mName = plain;
}

QString NamedSubject::name() const {
  return mNameIncludesTypeName ? mTypeName + ":" + mName : mName;
}

QString NamedSubject::typeName() const { return mTypeName; }

}  // namespace marquelle::app::framework
