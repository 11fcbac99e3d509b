#pragma once
// The headless session's sound server, as a test takes its virtual microphone away and gives
// it back: the null sink "vspk" the tests play into, its monitor remapped as the source "vmic".
#include <QString>
#include <QStringList>

#include "support/SpeechSupport.h"

namespace SoundServer {

inline bool pactl(const QStringList& arguments, QString* output = nullptr) {
  return SpeechSupport::run(QStringLiteral("pactl"), arguments, output);
}

// The index of the loaded module whose arguments hold `needle`, or empty.
inline QString moduleIndex(const QString& name, const QString& needle) {
  QString modules;
  if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules)) return {};
  for (const QString& line : modules.split(QLatin1Char('\n'))) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.size() >= 3 && fields[1] == name && fields[2].contains(needle)) return fields[0];
  }
  return {};
}

inline QStringList sources() {
  QString list;
  pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}, &list);
  return list.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Takes the virtual microphone away: its remapped source and the sink under it.
inline bool unloadMicrophone() {
  const QString remap = moduleIndex(QStringLiteral("module-remap-source"), QStringLiteral("source_name=vmic"));
  const QString sink = moduleIndex(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=vspk"));
  return !remap.isEmpty() && !sink.isEmpty() && pactl({QStringLiteral("unload-module"), remap}) &&
         pactl({QStringLiteral("unload-module"), sink});
}

// The sound server as the session made it.
inline bool restore() {
  if (moduleIndex(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=vspk")).isEmpty() &&
      !pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=vspk"),
              QStringLiteral("rate=48000")}))
    return false;
  if (moduleIndex(QStringLiteral("module-remap-source"), QStringLiteral("source_name=vmic")).isEmpty() &&
      !pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"), QStringLiteral("source_name=vmic"),
              QStringLiteral("master=vspk.monitor")}))
    return false;
  return pactl({QStringLiteral("set-default-sink"), QStringLiteral("vspk")}) &&
         pactl({QStringLiteral("set-default-source"), QStringLiteral("vmic")});
}

}  // namespace SoundServer
