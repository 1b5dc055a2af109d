/*
 * Keeps single values and path lists in QSettings, holding no copy in memory between calls; the
 * only shared state is the set of key texts that keys() builds. Setters of single values all pass
 * through writeValue. A history change reads the whole array, edits the list in memory and writes
 * the whole array back, so readHistory and writeHistory have to agree on the layout.
 */
#include "app/file_settings.h"

#include <QObject>
#include <QSettings>

#include <algorithm>

namespace marquelle::app::FileSettings {

namespace {

constexpr int kDefaultHistorySize = 10;
constexpr int kLargestHistorySize = 20;

// The key texts are made once, after the first call has a translator in place.
struct Keys {
  QString openDirectory = QObject::tr("OpenDirectory");
  QString importDirectory = QObject::tr("ImportDirectory");
  QString importFilter = QObject::tr("ImportFilter");
  QString importDialogGeometry = QObject::tr("ImportDialogGeometry");
  QString historySize = QObject::tr("FileHistorySize");
  QString projectHistory = QObject::tr("ProjectHistory");
  QString importHistory = QObject::tr("ImportHistory");
  QString filename = QObject::tr("Filename");
};

// The function-local static is built on the first call and reused, so the key texts stay the same
// for the rest of the run.
const Keys& keys() {
  static const Keys instance;
  return instance;
}

QString readString(const QString& key) { return QSettings().value(key).toString(); }

void writeValue(const QString& key, const QVariant& value) { QSettings().setValue(key, value); }

void writeHistory(const QString& group, const QStringList& entries) {
  QSettings settings;
  // Without the removal, a shorter list would leave old items behind: going from five entries to
  // three would keep the stored items four and five.
  settings.remove(group);
  // Passing the size stores it even for an empty list, which then reads back as zero entries.
  settings.beginWriteArray(group, static_cast<int>(entries.size()));
  for (int i = 0; i < entries.size(); ++i) {
    settings.setArrayIndex(i);
    settings.setValue(keys().filename, entries[i]);
  }
  settings.endArray();
}

}  // namespace

QString getOpenDirectory() { return readString(keys().openDirectory); }
void setOpenDirectory(const QString& directory) { writeValue(keys().openDirectory, directory); }
QString getImportDirectory() { return readString(keys().importDirectory); }
void setImportDirectory(const QString& directory) { writeValue(keys().importDirectory, directory); }
QString getImportFilter() { return readString(keys().importFilter); }
void setImportFilter(const QString& filter) { writeValue(keys().importFilter, filter); }

QByteArray getImportDialogGeometry() {
  return QSettings().value(keys().importDialogGeometry).toByteArray();
}

void setImportDialogGeometry(const QByteArray& geometry) {
  writeValue(keys().importDialogGeometry, geometry);
}

int getHistorySize() {
  bool isNumber = false;
  // An absent setting takes the default through value(); the flag catches a stored text such as
  // abc, for which toInt gives 0.
  const int size = QSettings().value(keys().historySize, kDefaultHistorySize).toInt(&isNumber);
  return isNumber ? size : kDefaultHistorySize;
}

// Only the upper end is limited: 50 is stored as 20, while -3 is stored unchanged and handled in
// addToHistory.
void setHistorySize(int size) { writeValue(keys().historySize, std::min(size, kLargestHistorySize)); }

QStringList readHistory(const QString& group) {
  QSettings settings;
  QStringList entries;
  const int count = settings.beginReadArray(group);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    entries.append(settings.value(keys().filename).toString());
  }
  settings.endArray();
  return entries;
}

QString projectHistoryGroup() { return keys().projectHistory; }
QString importHistoryGroup() { return keys().importHistory; }

QStringList getProjectHistory() { return readHistory(projectHistoryGroup()); }
QStringList getImportHistory() { return readHistory(importHistoryGroup()); }

void addToHistory(const QString& group, const QString& path) {
  QStringList entries = readHistory(group);
  entries.prepend(path);
  // removeDuplicates keeps the first occurrence, so the path has to be in front already: adding c
  // to a, b, c gives c, a, b, c and then c, a, b. With a size of 2 the trimming leaves c, a.
  entries.removeDuplicates();
  // A negative size would have the trimming remove before the list's start: it keeps nothing.
  const qsizetype size = std::max(getHistorySize(), 0);
  while (entries.size() > size) entries.removeLast();
  writeHistory(group, entries);
}

void addToProjectHistory(const QString& path) { addToHistory(projectHistoryGroup(), path); }
void addToImportHistory(const QString& path) { addToHistory(importHistoryGroup(), path); }

void removeFromHistory(const QString& group, const QString& path) {
  QStringList entries = readHistory(group);
  entries.removeAll(path);
  writeHistory(group, entries);
}

void removeFromProjectHistory(const QString& path) { removeFromHistory(projectHistoryGroup(), path); }
void removeFromImportHistory(const QString& path) { removeFromHistory(importHistoryGroup(), path); }

}  // namespace marquelle::app::FileSettings
