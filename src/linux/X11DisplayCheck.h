#pragma once
// Whether the X11 display the app is about to use answers. Qt's xcb platform aborts the
// process when it cannot connect; asking first lets the app say why and exit cleanly.
#include <QByteArray>
#include <QString>
#include <optional>

// Connects to `display` (an X11 display name such as ":0") and disconnects at once. Returns
// none when it answers, else the one line to show the user.
std::optional<QString> x11DisplayProblem(const QByteArray& display);
