// Headers precompiled once for every test executable that uses Qt (marquelle_precompile_headers,
// kind "qt_test"): the test kind's headers and the core of Qt.
#include "test.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
