#pragma once
// What the tests of the safe writer and its kept copies share: contents to write, a file's bytes,
// and a save killed at a named step of its write.
#include <QByteArray>
#include <QString>

namespace testsupport {

// size bytes repeating a run of modulo bytes: runs of different lengths differ almost everywhere.
QByteArray Pattern(qsizetype size, int step, int modulo);
// The bytes of a file, or "<missing>".
QByteArray FileBytes(const QString& path);
// Saves data over path (WriteFileAtomic) in a child process that is killed (SIGKILL) when the
// write reaches step, its temporary files named from the start when named; true when it was.
bool KilledWrite(const QString& path, const QByteArray& data, const char* step, bool named = false);

} // namespace testsupport
