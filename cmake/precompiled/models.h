// The headers of the clip models' code (not a kind of its own: the models_* and scene_* kinds
// include it after Boost's serialization): Boost's threads and Qt's item models, which the nodes',
// clips' and commands' headers bring into almost every file of theirs.
#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/thread.hpp>
