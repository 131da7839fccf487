/*
 * Backs the settings interface in two ways: the platform store through QSettings, and an in-memory
 * map. Each native read or write opens a fresh user-scope QSettings in the native format. It then
 * prefixes the key with the section name, so every value sits in one group. The memory store keeps
 * bare keys, and its reads fall back to the default only for an absent key.
 */
#include "common/settingsstore.h"

#include <QSettings>

namespace {

constexpr auto Organization = "Brenvale";
constexpr auto Section = "Quorrix";

QString groupKey(const QString& key)
{
    return QString::fromLatin1(Section) + u'/' + key;
}

} // namespace

SettingsStore::~SettingsStore() = default;

QString NativeSettingsStore::ReadSetting(const QString& key, const QString& defaultValue) const
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(Organization));
    return settings.value(groupKey(key), defaultValue).toString();
}

void NativeSettingsStore::WriteSetting(const QString& key, const QString& value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(Organization));
    settings.setValue(groupKey(key), value);
}

QString MemorySettingsStore::ReadSetting(const QString& key, const QString& defaultValue) const
{
    const auto found = values.find(key);
    return found == values.end() ? defaultValue : found->second;
}

void MemorySettingsStore::WriteSetting(const QString& key, const QString& value)
{
    values[key] = value;
}
