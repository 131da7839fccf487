#pragma once

#include <QString>

// The maker's addresses, in one place. Reserved example addresses until real ones exist.
namespace Endpoints {
inline const QString HomePage = QStringLiteral("https://www.example.com/quorrix/");
inline const QString SupportEmail = QStringLiteral("support@example.com");
} // namespace Endpoints
