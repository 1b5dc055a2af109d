#pragma once

// An ordered log of the signals of several Qt objects, for tests that assert the order in which
// signals arrive (QSignalSpy keeps one list per signal and so loses the order between them), and
// a wait that processes events until a condition holds. Header-only; used on the thread that owns
// the watched objects, with direct connections.
//
//   SignalLog log;
//   log.watch(&controller, &Controller::undoName, "undoName");
//   log.watch(&subject, &BaseSubject::subjectChanged, "s.subjectChanged",
//             [](const BaseSubject&, bool undone) { return describeArgument(undone); });
//   EXPECT_EQ("undoName(\"\") s.subjectChanged(false)", log.text());

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

// Lets GoogleTest print Qt strings in its failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace marquelle::testing {

// How an argument appears in the log: strings in double quotes, Booleans as true and false,
// numbers as written by QString::number, and Qt objects (by pointer or shared pointer) by their
// object name or as null.
inline QString describeArgument(const QString& text) { return "\"" + text + "\""; }
inline QString describeArgument(const char* text) { return describeArgument(QString::fromUtf8(text)); }
inline QString describeArgument(bool value) { return value ? "true" : "false"; }

template <class T>
std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, QString> describeArgument(T value) {
  return QString::number(value);
}

template <class T>
std::enable_if_t<std::is_base_of_v<QObject, T>, QString> describeArgument(const T* object) {
  return object == nullptr ? QString("null") : object->objectName();
}

template <class T>
std::enable_if_t<std::is_base_of_v<QObject, T>, QString> describeArgument(const std::shared_ptr<T>& object) {
  return describeArgument(static_cast<const T*>(object.get()));
}

class SignalLog {
 public:
  // Logs every emission of the signal as label(arguments), the arguments described as above and
  // separated by commas.
  template <class Sender, class Declarer, class... Args>
  void watch(const Sender* sender, void (Declarer::*signal)(Args...), const QString& label) {
    watch(sender, signal, label, [](const std::decay_t<Args>&... args) {
      const QStringList parts{describeArgument(args)...};
      return parts.join(",");
    });
  }

  // Logs every emission as label(text), the text made by the formatter from the arguments.
  template <class Sender, class Declarer, class... Args, class Formatter>
  void watch(const Sender* sender, void (Declarer::*signal)(Args...), const QString& label,
             Formatter formatter) {
    QObject::connect(sender, signal, mContext.get(), [this, label, formatter](Args... args) {
      mEntries << label + "(" + formatter(args...) + ")";
    });
  }

  // Appends an entry of the test's own (a step between emissions).
  void note(const QString& entry) { mEntries << entry; }

  const QStringList& entries() const { return mEntries; }
  // The entries separated by single blanks.
  QString text() const { return mEntries.join(" "); }
  void clear() { mEntries.clear(); }

 private:
  // The receiver of every connection: destroying the log disconnects them all.
  std::unique_ptr<QObject> mContext = std::make_unique<QObject>();
  QStringList mEntries;
};

// Processes the events of the calling thread until the condition holds or the limit has passed;
// returns whether it held. The limit is generous: it bounds a fault, it does not measure speed.
inline bool processEventsUntil(const std::function<bool()>& condition, double limitSeconds = 10.0) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QThread::msleep(1);
  }
}

}  // namespace marquelle::testing
