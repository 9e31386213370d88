/*
 * Maps registry-style key paths onto QSettings groups in one INI file, opening it afresh in each
 * call. Every call first checks the file's status, and an unreadable file makes it fail or return
 * empty. Values are stored as Latin-1 text so that each byte maps to one character and back.
 */
#include "platform/qt/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <cstdlib>

namespace nb {
namespace {

// Backslashes become '/', and every leading and trailing separator is stripped, so "\A\B\" becomes
// "A/B". An empty key yields the root group.
QString GroupOf(std::string_view key) {
    QString group = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (group.startsWith(QLatin1Char('/')))
        group.remove(0, 1);
    while (group.endsWith(QLatin1Char('/')))
        group.chop(1);
    return group;
}

QString NameOf(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

bool Readable(const QSettings& settings) {
    return settings.status() == QSettings::NoError;
}

} // namespace

std::string TRegistry::DefaultPath() {
    // An empty variable counts as unset. With only HOME=/home/u set, the path is
    // /home/u/.config/nimbara/registry.conf; with neither HOME nor XDG_CONFIG_HOME, it is relative
    // to the working directory.
    if (const char* path = std::getenv("NIMBARA_REGISTRY"); path && *path)
        return path;
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = ".";
    return base + "/nimbara/registry.conf";
}

bool TRegistry::KeyExists(std::string_view key) const {
    QSettings settings(QString::fromStdString(fPath), QSettings::IniFormat);
    if (!Readable(settings))
        return false;
    settings.beginGroup(GroupOf(key));
    // A group that holds only sub-groups still exists.
    return !settings.childKeys().isEmpty() || !settings.childGroups().isEmpty();
}

std::vector<std::string> TRegistry::SubKeys(std::string_view key) const {
    std::vector<std::string> keys;
    QSettings settings(QString::fromStdString(fPath), QSettings::IniFormat);
    if (!Readable(settings))
        return keys;
    settings.beginGroup(GroupOf(key));
    for (const QString& group : settings.childGroups())
        keys.push_back(group.toStdString());
    return keys;
}

bool TRegistry::ReadString(std::string_view key, std::string_view name, std::string& value) const {
    QSettings settings(QString::fromStdString(fPath), QSettings::IniFormat);
    if (!Readable(settings))
        return false;
    settings.beginGroup(GroupOf(key));
    const QVariant stored = settings.value(NameOf(name));
    // A missing name gives an invalid QVariant, and value is left untouched.
    if (!stored.isValid())
        return false;
    // toLatin1 undoes WriteString's fromLatin1, giving back the same bytes.
    value = stored.toString().toLatin1().toStdString();
    return true;
}

bool TRegistry::WriteString(std::string_view key, std::string_view name, std::string_view value) {
    const QFileInfo file(QString::fromStdString(fPath));
    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(file.absolutePath()))
        return false;
    QSettings settings(QString::fromStdString(fPath), QSettings::IniFormat);
    if (!Readable(settings))
        return false; // never replace a file that could not be read
    settings.beginGroup(GroupOf(key));
    // Values are bytes: each byte travels as the character of the same code.
    settings.setValue(NameOf(name),
                      QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size())));
    settings.endGroup();
    // Group ended before sync. The status checked afterwards reports whether the write itself
    // failed.
    settings.sync();
    // Applied after sync, which is what creates or rewrites the file.
    QFile::setPermissions(file.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner);
    return settings.status() == QSettings::NoError;
}

bool TRegistry::DeleteKey(std::string_view key) {
    QSettings settings(QString::fromStdString(fPath), QSettings::IniFormat);
    if (!Readable(settings))
        return false;
    // An empty key is the root group, and removing it clears every key in the file.
    settings.remove(GroupOf(key));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace nb
