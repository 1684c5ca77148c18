// Test helpers: a scratch folder per test and small file utilities.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A fresh folder removed when the object goes; path() has no trailing slash.
class ScratchDir {
public:
    ScratchDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

QByteArray readAll(const QString &path);
bool writeAll(const QString &path, const QByteArray &data);
// Every file below dir, hidden ones too, as "relative/path <SHA-1 of its bytes>", sorted: two
// calls are equal when no file came, went or changed in between.
QStringList treeDigest(const QString &dir);

// Copies every file below from into to (created as needed), keeping their permissions: a
// program folder laid out as an installation would.
bool copyTree(const QString &from, const QString &to);

// Runs a program and returns its standard output; exitCode receives its exit status (-1 when it
// could not start or did not finish within timeoutMs).
QByteArray runProgram(const QString &program, const QStringList &args, int *exitCode = nullptr,
                      int timeoutMs = 120000);

// The ways a table on disk is found damaged: cut inside a record, a record count 1000 above its
// records, a field list whose end mark is gone. damageTable() applies one to the file at path.
enum class Damage { CutInRecord, CountTooHigh, NoFieldEnd };
inline constexpr Damage kDamages[] = {Damage::CutInRecord, Damage::CountTooHigh, Damage::NoFieldEnd};
const char *damageName(Damage d);
bool damageTable(const QString &path, Damage d);

} // namespace testsupport
