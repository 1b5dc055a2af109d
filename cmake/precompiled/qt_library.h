// Headers precompiled once for every library that uses Qt (marquelle_precompile_headers, kind
// "qt_library"): the library kind's standard headers and the core of Qt, which the application
// layer's files include nearly everywhere. Only Qt Core: every Qt target can find its headers.
#include "library.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
