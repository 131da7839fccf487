#pragma once

#include <QByteArray>
#include <QPoint>

#include <optional>

// The hot spot that a Windows cursor file (.cur) stores for its first image: the point of the
// picture that is the pointer's position. Nothing when the bytes are not a cursor file's header.
std::optional<QPoint> cursorHotSpot(const QByteArray& contents);
