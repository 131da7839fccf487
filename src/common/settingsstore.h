#pragma once

#include <QString>

#include <map>

// The per-user settings: text values under the application "Brenvale", section "Quorrix".
class SettingsStore
{
public:
    static inline const QString Option = QStringLiteral("Option");
    static inline const QString Snapshot = QStringLiteral("Snapshot");
    static inline const QString Extension = QStringLiteral("Extension");
    static inline const QString LastFolder = QStringLiteral("LastFolder");
    // The password used when the password box is empty, and the key that scrambles the sample
    // record: settings rather than texts built into the program, with the same defaults as before.
    static inline const QString FallbackPassword = QStringLiteral("FallbackPassword");
    static inline const QString SnapshotKey = QStringLiteral("SnapshotKey");
    // The window's encryption format: "strong" or "classic"; any other value reads as classic.
    static inline const QString Format = QStringLiteral("Format");
    static inline const QString FormatStrong = QStringLiteral("strong");
    static inline const QString FormatClassic = QStringLiteral("classic");

    virtual ~SettingsStore();
    // The stored text, or defaultValue when the key is absent.
    virtual QString ReadSetting(const QString& key, const QString& defaultValue) const = 0;
    virtual void WriteSetting(const QString& key, const QString& value) = 0;
};

// The platform's store: ~/.config/Brenvale.conf, section [Quorrix], on Linux; the registry on
// Windows.
class NativeSettingsStore final : public SettingsStore
{
public:
    QString ReadSetting(const QString& key, const QString& defaultValue) const override;
    void WriteSetting(const QString& key, const QString& value) override;
};

// Keeps the values in memory, for tests and the command line.
class MemorySettingsStore final : public SettingsStore
{
public:
    QString ReadSetting(const QString& key, const QString& defaultValue) const override;
    void WriteSetting(const QString& key, const QString& value) override;

    std::map<QString, QString> values;
};
