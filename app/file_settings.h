#pragma once

// Where the user last opened and imported files, the import dialog's filter and size, and the two
// recent-file histories (projects opened, movies imported), kept in the application's settings
// from one run to the next. Every call opens the settings of the application object's
// organisation and name afresh. GUI thread only.
//
// A history is a settings array of "Filename" entries, newest first, without duplicates (exact,
// case-sensitive comparison); an addition trims it to FileHistorySize entries, a removal does not.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace marquelle::app::FileSettings {

QString getOpenDirectory();
void setOpenDirectory(const QString& directory);
QString getImportDirectory();
void setImportDirectory(const QString& directory);
QString getImportFilter();
void setImportFilter(const QString& filter);
QByteArray getImportDialogGeometry();
void setImportDialogGeometry(const QByteArray& geometry);

// 10 when the setting is absent or no number; a negative value keeps no entries at all.
int getHistorySize();
// A value above 20 is stored as 20.
void setHistorySize(int size);

// The entries in stored order, empty ones included.
QStringList readHistory(const QString& group);
QStringList getProjectHistory();
QStringList getImportHistory();

// Puts the path in front, drops its older copy and trims the oldest entries beyond the size.
void addToHistory(const QString& group, const QString& path);
void addToProjectHistory(const QString& path);
void addToImportHistory(const QString& path);

// Drops every entry equal to the path.
void removeFromHistory(const QString& group, const QString& path);
void removeFromProjectHistory(const QString& path);
void removeFromImportHistory(const QString& path);

// The group names of the two histories.
QString projectHistoryGroup();
QString importHistoryGroup();

}  // namespace marquelle::app::FileSettings
